// The test prefix itself: without these, GUI tests fail for reasons that have
// nothing to do with the setup (boxes instead of Chinese glyphs, wrong bitness).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const wchar_t kCjkFace[] = L"WenQuanYi Micro Hei";

// The faces the skin and the message boxes ask for.
const wchar_t* const kFaces[] = {
    L"微软雅黑", L"Microsoft YaHei", L"宋体", L"SimSun", L"新细明体", L"PMingLiU",
    L"MS Shell Dlg", L"MS Shell Dlg 2", L"Tahoma",
};

class DcHandle {
public:
    DcHandle() : dc_(CreateCompatibleDC(nullptr)) {}
    ~DcHandle() { if (dc_) DeleteDC(dc_); }
    DcHandle(const DcHandle&) = delete;
    DcHandle& operator=(const DcHandle&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

class FontHandle {
public:
    explicit FontHandle(HFONT font) : font_(font) {}
    ~FontHandle() { if (font_) DeleteObject(font_); }
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;
    HFONT get() const { return font_; }

private:
    HFONT font_;
};

std::string Narrow(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Substitute(const wchar_t* face) {
    wchar_t value[128] = {};
    DWORD size = sizeof value;
    LSTATUS rc = RegGetValueW(HKEY_LOCAL_MACHINE,
                              L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", face,
                              RRF_RT_REG_SZ, nullptr, value, &size);
    return rc == ERROR_SUCCESS ? value : L"";
}

// Glyph indices of text in the font that Windows picks for face; 0xFFFF marks a missing glyph.
std::vector<WORD> Glyphs(const wchar_t* face, const std::wstring& text) {
    DcHandle dc;
    FontHandle font(CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face));
    std::vector<WORD> glyphs(text.size(), 0);
    HGDIOBJ old = SelectObject(dc.get(), font.get());
    GetGlyphIndicesW(dc.get(), text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                     GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc.get(), old);
    return glyphs;
}

TEST(WineEnv, SkinAndDialogFacesAreSubstitutedByTheCjkFont) {
    for (const wchar_t* face : kFaces) EXPECT_EQ(Substitute(face), kCjkFace) << "for " << Narrow(face);
}

TEST(WineEnv, ChineseTextHasGlyphsInEverySubstitutedFace) {
    const std::wstring text = L"此操作将退出安装程序，是否继续？";
    for (const wchar_t* face : kFaces) {
        std::vector<WORD> glyphs = Glyphs(face, text);
        size_t missing = 0;
        for (WORD glyph : glyphs) missing += glyph == 0xFFFF;
        EXPECT_EQ(missing, 0u) << "characters without a glyph in " << Narrow(face);
    }
}

// 32-bit prefix only when the run asked for one; otherwise our 32-bit code runs under WoW64.
TEST(WineEnv, PrefixBitnessIsTheOneAskedFor) {
    wchar_t arch[32] = {};
    GetEnvironmentVariableW(L"WINEARCH", arch, 32);
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(wow64 != FALSE, std::wstring(arch) != L"win32");
}

}  // namespace
