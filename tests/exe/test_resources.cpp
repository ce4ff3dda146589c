// What the built setup.exe carries: skin package, icon and manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#ifndef SETUP_EXE_PATH
#error SETUP_EXE_PATH must name the built setup.exe
#endif

namespace {

class SetupImage : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading as a data file maps the image without running its code, so its resources can be
        // read even though the setup itself needs administrator rights.
        module_ = LoadLibraryExW(SETUP_EXE_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        // When loading fails, this assert ends the test before its body runs; module_ stays null,
        // so TearDown skips FreeLibrary.
        ASSERT_NE(module_, nullptr) << "cannot open " << SETUP_EXE_PATH;
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    // Returns an empty string when no resource matches this exact type, name and language, so a
    // caller's size check fails cleanly. The bytes are copied out, so the result stays valid after
    // the module is freed.
    std::string Bytes(const wchar_t* type, const wchar_t* name, WORD lang) {
        HRSRC r = FindResourceExW(module_, type, name, lang);
        if (!r) return {};
        HGLOBAL g = LoadResource(module_, r);
        const char* p = static_cast<const char*>(LockResource(g));
        return std::string(p, SizeofResource(module_, r));
    }
    HMODULE module_ = nullptr;
};

}  // namespace

TEST_F(SetupImage, SkinPackageIsAZipUnderSimplifiedChinese) {
    // The lookup names the Simplified Chinese language explicitly, so a skin built under any other
    // language comes back empty.
    std::string skin = Bytes(L"SKIN", MAKEINTRESOURCEW(103), MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
    ASSERT_GT(skin.size(), 1000u);
    // A zip archive begins with the "PK\x03\x04" local file header signature.
    EXPECT_EQ(skin.substr(0, 4), std::string("PK\x03\x04", 4));
    // Zip entry names are stored as plain bytes in their headers, so a raw search finds them
    // without unpacking.
    EXPECT_NE(skin.find("MainFrameUI.xml"), std::string::npos);
    EXPECT_NE(skin.find("shadowwind.xml"), std::string::npos);
    EXPECT_NE(skin.find("sysset/"), std::string::npos);
}

TEST_F(SetupImage, IconGroup109) {
    EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(109), RT_GROUP_ICON), nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(109), IMAGE_ICON, 16, 16, 0));
    EXPECT_NE(icon, nullptr);
    if (icon) DestroyIcon(icon);
}

TEST_F(SetupImage, ManifestAsksForAdministratorCommonControls6AndEachMonitorsScale) {
    HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(r, nullptr);
    // Substring searches tolerate any order and spacing of the manifest's elements, but each
    // needle's quoting must match exactly.
    std::string manifest(static_cast<const char*>(LockResource(LoadResource(module_, r))), SizeofResource(module_, r));
    // On failure, the missing needle is printed.
    for (const char* needle : {"level=\"requireAdministrator\"", "uiAccess=\"false\"",
                               "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                               "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                               ">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>"})
        EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
}
