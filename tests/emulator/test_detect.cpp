// The emulator's detection from its registry values and folders (its launcher
// and the files its target folder's record lists), with the upgrade question
// answered Yes or No.
#include "EmuTestSupport.h"
#include "emulator/Detect.h"
#include "emulator/TargetFolder.h"

#include <gtest/gtest.h>

using namespace emutest;

namespace {

// Every folder the cases point the registry at lies under this root, so TearDownTestSuite removes
// them all in one step.
const std::wstring kRoot = L"C:\\emutest\\detect\\";
const std::wstring kProgram = kRoot + L"program\\";
const std::wstring kData = kRoot + L"data\\";              // holds UserData\ .
const std::wstring kDataBare = kRoot + L"databare\\";      // no UserData\ inside
const std::wstring kMissing = kRoot + L"missing\\";
const std::wstring kUserNoRun = kRoot + L"usernorun\\";    // UserData\, no HD-RunApp.exe
const std::wstring kUserRun = kRoot + L"userrun\\";        // UserData\ and HD-RunApp.exe
const std::wstring kNoLauncher = kRoot + L"nolauncher\\";  // a program folder without HD-RunApp.exe
// The fixed data folder the detection falls back to when a data root has no UserData folder; the
// cases that need it create it.
const std::wstring kFixed = L"C:\\ProgramData\\BlueStacks\\UserData\\";
// Key paths are relative to HKLM; SetValue writes them in the default view, the one the setup
// reads.
const std::wstring kMain = L"Software\\BlueStacks";
const std::wstring kChina = L"Software\\BlueStacks_china_gmgr";

// One registry value to write. key points at one of the namespace constants, which outlive every
// case.
struct Value {
    const std::wstring* key;
    const wchar_t* name;
    std::wstring data;
};

// One row of the detection table: the values to write, whether the fixed folder exists, and the
// expected result and context folders. The folders are compared even when nothing is detected, so
// they also record what detection leaves in the context in that case.
struct Case {
    const char* what;
    std::vector<Value> values;
    bool fixedFolder;
    bool detected;
    std::wstring playerFolder;
    std::wstring dataFolder;
};

class Detection : public ::testing::Test {
protected:
    // Clears any emulator first, then lays out the folder shapes the cases rely on. HD-RunApp.exe
    // only needs to exist, so two bytes are enough.
    static void SetUpTestSuite() {
        RemoveEmulator();
        RemoveTree(kRoot);
        for (const std::wstring& f : {kProgram, kData + L"UserData", kDataBare, kUserNoRun + L"UserData",
                                      kUserRun + L"UserData"})
            MakeFolders(f);
        MakeFolders(kNoLauncher);
        WriteBytes(kUserRun + L"HD-RunApp.exe", "MZ");
        WriteBytes(kProgram + L"HD-RunApp.exe", "MZ");
    }
    static void TearDownTestSuite() {
        DeleteEmulatorKeys();
        RemoveTree(kRoot);
        RemoveTree(L"C:\\ProgramData\\BlueStacks");
    }
};

TEST_F(Detection, RegistryTable) {
    // v keeps the address of key, so it must be given one of the namespace constants, never a
    // temporary.
    auto v = [](const std::wstring& key, const wchar_t* name, std::wstring data) { return Value{&key, name, data}; };
    // The fields follow Case's order: what, values, fixedFolder, detected, playerFolder,
    // dataFolder. The fifth row writes the same values as the fourth but without the fixed folder:
    // detection then fails, yet the fixed path is still written into PlayerDataFolder.
    const Case cases[] = {
        {"second key only", {v(kChina, L"InstallDir", kProgram), v(kChina, L"DataDir", kData)},
         false, true, kProgram, kData + L"UserData\\"},
        {"DataDir missing on disk, UserDataDir without HD-RunApp.exe",
         {v(kMain, L"InstallDir", kProgram), v(kMain, L"DataDir", kMissing), v(kMain, L"UserDataDir", kUserNoRun)},
         false, false, kProgram, L""},
        {"DataDir missing on disk, UserDataDir with HD-RunApp.exe",
         {v(kMain, L"InstallDir", kProgram), v(kMain, L"DataDir", kMissing), v(kMain, L"UserDataDir", kUserRun)},
         false, true, kProgram, kUserRun + L"UserData\\"},
        {"no UserData in the data root: the fixed ProgramData folder",
         {v(kMain, L"InstallDir", kProgram), v(kMain, L"DataDir", kDataBare)},
         true, true, kProgram, kFixed},
        {"no UserData in the data root and no fixed folder",
         {v(kMain, L"InstallDir", kProgram), v(kMain, L"DataDir", kDataBare)},
         false, false, kProgram, kFixed},
        {"program folder missing on disk", {v(kMain, L"InstallDir", kMissing), v(kMain, L"DataDir", kData)},
         false, false, L"", kData},
        {"program folder without its launcher", {v(kMain, L"InstallDir", kNoLauncher), v(kMain, L"DataDir", kData)},
         false, false, kNoLauncher, kData},
        {"main key incomplete, the second complete: each value from the first key that has it",
         {v(kMain, L"InstallDir", kProgram), v(kChina, L"DataDir", kData)},
         false, true, kProgram, kData + L"UserData\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with no keys and no fixed folder, so nothing from the previous row
        // carries over.
        DeleteEmulatorKeys();
        RemoveTree(L"C:\\ProgramData\\BlueStacks");
        if (c.fixedFolder) MakeFolders(kFixed);
        for (const Value& value : c.values) SetValue(*value.key, value.name, value.data);

        InstallContext ctx;
        // Only Absent counts as not detected; Present and Outdated both count as found.
        EXPECT_EQ(DetectEmulator(ctx) != EmulatorFound::Absent, c.detected);
        EXPECT_EQ(ctx.PlayerFolder, c.playerFolder);
        EXPECT_EQ(ctx.PlayerDataFolder, c.dataFolder);
    }
}

// An older emulator is reported as such; the flow asks the user.
TEST_F(Detection, OlderVersionIsOutdated) {
    struct VersionCase {
        const wchar_t* version;  // nullptr: no value
        EmulatorFound found;
    };
    // The versions lie around 0.10.17.5713. One patch lower is Outdated, and so is the three-part
    // 0.10.17. A higher minor version is Present, and an empty or missing value is never reported
    // as outdated.
    const VersionCase cases[] = {
        {L"0.10.17.5713", EmulatorFound::Present}, {L"0.10.16.9999", EmulatorFound::Outdated},
        {L"0.11.0.0", EmulatorFound::Present},     {L"0.10.17", EmulatorFound::Outdated},
        {L"", EmulatorFound::Present},             {nullptr, EmulatorFound::Present},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.version ? c.version : L"(no value)");
        DeleteEmulatorKeys();
        SetValue(kMain, L"InstallDir", kProgram);
        SetValue(kMain, L"DataDir", kData);
        // nullptr writes no Version value at all; the empty string writes an empty one.
        if (c.version) SetValue(kMain, L"Version", c.version);

        InstallContext ctx;
        EXPECT_EQ(DetectEmulator(ctx), c.found);
        EXPECT_EQ(ctx.PlayerDataFolder, kData + L"UserData\\") << "written either way";
    }
}

// An emulator the setup unpacked is installed only while every file of its
// package is there, as its target folder's record lists them.
TEST_F(Detection, AFileOfThePackageMissingIsNoInstallation) {
    // A target folder of its own, laid out the way an unpacked package leaves it, with the program
    // folder at target\Engine.
    const std::wstring target = kRoot + L"target";
    const std::wstring program = target + L"\\Engine\\";
    const std::wstring files[] = {L"Engine\\HD-RunApp.exe", L"Engine\\HD-Quit.exe", L"Engine\\BlueStacks\\UserData\\Gadget\\apps.json"};
    auto lay = [&] {
        RemoveTree(target);
        MakeFolders(program + L"BlueStacks\\UserData\\Gadget");
        for (const std::wstring& f : files) WriteBytes(target + L"\\" + f, "x");
        // Writes the record, target\setup.files, which a later case cuts short. Its hash is 64 'a'
        // characters.
        ASSERT_TRUE(WriteUnpackedRecord(target, std::wstring(64, L'a')));
    };
    // Each change runs after a fresh lay(), so no case sees another case's edits.
    struct Case {
        const char* what;
        std::function<void()> change;
        EmulatorFound found;
    } const cases[] = {
        {"every file there", [] {}, EmulatorFound::Present},
        {"a file the emulator rewrites, emptied", [&] { WriteBytes(target + L"\\" + files[2], ""); },
         EmulatorFound::Present},
        {"HD-Quit.exe gone", [&] { DeleteFileW((target + L"\\" + files[1]).c_str()); }, EmulatorFound::Absent},
        {"the record cut short", [&] {
             // Halving the record's text makes detection report Absent even though every file is
             // on disk.
             const std::string text = ReadBytes(target + L"\\setup.files");
             WriteBytes(target + L"\\setup.files", text.substr(0, text.size() / 2));
         }, EmulatorFound::Absent},
        {"no record: only the launcher counts", [&] {
             // With no record only the launcher is checked, so also removing HD-Quit.exe still
             // gives Present.
             DeleteFileW((target + L"\\setup.files").c_str());
             DeleteFileW((target + L"\\" + files[1]).c_str());
         }, EmulatorFound::Present},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lay();
        c.change();
        DeleteEmulatorKeys();
        SetValue(kMain, L"InstallDir", program);
        // DataDir points inside the program folder, where lay() created the UserData tree.
        SetValue(kMain, L"DataDir", program + L"BlueStacks\\");
        InstallContext ctx;
        EXPECT_EQ(DetectEmulator(ctx), c.found);
    }
    // Removed here, although it lies under kRoot, so that the suite's later tests do not see it.
    RemoveTree(target);
}

}  // namespace
