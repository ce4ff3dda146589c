// The emulator's tools as the setup and a player use them: HD-ApkHandler
// installs a fixture APK, HD-RunApp starts it in a window, HD-Quit closes it.
#include "Json.h"
#include "TestSupport.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

using namespace standin_test;

namespace {

// The game's display name, kept in non-ASCII text; the handler must write it as the listing's
// "name" (checked after Utf8 conversion) and use it as the shortcut's file name.
const wchar_t kLabel[] = L"灯笼探险";
// The exact key/value run, spacing included, that the fixture's entry must contain; tests count it
// in the raw apps.json text, so a duplicate entry for the package or a changed layout fails the
// count even when the JSON parses.
const char kListing[] =
    "\"package\": \"org.sample.lanternquest\", \"appstore\": \"no\", \"activity\": "
    "\"org.sample.lanternquest.MainActivity\"";

// The tools folder; each tool is run with it as current folder, and the default data root lies
// beneath it.
std::wstring Program() { return Env(L"EMU_PKG_DIR") + L"\\Engine"; }
std::wstring Apk(const wchar_t* name) { return Env(L"EMU_APK_DIR") + L"\\" + name; }
std::wstring Handler() { return Program() + L"\\HD-ApkHandler.exe"; }
std::wstring RunApp() { return Program() + L"\\HD-RunApp.exe"; }
// The data root's UserData folder with a trailing backslash, so the helpers below append relative
// names directly; these paths are right only while the registry points at the root SetUp writes.
std::wstring Data() { return Program() + L"\\BlueStacks\\UserData\\"; }
std::wstring AppsJson() { return Data() + L"Gadget\\apps.json"; }
std::wstring IconFile() {
    // Icon name is package + "." + activity + ".ico"; the escape check in
    // HandlerRefusesWhatItCannotInstall builds its path from the same pattern.
    return Data() + L"Library\\Icons\\org.sample.lanternquest.org.sample.lanternquest.MainActivity.ico";
}
std::wstring ShortcutFile() { return Data() + L"Library\\My Apps\\" + kLabel + L".lnk"; }
std::wstring LaunchLog() { return Data() + L"Logs\\launches.txt"; }
std::wstring HandlerSettings() { return Program() + L"\\HD-ApkHandler.ini"; }

// Counts matches of what in text, overlapping ones included, because each search restarts one past
// the last hit: Count("aaa", "aa") finds offsets 0 and 1 and returns 2.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Points the emulator's HKLM key at dir, creating the key if needed; the byte count includes the
// terminating null, so a 10-character dir is stored as 22 bytes. Only key creation is asserted;
// the write's result is not checked.
void SetDataDir(const std::wstring& dir) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\BlueStacks", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"DataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                   static_cast<DWORD>((dir.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The handler as the setup starts it: application name given, a command line of
// a blank and the quoted path, current folder the program folder.
DWORD InstallAsTheSetupDoes(const std::wstring& apk) {
    return RunToEnd(Handler(), L" \"" + apk + L"\"", Program());
}

// loaded stays false when the shell link object can't be made or the file can't be loaded; the
// strings are then empty.
struct LinkInfo {
    bool loaded = false;
    std::wstring path, arguments, folder;
};

// Needs COM initialized on the calling thread, which SetUpTestSuite does once for the suite. Each
// field is read into a 1024-character buffer; SLGP_RAWPATH asks for the target as stored.
LinkInfo ReadShortcut(const std::wstring& file) {
    LinkInfo out;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return out;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
            wchar_t buf[1024] = {};
            out.loaded = true;
            link->GetPath(buf, 1024, nullptr, SLGP_RAWPATH);
            out.path = buf;
            // Cleared before each read so a getter that fails leaves its field empty rather than
            // holding the previous field's text.
            buf[0] = 0;
            link->GetArguments(buf, 1024);
            out.arguments = buf;
            buf[0] = 0;
            link->GetWorkingDirectory(buf, 1024);
            out.folder = buf;
        }
        persist->Release();
    }
    link->Release();
    return out;
}

// cls is the class name wanted; the bare prefix "EmuGame:" stands for every game window.
struct Search {
    std::wstring cls;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectGame(HWND hwnd, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    wchar_t cls[256] = {};
    GetClassNameW(hwnd, cls, 256);
    // Takes an exact class match, or, when the wanted name is the bare prefix, any class beginning
    // with "EmuGame:"; e.g. GameWindows(L"") collects both "EmuGame:org.sample.lanternquest" and
    // "EmuGame:org.sample.unlisted". Returning TRUE keeps the enumeration going.
    if (s->cls == cls || (s->cls == L"EmuGame:" && wcsncmp(cls, L"EmuGame:", 8) == 0)) s->found.push_back(hwnd);
    return TRUE;
}

// The game windows on the desktop (class "EmuGame:" + package); all of them for "".
std::vector<HWND> GameWindows(const std::wstring& package) {
    Search search{L"EmuGame:" + package, {}};
    // EnumWindows visits top-level windows only, so a game window must be top-level to be counted.
    EnumWindows(CollectGame, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class Tools : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    // A fresh emulator: empty list and library, no records, no test settings,
    // the registry pointing at the package's data root.
    void SetUp() override {
        // The registry is set first so every handler run resolves its data root to Data(); tests
        // that change the key call SetUp again per case to restore it.
        SetDataDir(Program() + L"\\BlueStacks\\");
        // "[]\n" is the empty list that refused installs are later compared against byte for byte.
        ASSERT_TRUE(WriteBytes(AppsJson(), "[]\n"));
        EmptyFolder(Data() + L"Library\\Icons");
        EmptyFolder(Data() + L"Library\\My Apps");
        EmptyFolder(Data() + L"Logs");
        // Removes test switches so one test's [Test] settings never reach the next.
        DeleteFileW(HandlerSettings().c_str());
    }
    void TearDown() override {
        DeleteFileW(HandlerSettings().c_str());
        // Posts WM_CLOSE to every game window still open and waits up to 5 s for them to go; the
        // wait's result is not checked.
        for (HWND hwnd : GameWindows(L"")) PostMessageW(hwnd, WM_CLOSE, 0, 0);
        WaitFor([] { return GameWindows(L"").empty(); }, 5000);
    }

    // Writes text under a [Test] section with CRLF line ends; callers pass key=value lines ending
    // in "\r\n".
    void Settings(const std::string& text) { ASSERT_TRUE(WriteBytes(HandlerSettings(), "[Test]\r\n" + text)); }
};

// The cases differ in how the command line presents the APK path: after a leading blank with the
// application named separately, after the quoted program path, or containing spaces. Each must
// produce the same single listing, icon and shortcut.
TEST_F(Tools, HandlerInstallsListingIconAndShortcutWhicheverWayItIsStarted) {
    struct Case {
        const char* what;
        std::wstring application, commandLine;
    } cases[] = {
        {"as the setup starts it", Handler(), L" \"" + Apk(L"lantern.apk") + L"\""},
        {"program name first", L"", L"\"" + Handler() + L"\" \"" + Apk(L"lantern.apk") + L"\""},
        {"path with spaces", Handler(), L" \"" + Apk(L"Lantern Quest copy.apk") + L"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case so the previous case's listing, icon and shortcut can't satisfy the
        // checks.
        SetUp();
        ASSERT_EQ(RunToEnd(c.application, c.commandLine, Program()), 0u);

        std::string list = ReadText(AppsJson());
        emujson::Value parsed;
        std::string error;
        ASSERT_TRUE(emujson::Parse(list, parsed, error)) << error << "\n" << list;
        ASSERT_EQ(parsed.kind, emujson::Value::Kind::Array);
        ASSERT_EQ(parsed.items.size(), 1u);
        EXPECT_EQ(Count(list, kListing), 1u) << list;
        const emujson::Value* name = parsed.items[0].Find("name");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text, Utf8(kLabel));

        // A real icon, made from the densest launcher icon (96 px).
        std::string ico;
        ASSERT_TRUE(ReadBytes(IconFile(), ico));
        // The ICO format has a 6-byte header and a 16-byte entry per image, so 22 is where the
        // first image's data starts when it follows a one-entry directory; byte 6 is the first
        // entry's width and the data there must begin with the PNG signature.
        ASSERT_GE(ico.size(), 22u + 8u);
        EXPECT_EQ(ico.compare(0, 4, std::string("\0\0\1\0", 4)), 0);
        EXPECT_EQ(static_cast<unsigned char>(ico[6]), 96);
        EXPECT_EQ(ico.compare(22, 8, "\x89PNG\r\n\x1a\n"), 0);
        // Loading through the system checks the file is accepted as an icon, not only that its
        // header bytes look right.
        HICON icon = static_cast<HICON>(LoadImageW(nullptr, IconFile().c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
        EXPECT_NE(icon, nullptr) << "the system cannot load the icon";
        if (icon) DestroyIcon(icon);

        LinkInfo link = ReadShortcut(ShortcutFile());
        ASSERT_TRUE(link.loaded);
        EXPECT_EQ(link.path, RunApp());
        // The new argument form, "-p package -a activity -v Android"; OldShortcutForm switches to
        // the "Android package activity" form checked in HandlerTestSettings.
        EXPECT_EQ(link.arguments, L"-p org.sample.lanternquest -a org.sample.lanternquest.MainActivity -v Android");
        EXPECT_EQ(link.folder, Program());
    }
}

// The other entry carries an escaped quote, a nested array, a float and null; the handler must
// rewrite the stale lantern entry, keep this one intact, and after two installs still hold only
// one lantern listing.
TEST_F(Tools, ReinstallReplacesItsEntryAndKeepsOthers) {
    const std::string other =
        "{\"img\": \"org.sample.tidepool.Main.ico\", \"name\": \"潮汐 \\\"Pool\\\"\", \"system\": \"0\", "
        "\"package\": \"org.sample.tidepool\", \"appstore\": \"no\", \"activity\": \"org.sample.tidepool.Main\", "
        "\"extra\": [1, 2.5e3, true, null]}";
    ASSERT_TRUE(WriteBytes(AppsJson(), "[" + other + ",\n" +
                                           "{\"package\": \"org.sample.lanternquest\", \"name\": \"stale\"}]"));
    ASSERT_EQ(InstallAsTheSetupDoes(Apk(L"lantern.apk")), 0u);
    ASSERT_EQ(InstallAsTheSetupDoes(Apk(L"lantern.apk")), 0u);

    std::string list = ReadText(AppsJson());
    emujson::Value parsed;
    std::string error;
    ASSERT_TRUE(emujson::Parse(list, parsed, error)) << error;
    ASSERT_EQ(parsed.items.size(), 2u) << list;
    // Compares the first entry, serialized by WriteInline, with the text written above, so the
    // other entry must stay first and keep its keys, order and values.
    EXPECT_EQ(emujson::WriteInline(parsed.items[0]), other) << "the other game's entry changed";
    EXPECT_EQ(Count(list, kListing), 1u);
    EXPECT_EQ(list.find("stale"), std::string::npos);
}

TEST_F(Tools, HandlerTestSettings) {
    // ExitCode: that code, nothing installed.
    Settings("ExitCode=0xC0000005\r\n");
    // A code with the top bit set checks that the full 32-bit value comes back as the exit code;
    // nothing may be written.
    EXPECT_EQ(InstallAsTheSetupDoes(Apk(L"lantern.apk")), 0xC0000005u);
    EXPECT_EQ(ReadText(AppsJson()), "[]\n");
    EXPECT_FALSE(Exists(IconFile()));
    EXPECT_FALSE(Exists(ShortcutFile()));

    // Slow: the listing comes last, after the wait.
    SetUp();
    Settings("SlowSeconds=1.5\r\n");
    {
        Process handler;
        ULONGLONG started = GetTickCount64();
        ASSERT_TRUE(handler.Start(Handler(), L" \"" + Apk(L"lantern.apk") + L"\"", Program()));
        // 700 ms in, partway through the 1.5 s wait, the listing must not yet be there.
        Sleep(700);
        EXPECT_EQ(Count(ReadText(AppsJson()), kListing), 0u) << "listed before the wait";
        EXPECT_EQ(handler.Wait(30000), 0u);
        // Measured from before Start, so the whole run must take at least the configured 1.5 s.
        EXPECT_GE(GetTickCount64() - started, 1500u);
        EXPECT_EQ(Count(ReadText(AppsJson()), kListing), 1u);
    }

    // Late listing: none when the tool ends, then it appears about 2 s later.
    SetUp();
    Settings("LateListingSeconds=2\r\n");
    ASSERT_EQ(InstallAsTheSetupDoes(Apk(L"lantern.apk")), 0u);
    // Taken after the tool has ended; the listing must appear at least 1800 ms later, a 200 ms
    // margin under the 2 s setting.
    ULONGLONG ended = GetTickCount64();
    EXPECT_TRUE(Exists(ShortcutFile()));
    EXPECT_EQ(Count(ReadText(AppsJson()), kListing), 0u) << "listed too early";
    ASSERT_TRUE(WaitFor([] { return Count(ReadText(AppsJson()), kListing) == 1; }, 10000));
    EXPECT_GE(GetTickCount64() - ended, 1800u);

    // Old shortcut form.
    SetUp();
    Settings("OldShortcutForm=1\r\n");
    ASSERT_EQ(InstallAsTheSetupDoes(Apk(L"lantern.apk")), 0u);
    EXPECT_EQ(ReadShortcut(ShortcutFile()).arguments, L"Android org.sample.lanternquest org.sample.lanternquest.MainActivity");
    EXPECT_EQ(Count(ReadText(AppsJson()), kListing), 1u);
}

// Code 1 for input it can't install and 2 for no argument; each case must leave the list exactly
// "[]\n" and both library folders empty. No SetUp runs between cases, so each also shows that no
// earlier case wrote anything.
TEST_F(Tools, HandlerRefusesWhatItCannotInstall) {
    struct Case {
        const char* what;
        std::wstring commandLine;
        DWORD code;
    } cases[] = {
        {"no launchable activity", L" \"" + Apk(L"nolauncher.apk") + L"\"", 1},
        {"missing file", L" \"" + Apk(L"absent.apk") + L"\"", 1},
        {"not an APK", L" \"" + AppsJson() + L"\"", 1},
        {"package name with a slash", L" \"" + Apk(L"slash_package.apk") + L"\"", 1},
        {"package name leading out of the icon folder", L" \"" + Apk(L"dotdot_package.apk") + L"\"", 1},
        {"no argument", L" ", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunToEnd(Handler(), c.commandLine, Program()), c.code);
        EXPECT_EQ(ReadText(AppsJson()), "[]\n");
        EXPECT_TRUE(FilesIn(Data() + L"Library\\Icons").empty());
        EXPECT_TRUE(FilesIn(Data() + L"Library\\My Apps").empty());
    }
    // Where the icon of the package name with "..\\" would have gone.
    const std::wstring escaped =
        Data() + L"Library\\Icons\\..\\..\\..\\..\\lanternques...\\..\\..\\..\\..\\lanternques.MainActivity.ico";
    // GetFileAttributesW resolves the ".." components, so this looks at the location outside the
    // Icons folder.
    EXPECT_EQ(GetFileAttributesW(escaped.c_str()), INVALID_FILE_ATTRIBUTES);
    // A list it cannot read is left alone rather than replaced.
    ASSERT_TRUE(WriteBytes(AppsJson(), "[{\"package\": "));
    EXPECT_EQ(InstallAsTheSetupDoes(Apk(L"lantern.apk")), 1u);
    EXPECT_EQ(ReadText(AppsJson()), "[{\"package\": ");
}

// Each case resets through SetUp, then either repoints the key or deletes it, so the handler falls
// back to the folder beside the tools.
TEST_F(Tools, DataRootComesFromTheRegistryElseBesideTheTools) {
    const std::wstring other = Env(L"EMU_PKG_DIR") + L"\\OtherData\\";
    CreateDirectoryW(other.c_str(), nullptr);
    struct Case {
        const char* what;
        bool setKey;
        std::wstring root;
    } cases[] = {
        {"DataDir of the emulator's key", true, other},
        {"no key: beside the tools", false, Program() + L"\\BlueStacks\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Removes any list left in the other root, so a listing from an earlier run can't satisfy
        // the count.
        DeleteFileW((other + L"UserData\\Gadget\\apps.json").c_str());
        if (c.setKey) SetDataDir(other);
        else RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\BlueStacks");
        ASSERT_EQ(InstallAsTheSetupDoes(Apk(L"lantern.apk")), 0u);
        EXPECT_EQ(Count(ReadText(c.root + L"UserData\\Gadget\\apps.json"), kListing), 1u);
        EXPECT_TRUE(Exists(c.root + L"UserData\\Library\\My Apps\\" + kLabel + L".lnk"));
    }
}

// The listed game is started with the new form, and its window is titled with its label; the
// unlisted one is started with the old form, and its title falls back to the package name.
TEST_F(Tools, LauncherTakesBothFormsOneWindowPerGameAndQuitClosesThem) {
    ASSERT_EQ(InstallAsTheSetupDoes(Apk(L"lantern.apk")), 0u);
    struct Case {
        std::wstring args;
        const char* record;
        std::wstring package, title;
    } cases[] = {
        {L"-p org.sample.lanternquest -a org.sample.lanternquest.MainActivity -v Android",
         "launch\tform=new\tpackage=org.sample.lanternquest\tactivity=org.sample.lanternquest.MainActivity",
         L"org.sample.lanternquest", kLabel},
        {L"Android org.sample.unlisted org.sample.unlisted.Start",
         "launch\tform=old\tpackage=org.sample.unlisted\tactivity=org.sample.unlisted.Start", L"org.sample.unlisted",
         L"org.sample.unlisted"},
    };
    // Kept so the end of the test can check that each game process exited with 0 after HD-Quit.
    std::vector<Process> games(2);
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(Utf8(c.args));
        // The program path is repeated, quoted, as the first command-line token, with the
        // arguments after it.
        ASSERT_TRUE(games[i].Start(RunApp(), L"\"" + RunApp() + L"\" " + c.args, Program()));
        ASSERT_TRUE(WaitFor([&] { return FindWindowW(nullptr, c.title.c_str()) != nullptr; }, 10000))
            << "no window titled after the game";
        EXPECT_EQ(GameWindows(c.package).size(), 1u);
        EXPECT_NE(ReadText(LaunchLog()).find(c.record), std::string::npos) << ReadText(LaunchLog());
    }
    // Launching a running game again brings its window back instead of a second one.
    EXPECT_EQ(RunToEnd(RunApp(), L"\"" + RunApp() + L"\" " + cases[0].args, Program(), 15000), 0u);
    EXPECT_EQ(GameWindows(L"org.sample.lanternquest").size(), 1u);
    EXPECT_EQ(Count(ReadText(LaunchLog()), cases[0].record), 2u);

    // A command line holding only the program name: HD-Quit takes no arguments.
    EXPECT_EQ(RunToEnd(Program() + L"\\HD-Quit.exe", L"HD-Quit.exe", Program(), 15000), 0u);
    EXPECT_TRUE(GameWindows(L"").empty());
    for (Process& game : games) EXPECT_EQ(game.Wait(5000), 0u) << "a game kept running";
    // closed=2 left=0 means both game windows were closed and none remained.
    EXPECT_NE(ReadText(LaunchLog()).find("quit\tclosed=2\tleft=0"), std::string::npos) << ReadText(LaunchLog());
}

TEST_F(Tools, LauncherRefusesBadArguments) {
    const wchar_t* const cases[] = {
        L"",
        L"-p org.sample.lanternquest -a org.sample.lanternquest.MainActivity",
        L"-p org.sample.lanternquest -a org.sample.lanternquest.MainActivity -v Windows",
        L"-p org.sample.lanternquest -p org.sample.other -v Android",
        L"Android org.sample.lanternquest",
        L"Android org.sample.lanternquest Main Extra",
        L"Android org/sample org.sample.Main",
    };
    for (const wchar_t* args : cases) {
        SCOPED_TRACE(Utf8(args));
        // Cleared per case so an earlier case's record can't satisfy the checks.
        EmptyFolder(Data() + L"Logs");
        EXPECT_EQ(RunToEnd(RunApp(), L"\"" + RunApp() + L"\" " + args, Program(), 15000), 2u);
        std::string log = ReadText(LaunchLog());
        EXPECT_NE(log.find("refused\targs="), std::string::npos) << log;
        EXPECT_EQ(log.find("launch\t"), std::string::npos) << log;
        EXPECT_TRUE(GameWindows(L"").empty());
    }
}

}  // namespace
