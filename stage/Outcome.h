#pragma once
#include <cstdint>

// What a stage reports when its work has ended. The modules say what
// happened; the install flow alone decides what follows and how the run ends
// (flow/InstallFlow.cpp maps every outcome to exactly one ending).

// The packages a run fetches; each is checked before anything of it is used.
enum class Package : uint8_t { None, NetFx, Player, Apk, Engine, Tool, Icon };
constexpr int kPackageCount = 7;

// Which check a package failed: the hash the reply gave, or its content (the
// archive test, an APK's zip directory, an unpacked folder's records).
enum class Check : uint8_t { Hash, Content };

enum class Outcome : uint8_t {
    // The stage went as it should.
    Done,
    // A check found it missing: the .NET runtime, the emulator.
    Absent,
    // Questions for the user, asked by the flow.
    Outdated,          // the emulator is older than the setup accepts
    AlreadyInstalled,  // the game is in the emulator already
    // A package failed a check and was deleted: fetched once more, then an ending.
    PackageDamaged,
    // Endings.
    NoAppInfo,             // the information request failed
    NoFileName,            // a package URL names no file
    DownloadNotStarted,    // no download thread could be started
    EngineUnavailable,     // the download engine could not be fetched, unpacked or loaded
    DownloadFailed,        // the engine gave up on the task
    DownloadStopped,       // the engine stopped answering or made no progress
    ToolNotObtained,       // the packaging tool could not be fetched or unpacked
    NetFxMissing,          // the .NET runtime is still missing after its installer
    NoDiskSpace,           // no fixed drive with enough free space
    DiskFull,              // the disk filled up while the emulator was unpacked
    EmulatorNotInstalled,  // the emulator's installation failed, or it is not usable after it
    ApkMissing,            // no file where the game's package should be
    ApkUnreadable,         // the game's package name or launch activity cannot be read
    HandlerNotStarted,     // the emulator's installer tool cannot be started
    NotListed,             // the emulator does not list the game in time
    LauncherNotStarted,    // the finish button could not start the game
    Count
};
constexpr int kOutcomeCount = static_cast<int>(Outcome::Count);

struct StageReport {
    Outcome outcome = Outcome::Done;
    Package package = Package::None;  // PackageDamaged: which one
    Check check = Check::Hash;        // PackageDamaged: which check it failed

    static StageReport Of(Outcome outcome) { return {outcome, Package::None, Check::Hash}; }
    static StageReport Damaged(Package package, Check check) { return {Outcome::PackageDamaged, package, check}; }
};
