// The registry template of the emulator package, filled in and imported the way
// the setup does it, read back through the 32-bit view the setup reads.
#include "TestSupport.h"

#include <cwchar>

using namespace standin_test;

namespace {

// With no view flag, a 32-bit test process reads this from the 32-bit view, Wow6432Node on a
// 64-bit system.
const wchar_t kKey[] = L"SOFTWARE\\BlueStacks";
const char* const kPlaceholders[] = {"%BSGUID%",  "%BSROOTPATH%", "%BSDATAROOTPATH%",
                                     "%BSWIDTH%", "%BSHEIGHT%",   "%BSMEMORY%"};

std::wstring Program() { return Env(L"EMU_PKG_DIR") + L"\\Engine"; }

// A .reg string writes each backslash twice, so C:\a becomes C:\\a.
std::string DoubleBackslashes(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '\\') out += '\\';
    }
    return out;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so text that itself holds the placeholder is not
    // replaced again.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// The template with every placeholder replaced byte for byte.
std::string Filled(const std::string& tmpl, const std::string& program, bool wow64) {
    std::string s = tmpl;
    ReplaceAll(s, "%BSGUID%", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    ReplaceAll(s, "%BSROOTPATH%", DoubleBackslashes(program));
    ReplaceAll(s, "%BSDATAROOTPATH%", DoubleBackslashes(program + "\\BlueStacks"));
    // Width and height are bare hex digits; the template supplies their dword: prefix. 0x500 and
    // 0x2D0 are read back later as 1280 and 720.
    ReplaceAll(s, "%BSWIDTH%", "00000500");
    ReplaceAll(s, "%BSHEIGHT%", "000002D0");
    // Memory comes with its own dword: prefix, and the value follows the WOW64 flag.
    ReplaceAll(s, "%BSMEMORY%", wow64 ? "dword:00000740" : "dword:00000332");
    return s;
}

// What the setup does before importing: both keys go, whichever view they are in.
void DeleteEmulatorKeys() {
    // Each key path is opened in each view, its contents are removed with RegDeleteTreeW, and then
    // the key itself is removed in that view. Keys that do not open are skipped, so nothing
    // happens when nothing is there.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
        for (const wchar_t* key : {L"SOFTWARE\\BlueStacks", L"SOFTWARE\\Wow6432Node\\BlueStacks"}) {
            HKEY k = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS | view, &k) != ERROR_SUCCESS) continue;
            RegDeleteTreeW(k, nullptr);
            RegCloseKey(k);
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key, view, 0);
        }
}

// A value read like the setup reads it: a 32-bit process, no view flag.
bool ReadString(const wchar_t* key, const wchar_t* name, std::wstring& out) {
    wchar_t data[520] = {};
    // One wide character is kept spare in the zero-filled buffer, so out is terminated. A longer
    // value makes RegGetValueW fail, and then the read returns false.
    DWORD bytes = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, data, &bytes) != ERROR_SUCCESS) return false;
    out = data;
    return true;
}

bool ReadDword(const wchar_t* key, const wchar_t* name, DWORD& out) {
    DWORD bytes = sizeof out;
    return RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_DWORD, nullptr, &out, &bytes) == ERROR_SUCCESS;
}

// Dotted versions compared part by part as numbers.
bool AtLeast(const std::wstring& version, const std::wstring& minimum) {
    const wchar_t *a = version.c_str(), *b = minimum.c_str();
    for (int part = 0; part < 4; ++part) {
        wchar_t *ea, *eb;
        unsigned long x = wcstoul(a, &ea, 10), y = wcstoul(b, &eb, 10);
        if (x != y) return x > y;
        // Steps past a single dot only; any other character leaves the pointer in place, so later
        // parts read 0.
        a = *ea == L'.' ? ea + 1 : ea;
        b = *eb == L'.' ? eb + 1 : eb;
    }
    return true;
}

// Starts regedit the way the setup does: file-system redirection off, so on a
// 64-bit system the 64-bit regedit from the Windows folder may be the one.
DWORD ImportAsTheSetupDoes(const std::wstring& regFile) {
    void* old = nullptr;
    // Redirection is turned off only under WOW64, and it is restored only when turning it off
    // succeeded.
    bool redirected = IsWow64() && Wow64DisableWow64FsRedirection(&old);
    DWORD rc = RunToEnd(L"", L"regedit.exe /s \"" + regFile + L"\"");
    if (redirected) Wow64RevertWow64FsRedirection(old);
    return rc;
}

// The template must start with the REGEDIT4 header and CRLF, hold only 7-bit bytes and contain
// every placeholder.
TEST(RegistryTemplate, IsAnAnsiRegedit4FileWithEveryPlaceholder) {
    std::string tmpl;
    ASSERT_TRUE(ReadBytes(Program() + L"\\Install.reg", tmpl));
    EXPECT_EQ(tmpl.compare(0, 10, "REGEDIT4\r\n"), 0);
    for (unsigned char c : tmpl) ASSERT_LT(c, 0x80) << "not 8-bit ANSI text";
    for (const char* p : kPlaceholders) EXPECT_NE(tmpl.find(p), std::string::npos) << p;
    EXPECT_NE(tmpl.find("\"Memory\"=%BSMEMORY%"), std::string::npos) << "%BSMEMORY% brings its own dword: prefix";
}

// Names one way of starting regedit; entries marked wow64Only are skipped on a system without
// WOW64.
struct Importer {
    const char* what;
    bool wow64Only;
    DWORD (*import)(const std::wstring&);
};

const Importer kImporters[] = {
    {"regedit as the setup starts it", false, ImportAsTheSetupDoes},
    {"the 32-bit regedit", true,
     [](const std::wstring& f) { return RunToEnd(L"", L"C:\\windows\\syswow64\\regedit.exe /s \"" + f + L"\""); }},
};

// For each importer, the keys are cleared, the filled template is imported, and the values are
// read back through the 32-bit view. InstallDir and DataDir must end in a backslash, because the
// setup appends file names to them directly, as the Exists checks do.
TEST(RegistryTemplate, ImportedValuesAppearInTheViewTheSetupReads) {
    const bool wow64 = IsWow64();
    std::string tmpl;
    ASSERT_TRUE(ReadBytes(Program() + L"\\Install.reg", tmpl));
    const std::wstring regFile = Env(L"EMU_PKG_DIR") + L"\\filled.reg";
    ASSERT_TRUE(WriteBytes(regFile, Filled(tmpl, Utf8(Program()), wow64)));

    for (const Importer& importer : kImporters) {
        if (importer.wow64Only && !wow64) continue;
        SCOPED_TRACE(importer.what);
        DeleteEmulatorKeys();
        std::wstring value;
        // Proves the deletion worked, so the values read next can only come from this import.
        ASSERT_FALSE(ReadString(kKey, L"InstallDir", value)) << "keys not deleted";
        ASSERT_EQ(importer.import(regFile), 0u);

        std::wstring installDir, dataDir, version, guid;
        ASSERT_TRUE(ReadString(kKey, L"InstallDir", installDir));
        ASSERT_TRUE(ReadString(kKey, L"DataDir", dataDir));
        ASSERT_TRUE(ReadString(kKey, L"Version", version));
        EXPECT_EQ(installDir, Program() + L"\\");
        EXPECT_EQ(dataDir, Program() + L"\\BlueStacks\\");
        EXPECT_TRUE(AtLeast(version, L"0.10.17.5713")) << Utf8(version);
        EXPECT_TRUE(ReadString(kKey, L"InstallId", guid));
        EXPECT_EQ(guid, L"1B4E28BA-2FA1-11D2-883F-0016D3CCA427");

        // The folders and files the setup goes on to use, by appending names.
        EXPECT_TRUE(Exists(installDir + L"HD-RunApp.exe"));
        EXPECT_TRUE(Exists(installDir + L"HD-ApkHandler.exe"));
        EXPECT_TRUE(Exists(dataDir + L"UserData\\Gadget\\apps.json"));
        EXPECT_TRUE(Exists(dataDir + L"UserData\\Library\\Icons"));
        EXPECT_TRUE(Exists(dataDir + L"UserData\\Library\\My Apps"));

        DWORD memory = 0, width = 0, height = 0;
        EXPECT_TRUE(ReadDword(L"SOFTWARE\\BlueStacks\\Guests\\Android", L"Memory", memory));
        EXPECT_EQ(memory, wow64 ? 0x740u : 0x332u);
        const wchar_t fb[] = L"SOFTWARE\\BlueStacks\\Guests\\Android\\FrameBuffer\\0";
        EXPECT_TRUE(ReadDword(fb, L"WindowWidth", width));
        EXPECT_TRUE(ReadDword(fb, L"WindowHeight", height));
        EXPECT_EQ(width, 1280u);
        EXPECT_EQ(height, 720u);
    }
    // Removes the imported keys so later tests and runs start without them.
    DeleteEmulatorKeys();
}

}  // namespace
