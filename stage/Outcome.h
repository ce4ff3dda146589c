#pragma once
#include <cstdint>
#include <string>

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

// For the log.
inline const wchar_t* OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done: return L"Done";
    case Outcome::Absent: return L"Absent";
    case Outcome::Outdated: return L"Outdated";
    case Outcome::AlreadyInstalled: return L"AlreadyInstalled";
    case Outcome::PackageDamaged: return L"PackageDamaged";
    case Outcome::NoAppInfo: return L"NoAppInfo";
    case Outcome::NoFileName: return L"NoFileName";
    case Outcome::DownloadNotStarted: return L"DownloadNotStarted";
    case Outcome::EngineUnavailable: return L"EngineUnavailable";
    case Outcome::DownloadFailed: return L"DownloadFailed";
    case Outcome::DownloadStopped: return L"DownloadStopped";
    case Outcome::ToolNotObtained: return L"ToolNotObtained";
    case Outcome::NetFxMissing: return L"NetFxMissing";
    case Outcome::NoDiskSpace: return L"NoDiskSpace";
    case Outcome::DiskFull: return L"DiskFull";
    case Outcome::EmulatorNotInstalled: return L"EmulatorNotInstalled";
    case Outcome::ApkMissing: return L"ApkMissing";
    case Outcome::ApkUnreadable: return L"ApkUnreadable";
    case Outcome::HandlerNotStarted: return L"HandlerNotStarted";
    case Outcome::NotListed: return L"NotListed";
    case Outcome::LauncherNotStarted: return L"LauncherNotStarted";
    case Outcome::Count: break;
    }
    return L"?";
}

inline const wchar_t* PackageName(Package package) {
    static const wchar_t* const names[] = {L"None", L"NetFx", L"Player", L"Apk", L"Engine", L"Tool", L"Icon"};
    return names[static_cast<int>(package)];
}

// "Done", "PackageDamaged(Apk,Hash)", ...
inline std::wstring ReportText(const StageReport& report) {
    std::wstring text = OutcomeName(report.outcome);
    if (report.outcome != Outcome::PackageDamaged) return text;
    return text + L"(" + PackageName(report.package) + L"," + (report.check == Check::Hash ? L"Hash" : L"Content") +
           L")";
}
