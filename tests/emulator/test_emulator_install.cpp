// The emulator installed from the stand-in package the way the worker does
// it, then found by the detection; old services removed; the target folder
// rule and the folder a stopped run left, a live run holds, or a power cut
// left unregistered; templates that cannot be used;
// packages that fail their check or their unpacking, which leave nothing.
#include "EmuTestSupport.h"
#include "support/ShortPauses.h"
#include "emulator/Detect.h"
#include "emulator/Registration.h"
#include "sys/Handles.h"
#include "sys/Wow64.h"
#include "emulator/TargetFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace emutest;

namespace {

// The first place an installation takes on drive C:; kAltProgram is the second, used when the
// first is occupied.
const std::wstring kProgram = L"C:\\ProgramData\\BSplayer\\Engine";
const std::wstring kAltProgram = L"C:\\ProgramData\\MyGame\\BSplayer\\Engine";

// EMU_PACKAGES names the folder that holds the test packages; when it is unset, the path is just a
// backslash and the name.
std::wstring Package(const wchar_t* name) { return Env(L"EMU_PACKAGES") + L"\\" + name; }

// What ReadServiceConfig gathers for one service, from the service manager and the registry.
struct ServiceConfig {
    std::wstring binary, display, dependencies;
    DWORD type = 0;
};

bool ReadServiceConfig(const std::wstring& name, ServiceConfig& out) {
    ServiceHandle s(OpenServiceW(Manager(), name.c_str(), SERVICE_QUERY_CONFIG));
    if (!s) return false;
    // 8192 bytes must hold the whole configuration; if a service needs more, the query fails and
    // the function returns false.
    std::vector<BYTE> buf(8192);
    DWORD needed = 0;
    if (!QueryServiceConfigW(s.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buf.data()),
                             static_cast<DWORD>(buf.size()), &needed))
        return false;
    const auto* c = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(buf.data());
    out.binary = c->lpBinaryPathName ? c->lpBinaryPathName : L"";
    out.display = c->lpDisplayName ? c->lpDisplayName : L"";
    out.type = c->dwServiceType;
    // Wine's manager does not hand back what sc stored as dependencies: read
    // the stored list (its first name).
    out.dependencies = GetValue(L"SYSTEM\\CurrentControlSet\\Services\\" + name, L"DependOnService");
    return true;
}

// Drops every double quote, wherever it stands in the string.
std::wstring WithoutQuotes(const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s)
        if (c != L'"') out += c;
    return out;
}

// A package copied where the worker takes it from, as a download leaves it.
std::wstring PackageCopy(const std::wstring& source, size_t keepBytes = std::string::npos, bool readOnly = false) {
    MakeFolders(L"C:\\emutest\\temp");
    // The same copy path every time, so each call replaces the previous copy.
    const std::wstring copy = L"C:\\emutest\\temp\\player.rar";
    // Clears a read-only flag left on an earlier copy; otherwise the write below would fail.
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::string bytes = ReadBytes(source);
    // keepBytes cuts the package short: npos keeps it whole, while whole - 1 drops its last byte.
    EXPECT_TRUE(WriteBytes(copy, bytes.substr(0, keepBytes)));
    if (readOnly) SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_READONLY);
    return copy;
}

// Installs from a copy: a failed installation deletes its package.
FakeStageHost Install(const std::wstring& package) {
    FakeStageHost host;
    // Drive C: makes the worker choose between the two ProgramData places above.
    host.context.InstallDrive = L"C:";
    host.context.PlayerPackagePath = PackageCopy(package);
    InstallEmulatorPackage(host);
    return host;
}

class EmulatorPackage : public ::testing::Test {
protected:
    // The suite starts and ends with no emulator. Between tests only the services file is deleted,
    // so the installation carries over from one test to the next.
    static void SetUpTestSuite() { RemoveEmulator(); }
    static void TearDownTestSuite() { RemoveEmulator(); }
    // HD-Services.ini is how the tests make a service stop slowly or never; deleting it after each
    // test keeps the next start normal.
    void TearDown() override { DeleteFileW((kProgram + L"\\HD-Services.ini").c_str()); }
    // A fresh log for each test: the constructor deletes the old file, so Take returns only this
    // test's lines.
    LogFile log;
};

// The tests of this suite run in order: the first installs what the others use.
TEST_F(EmulatorPackage, InstalledFromThePackageIsDetectedWithItsServices) {
    // The expected hypervisor file and the dword in the filled-in template both depend on whether
    // the process runs under WOW64.
    const bool wow64 = sys::IsWow64();
    FakeStageHost host = Install(Package(L"player.rar"));
    EXPECT_EQ(host.events, (std::vector<std::wstring>{L"status:正在解压,请稍后...", L"status:正在写注册表,请稍后..."}))
        << "no old service, so no removal text";

    // Install_NEW.reg is the template with its placeholders filled in; backslashes appear doubled
    // because .reg files escape them.
    const std::string filled = ReadBytes(kProgram + L"\\Install_NEW.reg");
    EXPECT_NE(filled.find("\"InstallDir\"=\"C:\\\\ProgramData\\\\BSplayer\\\\Engine\\\\\""), std::string::npos);
    EXPECT_NE(filled.find("\"DataDir\"=\"C:\\\\ProgramData\\\\BSplayer\\\\Engine\\\\BlueStacks\\\\\""),
              std::string::npos);
    EXPECT_NE(filled.find(wow64 ? "=dword:00000740" : "=dword:00000332"), std::string::npos);
    EXPECT_EQ(filled.find('%'), std::string::npos) << "a placeholder is left";
    // The package's template stores the new GUID: upper-case, no braces.
    const std::wstring guid = GetValue(L"Software\\BlueStacks", L"InstallId");
    // 36 characters: the 32 hex digits of a GUID plus its four hyphens, with no braces.
    EXPECT_EQ(guid.size(), 36u) << Utf8(guid);
    EXPECT_EQ(guid.find_first_not_of(L"0123456789ABCDEF-"), std::wstring::npos) << Utf8(guid);

    FakeStageHost detect;
    EXPECT_EQ(DetectEmulator(detect.context), EmulatorFound::Present);
    // Detection reports the folders with a trailing backslash, taken from the values the template
    // wrote.
    EXPECT_EQ(detect.context.PlayerFolder, kProgram + L"\\");
    EXPECT_EQ(detect.context.PlayerDataFolder, kProgram + L"\\BlueStacks\\UserData\\");
    EXPECT_TRUE(detect.events.empty()) << "the package's version needs no question";

    // The folder's own record: the package's files and its hash, not the mark, not the filled-in template.
    UnpackedRecord record;
    std::wstring recordFolder;
    // The record is looked up from the program folder and found one level up, in the target
    // folder.
    ASSERT_TRUE(FindUnpackedRecord(kProgram, record, &recordFolder));
    EXPECT_EQ(recordFolder, L"C:\\ProgramData\\BSplayer");
    EXPECT_EQ(record.packageSha256.size(), 64u);
    EXPECT_NE(std::find(record.files.begin(), record.files.end(), L"Engine\\HD-RunApp.exe"), record.files.end());
    EXPECT_EQ(std::find(record.files.begin(), record.files.end(), L"Engine\\Install_NEW.reg"), record.files.end());
    // The unfinished mark is gone, so the installation was committed.
    EXPECT_FALSE(Exists(L"C:\\ProgramData\\BSplayer\\setup.unfinished"));

    // The exact command lines went to sc (Wine's sc has no "qc": the service
    // manager is asked for the same configuration).
    const std::string logged = log.Take();
    const std::wstring hypervisor = wow64 ? L"HD-Hypervisor-amd64.sys" : L"HD-Hypervisor-x86.sys";
    // The Android service's binpath is quoted as a whole and also quotes the executable inside it,
    // because arguments follow the path.
    const std::wstring commands[] = {
        L"sc create BstHdLogRotatorSvc binpath= \"" + kProgram +
            L"\\HD-LogRotatorService.exe\" displayname= \"BlueStacks LogRotator Service\"",
        L"sc create BstHdAndroidSvc binpath= \"\"" + kProgram +
            L"\\HD-Service.exe\" BstHdAndroidSvc Android\" displayname= \"BlueStacks Android Service\" depend= BstHdDrv",
        L"sc create BstHdUpdaterSvc binpath= \"" + kProgram +
            L"\\HD-UpdaterService.exe\" displayname= \"BlueStacks Updater Service\"",
        L"sc create BstHdDrv binpath= \"" + kProgram + L"\\" + hypervisor +
            L"\" displayname= \"BlueStacks Hypervisor\" type= kernel",
    };
    for (const std::wstring& c : commands) EXPECT_NE(logged.find(Utf8(c) + ": ended, exit code 0"), std::string::npos) << Utf8(c);

    struct Expected {
        const wchar_t* name;
        std::wstring binary;  // quotes aside: how sc splits its arguments decides about them
        const wchar_t* display;
        DWORD type;
        const wchar_t* dependency;
    } const expected[] = {
        {L"BstHdLogRotatorSvc", kProgram + L"\\HD-LogRotatorService.exe", L"BlueStacks LogRotator Service",
         SERVICE_WIN32_OWN_PROCESS, L"(none)"},
        {L"BstHdAndroidSvc", kProgram + L"\\HD-Service.exe BstHdAndroidSvc Android", L"BlueStacks Android Service",
         SERVICE_WIN32_OWN_PROCESS, L"BstHdDrv"},
        {L"BstHdUpdaterSvc", kProgram + L"\\HD-UpdaterService.exe", L"BlueStacks Updater Service",
         SERVICE_WIN32_OWN_PROCESS, L"(none)"},
        {L"BstHdDrv", kProgram + L"\\" + hypervisor, L"BlueStacks Hypervisor", SERVICE_KERNEL_DRIVER, L"(none)"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(Utf8(e.name));
        ServiceConfig config;
        ASSERT_TRUE(ReadServiceConfig(e.name, config));
        EXPECT_EQ(WithoutQuotes(config.binary), e.binary) << Utf8(config.binary);
        EXPECT_EQ(config.display, e.display);
        EXPECT_EQ(config.type, e.type);
        EXPECT_EQ(config.dependencies, e.dependency);
        // The installation creates the services but never starts them.
        EXPECT_EQ(ServiceState(e.name), static_cast<DWORD>(SERVICE_STOPPED)) << "created, not started";
    }
}

TEST_F(EmulatorPackage, RunningServiceIsDeletedOnlyOnceStoppedAndAStoppedOneAtOnce) {
    // StopSeconds=2 makes this service take 2 s to stop, so a removal that did not wait for the
    // stop would finish sooner.
    ASSERT_TRUE(WriteBytes(kProgram + L"\\HD-Services.ini", "[BstHdLogRotatorSvc]\r\nStopSeconds=2\r\n"));
    ASSERT_TRUE(StartAndWaitRunning(L"BstHdLogRotatorSvc"));
    // The updater is already stopped, which covers the case where the removal has nothing to wait
    // for.
    ASSERT_EQ(ServiceState(L"BstHdUpdaterSvc"), static_cast<DWORD>(SERVICE_STOPPED));

    FakeStageHost host;
    const DWORD start = GetTickCount();
    RemoveService(host, L"BstHdLogRotatorSvc");
    // Unsigned subtraction of tick counts stays correct even across a wrap of the counter.
    const DWORD took = GetTickCount() - start;
    RemoveService(host, L"BstHdUpdaterSvc");

    EXPECT_GE(took, 2000u) << "deleted before the service had stopped";
    EXPECT_EQ(host.events, std::vector<std::wstring>(2, L"status:正在删除旧版的数据,请稍后..."));
    const std::string logged = log.Take();
    EXPECT_NE(logged.find("old service BstHdLogRotatorSvc: removed"), std::string::npos) << logged;
    EXPECT_NE(logged.find("old service BstHdUpdaterSvc: removed"), std::string::npos) << logged;
    // Deletion in the service manager can lag behind, so each name is polled for up to 5 s.
    for (const wchar_t* name : {L"BstHdLogRotatorSvc", L"BstHdUpdaterSvc"})
        EXPECT_TRUE(WaitFor([&] { return ServiceState(name) == 0; }, 5000)) << Utf8(name);
    // The service itself recorded its stop.
    const std::string services = ReadBytes(kProgram + L"\\BlueStacks\\UserData\\Logs\\services.txt");
    EXPECT_NE(services.find("BstHdLogRotatorSvc\tstopped"), std::string::npos) << services;
}

TEST_F(EmulatorPackage, ServiceThatNeverStopsHoldsTheRemovalOnlyUpToTheBound) {
    // Make one again for this case (the previous test removed it).
    ASSERT_EQ(CaptureOutput(L"sc create BstHdUpdaterSvc binpath= \"" + kProgram + L"\\HD-UpdaterService.exe\"")
                  .find("FAILED"), std::string::npos);
    // NeverStop=1 keeps the service running, so only the 2000 ms bound passed to RemoveService
    // ends the wait.
    ASSERT_TRUE(WriteBytes(kProgram + L"\\HD-Services.ini", "[BstHdUpdaterSvc]\r\nNeverStop=1\r\n"));
    ASSERT_TRUE(StartAndWaitRunning(L"BstHdUpdaterSvc"));

    FakeStageHost host;
    const DWORD start = GetTickCount();
    RemoveService(host, L"BstHdUpdaterSvc", 2000);
    const DWORD took = GetTickCount() - start;

    EXPECT_GE(took, 2000u);
    // 10 s leaves room for the delete and the logging after the 2 s bound, yet catches a wait with
    // no limit.
    EXPECT_LT(took, 10000u) << "the bound did not hold";
    EXPECT_NE(log.Take().find("old service BstHdUpdaterSvc: did not stop in time; deleted"), std::string::npos);
    // Let it go, so the manager can drop it.
    DeleteFileW((kProgram + L"\\HD-Services.ini").c_str());
    // Up to 15 s, because a service marked for deletion disappears only once it has ended.
    EXPECT_TRUE(WaitFor([] { return ServiceState(L"BstHdUpdaterSvc") == 0; }, 15000));
}

TEST_F(EmulatorPackage, SecondInstallGoesToMyGameAfterThreeSecondsAndRemovesTheOldServices) {
    // Relies on the first test's installation still being in the first place.
    ASSERT_TRUE(Exists(kProgram));
    ASSERT_FALSE(Exists(L"C:\\ProgramData\\MyGame"));
    // This call clears the recorded pauses, so the next call returns only this installation's
    // pauses.
    testsupport::TakePauses();
    FakeStageHost host = Install(Package(L"player.rar"));
    const std::vector<unsigned long> pauses = testsupport::TakePauses();
    // Only entries of exactly 3000 ms are counted, so other pauses the worker makes do not affect
    // the check.
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 3000ul), 1) << "one pause of 3 s before the second place";

    // BstHdAndroidSvc and BstHdDrv are left from the first installation.
    EXPECT_EQ(host.events, (std::vector<std::wstring>{L"status:正在删除旧版的数据,请稍后...",
                                                      L"status:正在删除旧版的数据,请稍后...",
                                                      L"status:正在解压,请稍后...", L"status:正在写注册表,请稍后..."}));
    // HD-RunApp.exe in the second place shows that the package was unpacked there.
    EXPECT_TRUE(Exists(kAltProgram + L"\\HD-RunApp.exe"));
    FakeStageHost detect;
    EXPECT_EQ(DetectEmulator(detect.context), EmulatorFound::Present);
    EXPECT_EQ(detect.context.PlayerFolder, kAltProgram + L"\\");
    ServiceConfig config;
    // The updater service now points into the second place: it was created again by this
    // installation.
    ASSERT_TRUE(ReadServiceConfig(L"BstHdUpdaterSvc", config));
    EXPECT_EQ(WithoutQuotes(config.binary), kAltProgram + L"\\HD-UpdaterService.exe");
}

// An autostart key a template can write; the tests use it to show whether a template's extra keys
// are imported.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The test's Run value in the view regedit wrote (64-bit Windows: its own), or "(none)".
std::wstring RunValue(bool remove = false) {
    std::wstring found = L"(none)";
    // The 64-bit view is read first and then the 32-bit one, so a value in the latter wins. When
    // remove is set, the value is deleted from both views.
    for (REGSAM view : {REGSAM(KEY_WOW64_64KEY), REGSAM(KEY_WOW64_32KEY)}) {
        RegKey run;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | view, run.put()) !=
            ERROR_SUCCESS)
            continue;
        wchar_t buf[64] = {};
        // One character is kept back so the text stays null-terminated; a longer value fails to
        // read and counts as absent.
        DWORD bytes = sizeof buf - sizeof(wchar_t);
        if (RegQueryValueExW(run.get(), L"emutest", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &bytes) ==
            ERROR_SUCCESS)
            found = buf;
        if (remove) RegDeleteValueW(run.get(), L"emutest");
    }
    return found;
}

TEST_F(EmulatorPackage, TemplateThatCannotBeUsedKeepsTheOldRegistration) {
    // The registration left by the second-place installation; every case must leave it unchanged.
    const std::wstring before = GetValue(L"Software\\BlueStacks", L"InstallDir");
    ASSERT_EQ(before, kAltProgram + L"\\");
    const std::wstring folder = L"C:\\emutest\\broken";
    // A template that also writes an autostart value next to the emulator's key; it is refused
    // unless the package was verified.
    const std::string runKey =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\BlueStacks]\r\n\"InstallDir\"=\"%BSROOTPATH%\"\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n\"emutest\"=\"C:\\\\x.exe\"\r\n";
    std::string huge = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\BlueStacks]\r\n";
    // The value line adds 10 bytes around the padding, which brings the text to 2^20 - 1 bytes;
    // the final CRLF then takes it to 2^20 + 1.
    huge += "\"Pad\"=\"" + std::string((1 << 20) - huge.size() - 11, 'x') + "\"\r\n";
    huge += "\r\n";  // one byte over 1 MB
    ASSERT_EQ(huge.size(), (1u << 20) + 1);
    const std::string empty;
    struct Case {
        const char* what;
        const std::string* content;  // none: no Install.reg
        // Whether the package's hash was checked; the 1 MB limit applies even to a verified
        // package.
        bool verified;
    } const cases[] = {
        {"empty Install.reg", &empty, false},
        {"no Install.reg", nullptr, false},
        {"a Run key from a package no hash vouched for", &runKey, false},
        {"1 MB + 1 byte from a verified package", &huge, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(folder);
        MakeFolders(folder);
        if (c.content) {
            ASSERT_TRUE(WriteBytes(folder + L"\\Install.reg", *c.content));
        }

        // Each template must be refused with nothing changed: InstallDir keeps its value, no Run
        // value appears and no filled-in copy is written.
        EXPECT_FALSE(RegisterEmulator(folder, c.verified));
        EXPECT_EQ(GetValue(L"Software\\BlueStacks", L"InstallDir"), before);
        EXPECT_EQ(RunValue(), L"(none)");
        EXPECT_FALSE(Exists(folder + L"\\Install_NEW.reg"));
        const std::string logged = log.Take();
        // An import or a service creation, had one started, would leave "regedit" or "sc create"
        // in the log.
        EXPECT_EQ(logged.find("regedit"), std::string::npos) << "nothing imported";
        EXPECT_EQ(logged.find("sc create"), std::string::npos) << "no service created";
        FakeStageHost detect;
        // The earlier installation is still detected, so the refusal left it in place.
        EXPECT_EQ(DetectEmulator(detect.context), EmulatorFound::Present);
    }
    // A verified package's template is the operator's: imported as it is.
    RemoveTree(folder);
    MakeFolders(folder);
    ASSERT_TRUE(WriteBytes(folder + L"\\Install.reg", runKey));
    // The same Run-key template is accepted once the package counts as verified; RunValue(true)
    // also deletes the value it finds.
    EXPECT_TRUE(RegisterEmulator(folder, true));
    EXPECT_EQ(RunValue(true), L"C:\\x.exe");
    RemoveTree(folder);
}

// Unlike Install, takes the package path as given, so callers can pass a cut or read-only copy; it
// returns the installation's outcome.
PackageInstall InstallCopy(const std::wstring& package) {
    FakeStageHost host;
    host.context.InstallDrive = L"C:";
    host.context.PlayerPackagePath = package;
    return InstallEmulatorPackage(host);
}

const std::wstring kFirstTarget = L"C:\\ProgramData\\BSplayer";

TEST_F(EmulatorPackage, FolderOfAStoppedRunCountsAsNotInstalledAndIsReusedAtOnce) {
    // Starts from no emulator, then lays out what a run stopped after the registry import would
    // leave: files, a registration, and the unfinished mark.
    RemoveEmulator();
    // Stopped after the import, before the mark went: everything is there but the commit.
    MakeFolders(kProgram + L"\\BlueStacks\\UserData");
    ASSERT_TRUE(WriteBytes(kProgram + L"\\HD-RunApp.exe", ""));
    ASSERT_TRUE(WriteBytes(kProgram + L"\\HD-Service.exe", ""));  // cut short when the power went
    // The mark sits in the target folder, one level above Engine.
    ASSERT_TRUE(WriteBytes(kFirstTarget + L"\\setup.unfinished", ""));
    SetValue(L"Software\\BlueStacks", L"InstallDir", kProgram + L"\\");
    SetValue(L"Software\\BlueStacks", L"DataDir", kProgram + L"\\BlueStacks\\");
    FakeStageHost before;
    // A registration and a launcher are not enough while the mark is there.
    EXPECT_EQ(DetectEmulator(before.context), EmulatorFound::Absent) << "an unfinished folder is no installation";

    testsupport::TakePauses();
    EXPECT_EQ(InstallCopy(PackageCopy(Package(L"player.rar"))), PackageInstall::Registered);
    const std::vector<unsigned long> pauses = testsupport::TakePauses();
    // The folder holds a dead mark, so it is taken without the 3 s pause that comes before the
    // second place.
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 3000ul), 0) << "no pause: the folder is ours";
    EXPECT_FALSE(Exists(L"C:\\ProgramData\\MyGame")) << "no second copy";
    EXPECT_FALSE(Exists(kFirstTarget + L"\\setup.unfinished")) << "the mark goes at the commit";
    // The empty HD-Service.exe was overwritten by the package's own file.
    EXPECT_GT(ReadBytes(kProgram + L"\\HD-Service.exe").size(), 0u) << "the leftover was replaced";
    FakeStageHost after;
    EXPECT_EQ(DetectEmulator(after.context), EmulatorFound::Present);
    EXPECT_EQ(after.context.PlayerFolder, kProgram + L"\\");
    const std::string logged = log.Take();
    // Each of these steps must appear in the log.
    for (const char* line : {"service BstHdDrv created", "registry import starts", "registry import ended",
                             "committed: registered from"})
        EXPECT_NE(logged.find(line), std::string::npos) << line;
    EXPECT_LT(logged.find("service BstHdDrv created"), logged.find("registry import starts"))
        << "the services come before the import";
}

TEST_F(EmulatorPackage, PackageThatFailsItsCheckTouchesNothingAndIsDeleted) {
    // Relies on the registration pointing at the first place after the previous test.
    ASSERT_EQ(GetValue(L"Software\\BlueStacks", L"InstallDir"), kProgram + L"\\");
    // The whole package's size, from which the cut lengths below are taken.
    const size_t whole = ReadBytes(Package(L"player.rar")).size();
    struct Case {
        const char* what;
        std::wstring source;
        size_t keep;
        bool readOnly;
    } const cases[] = {
        {"cut short", Package(L"player.rar"), whole / 2, false},
        {"cut short by one byte, read-only", Package(L"player.rar"), whole - 1, true},
        {"an entry named ..\\", Env(L"EMU_FIXTURES") + L"\\player_dotdot.rar", std::string::npos, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring package = PackageCopy(c.source, c.keep, c.readOnly);
        // A truncated package and one holding an entry that leaves the target folder are both
        // reported as PackageDamaged.
        EXPECT_EQ(InstallCopy(package), PackageInstall::PackageDamaged);
        // The copy is deleted even when it is read-only.
        EXPECT_FALSE(Exists(package)) << "deleted, so it is fetched again";
        EXPECT_EQ(ServiceState(L"BstHdAndroidSvc"), static_cast<DWORD>(SERVICE_STOPPED)) << "the old emulator stays";
        EXPECT_FALSE(Exists(L"C:\\ProgramData\\MyGame"));
        EXPECT_FALSE(Exists(L"C:\\ProgramData\\escaped.txt"));
        FakeStageHost detect;
        EXPECT_EQ(DetectEmulator(detect.context), EmulatorFound::Present);
    }
}

TEST_F(EmulatorPackage, UnpackingThatFailsTakesBackItsFilesAndServicesAndDeletesThePackage) {
    // The first target is taken (by the emulator installed above): the package goes to MyGame, where a
    // folder stands in the place of one of its files.
    MakeFolders(kAltProgram + L"\\HD-Service.exe");
    const std::wstring package = PackageCopy(Package(L"player.rar"));
    // Failed, not PackageDamaged: the package passed its check, and only the unpacking went wrong.
    EXPECT_EQ(InstallCopy(package), PackageInstall::Failed);

    EXPECT_FALSE(Exists(L"C:\\ProgramData\\MyGame\\BSplayer")) << "half-unpacked files removed";
    EXPECT_FALSE(Exists(package));
    // None of the emulator's services remains: those created during this attempt are gone again.
    for (const wchar_t* name : emulator::kServiceNames)
        EXPECT_TRUE(WaitFor([&] { return ServiceState(name) == 0; }, 5000)) << Utf8(name);
    const std::string logged = log.Take();
    EXPECT_NE(logged.find("unpacking failed: Engine\\HD-Service.exe"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("regedit"), std::string::npos) << "nothing imported";
    // The old emulator lost its services on the way: its registration goes too, so the next run installs.
    FakeStageHost detect;
    EXPECT_EQ(DetectEmulator(detect.context), EmulatorFound::Absent);
    // Leaves no emulator behind for the suites that follow.
    RemoveEmulator();
}

// Which folder an installation takes, from what it finds at the first place
// and the second: nothing, an empty folder, a stopped run's marked folder (a
// dead mark), a live run's (its mark held open), our own finished folder with
// or without a registration pointing into it, someone else's folder.
class TargetFolderRule : public ::testing::Test {
protected:
    // Each test starts and ends with no emulator; the case loop also clears it before every case.
    void SetUp() override { RemoveEmulator(); }
    void TearDown() override { RemoveEmulator(); }
    LogFile log;
};

const std::wstring kSecondTarget = L"C:\\ProgramData\\MyGame\\BSplayer";

// Opens or creates the mark with read and write access, sharing only reading, as a live run holds
// it. While this handle is open, nobody can open the mark for writing or deletion.
FileHandle HoldMark(const std::wstring& folder) {
    MakeFolders(folder);
    return FileHandle(CreateFileW((folder + L"\\setup.unfinished").c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr));
}

// A run's end as Windows carries it out: its handles close a moment later.
DWORD WINAPI CloseSoon(void* handle) {
    Sleep(300);
    CloseHandle(handle);
    return 0;
}

// Lays out a finished folder of ours: the launcher plus an unpacked record, with no mark.
void Ours(const std::wstring& folder) {
    MakeFolders(folder + L"\\Engine");
    WriteBytes(folder + L"\\Engine\\HD-RunApp.exe", "MZ");
    ASSERT_TRUE(WriteUnpackedRecord(folder, std::wstring(64, L'b')));
}

TEST_F(TargetFolderRule, TakesWhatNoLiveRunOrOtherProgramOwns) {
    struct Case {
        const char* what;
        std::function<void(FileHandle&)> lay;  // may hold a mark, as a live run does
        const std::wstring* taken;              // nullptr: none
        int pauses;                             // of 3 s, before the second place
        bool firstCleared;                      // the first place holds only the mark afterwards
    };
    // A leftover file that shows whether the first place was cleared.
    const std::wstring junk = L"\\Engine\\HD-Service.exe";
    const Case cases[] = {
        {"nothing there", [](FileHandle&) {}, &kFirstTarget, 0, true},
        {"an empty folder (a stop before its mark)", [](FileHandle&) { MakeFolders(kFirstTarget); }, &kFirstTarget, 0,
         true},
        {"a stopped run's marked folder", [&](FileHandle&) {
             MakeFolders(kFirstTarget + L"\\Engine");
             WriteBytes(kFirstTarget + junk, "half");
             WriteBytes(kFirstTarget + L"\\setup.unfinished", "");
         }, &kFirstTarget, 0, true},
        {"a live run's marked folder", [&](FileHandle& held) {
             held = HoldMark(kFirstTarget);
             MakeFolders(kFirstTarget + L"\\Engine");
             WriteBytes(kFirstTarget + junk, "half");
         }, &kSecondTarget, 0, false},
        {"a run that ends while its folder is looked at (its lock goes a moment before its files)",
         [&](FileHandle&) {
             // release() hands the raw handle to the thread, which closes it; the FileHandle no
             // longer owns it.
             HANDLE mark = HoldMark(kFirstTarget).release();
             WriteBytes(kFirstTarget + junk, "half");
             HANDLE ending = CreateThread(nullptr, 0, CloseSoon, mark, 0, nullptr);
             // Only the thread's handle is closed here; the thread keeps running.
             CloseHandle(ending);
         }, &kFirstTarget, 0, true},
        {"ours, registered nowhere (the registry's writes lost)", [](FileHandle&) { Ours(kFirstTarget); },
         &kFirstTarget, 0, true},
        {"ours, registered", [](FileHandle&) {
             Ours(kFirstTarget);
             SetValue(L"Software\\BlueStacks", L"InstallDir", kFirstTarget + L"\\Engine\\");
         }, &kSecondTarget, 1, false},
        {"ours, registered, its launcher lost (the files' writes lost)", [](FileHandle&) {
             Ours(kFirstTarget);
             SetValue(L"Software\\BlueStacks", L"InstallDir", kFirstTarget + L"\\Engine\\");
             DeleteFileW((kFirstTarget + L"\\Engine\\HD-RunApp.exe").c_str());
         }, &kFirstTarget, 0, true},
        {"someone else's, registered nowhere", [&](FileHandle&) {
             MakeFolders(kFirstTarget + L"\\Engine");
             WriteBytes(kFirstTarget + junk, "theirs");
         }, &kSecondTarget, 1, false},
        {"a plain file gives way", [](FileHandle&) {
             MakeFolders(L"C:\\ProgramData");
             // A plain file stands where the first folder belongs; it is still taken, after one
             // pause.
             WriteBytes(kFirstTarget, "file");
         }, &kFirstTarget, 1, true},
        {"someone else's, and the second place a live run's", [&](FileHandle& held) {
             MakeFolders(kFirstTarget + L"\\Engine");
             WriteBytes(kFirstTarget + junk, "theirs");
             // With both places unavailable no folder is taken, after one pause.
             held = HoldMark(kSecondTarget);
         }, nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveEmulator();
        FileHandle held;
        c.lay(held);
        // Clears any earlier pauses, so only this take's pauses are counted.
        testsupport::TakePauses();
        TargetFolder target;
        unsigned long error = 0;
        const bool taken = TakeTargetFolder(L"C:", target, &error);
        const std::vector<unsigned long> pauses = testsupport::TakePauses();
        EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 3000ul), c.pauses);
        ASSERT_EQ(taken, c.taken != nullptr) << log.Take();
        if (taken) {
            EXPECT_EQ(target.Path(), *c.taken);
            // The mark is held: no other run can take the folder for a stopped run's.
            FileHandle other(CreateFileW((target.Path() + L"\\setup.unfinished").c_str(), GENERIC_READ | DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
            // The open asked for delete access while sharing everything, so it must fail with a
            // sharing violation: the taker's handle shares neither writing nor deletion.
            EXPECT_FALSE(other) << "the mark is not held";
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        // Cleared means the launcher, the leftover and the record are all gone from the first
        // place, leaving at most the mark.
        EXPECT_EQ(c.firstCleared, !Exists(kFirstTarget + junk) && !Exists(kFirstTarget + L"\\Engine\\HD-RunApp.exe") &&
                                      !Exists(kFirstTarget + L"\\setup.files"));
        // A first place that was neither cleared nor taken must still exist.
        EXPECT_FALSE(!c.firstCleared && c.taken != &kFirstTarget && !Exists(kFirstTarget))
            << "a folder not taken is left as it was";
        target.Remove();
        EXPECT_FALSE(taken && Exists(target.Path()));
    }
}

}  // namespace
