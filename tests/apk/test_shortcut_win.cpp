// The desktop shortcut, read back from its bytes as the published Shell Link
// (.lnk) format lays them out.
#include "ApkTestSupport.h"
#include "apk/DesktopShortcut.h"
#include "apk/ShellLink.h"
#include "sys/Handles.h"

#include <gtest/gtest.h>

#include <shobjidl.h>

#include <cstdint>

using namespace apktest;

namespace {

// LinkFlags of the header.
constexpr uint32_t kHasIdList = 0x1, kHasLinkInfo = 0x2, kHasName = 0x4, kHasRelativePath = 0x8,
                   kHasWorkingDir = 0x10, kHasArguments = 0x20, kHasIconLocation = 0x40, kIsUnicode = 0x80;

// The fields ParseLink fills. ok turns true only when the header matched and the strings ended
// within the data, and target joins the two path pieces of the link-info block, so a link to a
// launcher compares as one whole path.
struct LinkFile {
    bool ok = false;
    uint32_t flags = 0;
    std::wstring target, description, workingDir, arguments, iconLocation;
};

// Reads a little-endian 16-bit value and gives 0 when fewer than two bytes remain at that offset,
// so reads past the end yield zeros; bytes 4C 00 give 0x4C.
uint32_t U16(const std::string& b, size_t at) {
    return at + 2 <= b.size() ? static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 : 0;
}
// Two 16-bit reads, low half first, make the 32-bit value; bytes 4C 00 00 00 give 0x4C.
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// Collects bytes up to the first NUL or the end of the data and converts them from the system ANSI
// code page.
std::wstring AnsiZ(const std::string& b, size_t at) {
    std::string s;
    while (at < b.size() && b[at]) s += b[at++];
    std::wstring w(s.size() + 1, L'\0');
    // With -1 as the input length the conversion also counts the terminator it writes, so one is
    // taken off the returned count to keep just the characters.
    w.resize(MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], static_cast<int>(w.size())) - 1);
    return w;
}
// Reads UTF-16 units until a zero unit or until fewer than two bytes remain.
std::wstring UnicodeZ(const std::string& b, size_t at) {
    std::wstring s;
    for (; at + 1 < b.size() && U16(b, at); at += 2) s += static_cast<wchar_t>(U16(b, at));
    return s;
}

// Walks the sections in file order: the fixed header, an optional ID list, an optional link-info
// block, then up to five counted strings in a fixed order. Each optional part is there only when
// its flag is set, so misjudging one shifts every later read.
LinkFile ParseLink(const std::string& b) {
    LinkFile link;
    // The fixed header is 0x4C bytes long and its first field must hold that same size; a shorter
    // or different file leaves ok false and every field empty.
    if (b.size() < 0x4C || U32(b, 0) != 0x4C) return link;
    link.flags = U32(b, 0x14);
    size_t at = 0x4C;
    // The ID list begins with a 16-bit byte count that leaves out its own two bytes, hence the
    // extra 2.
    if (link.flags & kHasIdList) at += 2 + U16(b, at);
    if (link.flags & kHasLinkInfo) {
        // The block's first field is its whole size, used below to skip it whatever was read; the
        // header size decides between ANSI and Unicode offsets.
        const uint32_t size = U32(b, at), headerSize = U32(b, at + 4), infoFlags = U32(b, at + 8);
        if (infoFlags & 1) {  // VolumeIDAndLocalBasePath
            // A link-info header of at least 0x24 bytes carries Unicode string offsets at 0x1C and
            // 0x20; a smaller one only the ANSI offsets at 0x10 and 0x18. Every offset counts from
            // the block's start.
            link.target = headerSize >= 0x24 ? UnicodeZ(b, at + U32(b, at + 0x1C)) : AnsiZ(b, at + U32(b, at + 0x10));
            link.target += headerSize >= 0x24 ? UnicodeZ(b, at + U32(b, at + 0x20)) : AnsiZ(b, at + U32(b, at + 0x18));
        }
        at += size;
    }
    // Reads one counted string when its flag is set: a 16-bit character count, then that many
    // characters of two bytes under kIsUnicode or one byte otherwise. With count 3 in Unicode the
    // cursor moves 2 + 6 bytes.
    auto next = [&](uint32_t flag, std::wstring* out) {
        if (!(link.flags & flag)) return;
        const uint32_t count = U16(b, at);
        at += 2;
        std::wstring s;
        for (uint32_t i = 0; i < count; ++i)
            s += link.flags & kIsUnicode ? static_cast<wchar_t>(U16(b, at + 2 * i)) : static_cast<wchar_t>(b[at + i]);
        at += count * (link.flags & kIsUnicode ? 2 : 1);
        // Wine's shell counts the terminator in CountCharacters; Windows does not.
        if (!s.empty() && s.back() == L'\0') s.pop_back();
        if (out) *out = s;
    };
    next(kHasName, &link.description);
    // The relative path is not checked, but it must still be read to bring the cursor to the
    // working directory.
    next(kHasRelativePath, nullptr);
    next(kHasWorkingDir, &link.workingDir);
    next(kHasArguments, &link.arguments);
    next(kHasIconLocation, &link.iconLocation);
    // Reads past the end give zeros rather than failing, so an overrun shows only in the cursor,
    // compared here with the size.
    link.ok = at <= b.size();
    return link;
}

// The buffer starts zeroed, so a failed lookup yields an empty path.
std::wstring Desktop() {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, 0, path);
    return path;
}

// What the emulator's launcher and the installation leave for the shortcut.
struct InstalledGame {
    std::wstring folder = TestFolder();
    InstallContext ctx;
    // Sets up what CreateDesktopShortcut reads: a player folder ending in a backslash, holding a
    // copy of the emulator's launcher so the link's target exists, and an icon file whose presence
    // decides whether an icon location is stored.
    InstalledGame() {
        ctx.PlayerFolder = folder + L"\\Engine\\";
        MakeFolder(ctx.PlayerFolder);
        EXPECT_TRUE(CopyFileW((BuildPath(L"APK_EMULATOR_BIN") + L"\\HD-RunApp.exe").c_str(),
                              (ctx.PlayerFolder + L"HD-RunApp.exe").c_str(), FALSE));
        // Four bytes suffice because the tests only need the file to exist; the third test deletes
        // it to see the icon location left out.
        ctx.AppIconPath = folder + L"\\org.sample.lantern.org.sample.lantern.Main.ico";
        WriteFile(ctx.AppIconPath, std::string("\0\0\1\0", 4));
        ctx.ShortName = L"灯笼";
        ctx.PackageName = L"org.sample.lantern";
        ctx.RunArguments = L"-p org.sample.lantern -a org.sample.lantern.Main -v Android";
    }
};

}  // namespace

TEST(DesktopShortcut, StartsTheLauncherWithTheGamesArgumentsIconAndLabel) {
    InstalledGame game;
    game.ctx.ApkLabel = L"Lantern: Night/Day";
    // The ':' and '/' of the label become '_' in the file name, while the description keeps them.
    const std::wstring path = Desktop() + L"\\Lantern_ Night_Day.lnk";
    // A shortcut of the same name from an earlier installation is replaced.
    WriteFile(path, std::string(8192, 'x'));

    ASSERT_TRUE(CreateDesktopShortcut(game.ctx));
    const std::string bytes = ReadFile(path);
    // The earlier file was 8192 bytes of junk, so a smaller file shows it was replaced rather than
    // kept or appended to.
    EXPECT_LT(bytes.size(), 8192u) << "the old file was overwritten, not kept underneath";
    LinkFile link = ParseLink(bytes);
    ASSERT_TRUE(link.ok);
    // Case is ignored for the target alone; every other field below must match exactly.
    EXPECT_EQ(_wcsicmp(link.target.c_str(), (game.ctx.PlayerFolder + L"HD-RunApp.exe").c_str()), 0)
        << Narrow(link.target);
    EXPECT_EQ(link.arguments, game.ctx.RunArguments);
    EXPECT_EQ(link.description, L"Lantern: Night/Day") << "the description keeps the label as it is";
    EXPECT_EQ(link.iconLocation, game.ctx.AppIconPath);
    // The working directory keeps PlayerFolder's trailing backslash.
    EXPECT_EQ(link.workingDir, game.ctx.PlayerFolder);
    // The prefix says Windows 7 or later: byte 21 carries 0x22.
    EXPECT_EQ(static_cast<uint8_t>(bytes[21]), 0x22);
    DeleteFileW(path.c_str());
}

// Separators, the colon and other characters a file name cannot hold become '_', while a device
// name, ".." or an empty label falls back to the ShortName 灯笼.lnk. The description keeps the label
// as given, even when empty.
TEST(DesktopShortcut, HostileLabelsStayOnTheDesktop) {
    struct Case {
        const wchar_t* label;
        const wchar_t* file;
    };
    const Case cases[] = {
        {L"..\\..\\..\\Windows\\lantern", L".._.._.._Windows_lantern.lnk"},
        {L"C:\\lantern", L"C__lantern.lnk"},
        {L"CON", L"灯笼.lnk"},
        {L"..", L"灯笼.lnk"},
        {L"", L"灯笼.lnk"},
        {L"灯笼 <夜>?", L"灯笼 _夜__.lnk"},
    };
    // Each case builds its own game and deletes its shortcut before the next, so the three cases
    // that end in 灯笼.lnk never read each other's file.
    for (const Case& c : cases) {
        InstalledGame game;
        game.ctx.ApkLabel = c.label;
        ASSERT_TRUE(CreateDesktopShortcut(game.ctx)) << Narrow(c.label);
        const std::wstring path = Desktop() + L"\\" + c.file;
        LinkFile link = ParseLink(ReadFile(path));
        EXPECT_TRUE(link.ok) << Narrow(c.label) << " -> " << Narrow(c.file);
        EXPECT_EQ(link.description, c.label);
        DeleteFileW(path.c_str());
    }
    // These are where the traversal labels would have landed had they been used as paths.
    EXPECT_FALSE(Exists(L"C:\\Windows\\lantern.lnk"));
    EXPECT_FALSE(Exists(L"C:\\lantern.lnk"));
}

// With no icon file and no arguments, the matching LinkFlags bits must be clear, not set with
// empty strings.
TEST(DesktopShortcut, NoIconFileAndNoArgumentsAreLeftOut) {
    InstalledGame game;
    game.ctx.ApkLabel = L"Bare Lantern";
    game.ctx.RunArguments.clear();
    DeleteFileW(game.ctx.AppIconPath.c_str());
    ASSERT_TRUE(CreateDesktopShortcut(game.ctx));
    const std::wstring path = Desktop() + L"\\Bare Lantern.lnk";
    LinkFile link = ParseLink(ReadFile(path));
    ASSERT_TRUE(link.ok);
    EXPECT_EQ(link.flags & kHasIconLocation, 0u);
    EXPECT_EQ(link.flags & kHasArguments, 0u);
    DeleteFileW(path.c_str());
}

// The subfolder argument holds two levels, and both must exist below the desktop for the link to
// be saved there; RemoveTree clears them afterwards.
TEST(CreateShortcut, SubfoldersAreMadeInsideTheSpecialFolder) {
    InstalledGame game;
    ASSERT_TRUE(CreateShortcut(L"Lantern", game.ctx.PlayerFolder + L"HD-RunApp.exe", game.ctx.PlayerFolder, L"",
                               CSIDL_DESKTOP, L"ApkTestsA\\B", L"", L"Lantern"));
    EXPECT_TRUE(Exists(Desktop() + L"\\ApkTestsA\\B\\Lantern.lnk"));
    RemoveTree(Desktop() + L"\\ApkTestsA");
}

// The same shortcut saved by the helper under two Windows versions of the
// prefix, against one saved here without any change.
TEST(CreateShortcut, FlagsByteFollowsTheWindowsVersion) {
    InstalledGame game;
    const std::wstring target = game.ctx.PlayerFolder + L"HD-RunApp.exe";
    const std::wstring args = game.ctx.RunArguments;
    {
        // The apartment is declared first so it is destroyed last, after both interface pointers
        // have been released.
        ComApartment com;
        ComPtr<IShellLinkW> link;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                               link.put_void())));
        link->SetPath(target.c_str());
        link->SetArguments(args.c_str());
        link->SetDescription(L"Lantern");
        link->SetWorkingDirectory(game.ctx.PlayerFolder.c_str());
        link->SetIconLocation(game.ctx.AppIconPath.c_str(), 0);
        ComPtr<IPersistFile> file;
        ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.put_void())));
        ASSERT_TRUE(SUCCEEDED(file->Save((game.folder + L"\\reference.lnk").c_str(), TRUE)));
    }
    const std::string reference = ReadFile(game.folder + L"\\reference.lnk");
    // The reference must reach past byte 43 so the access-time bytes 36 to 43 copied below exist.
    ASSERT_GT(reference.size(), 44u);
    // Were 0x22 already in the unchanged save, the win7 run could not show the helper's change.
    ASSERT_NE(static_cast<uint8_t>(reference[21]), 0x22);

    const std::wstring helper = BuildPath(L"APK_MAKE_SHORTCUT");
    const wchar_t* exeName = wcsrchr(helper.c_str(), L'\\') + 1;
    // Wine reads per-program settings under this key, named by the executable's file name, so the
    // Version value applies to the helper alone.
    const std::wstring appDefaults = std::wstring(L"Software\\Wine\\AppDefaults\\") + exeName;
    struct Case {
        const wchar_t* version;
        DWORD major;
        bool patched;
    };
    // The helper's exit code must equal the major version it ran under, 6 for win7 and 5 for
    // winxp, and only the win7 run sets byte 21 to 0x22.
    for (const Case& c : {Case{L"win7", 6, true}, Case{L"winxp", 5, false}}) {
        RegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, appDefaults.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.put(), nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key.get(), L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.version),
                       static_cast<DWORD>((wcslen(c.version) + 1) * sizeof(wchar_t)));
        key.reset();

        const std::wstring name = std::wstring(L"Lantern ") + c.version;
        // The working folder already ends in a backslash; the extra one keeps it from escaping the
        // closing quote, so the helper receives one trailing backslash. The last word is the
        // description.
        std::wstring cmd = L"\"" + helper + L"\" \"" + name + L"\" \"" + target + L"\" \"" + game.ctx.PlayerFolder +
                           L"\\\" \"" + game.ctx.AppIconPath + L"\" \"" + args + L"\" Lantern";
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessW(helper.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        Handle process(pi.hProcess), thread(pi.hThread);
        ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        // The key is removed before the exit code is checked, so a failed assertion does not leave
        // the version setting behind.
        RegDeleteKeyW(HKEY_CURRENT_USER, appDefaults.c_str());
        ASSERT_EQ(code, c.major) << Narrow(c.version);

        const std::wstring path = Desktop() + L"\\" + name + L".lnk";
        std::string saved = ReadFile(path);
        DeleteFileW(path.c_str());
        // Sizes must match, since only flag and time bytes may change.
        ASSERT_EQ(saved.size(), reference.size()) << Narrow(c.version);
        EXPECT_EQ(static_cast<uint8_t>(saved[21]), c.patched ? 0x22 : static_cast<uint8_t>(reference[21]))
            << Narrow(c.version);
        saved[21] = reference[21];
        // The target's access time (header bytes 36-43) is read when each link is
        // saved, and reading the target between the two saves may move it.
        for (size_t i = 36; i < 44; ++i) saved[i] = reference[i];
        // Lists the offsets of every remaining difference, such as " 21 90", so a failure names
        // them.
        std::string differing;
        for (size_t i = 0; i < saved.size(); ++i)
            if (saved[i] != reference[i]) differing += " " + std::to_string(i);
        EXPECT_EQ(differing, "") << Narrow(c.version) << ": nothing but byte 21 may differ";
    }
}
