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

// Every outcome, in one list (the enum and the names for the log come from it).
#define SETUP_OUTCOMES(X)                                                                      \
    /* The stage went as it should. */                                                         \
    X(Done)                                                                                    \
    /* A check found it missing: the .NET runtime, the emulator. */                            \
    X(Absent)                                                                                  \
    /* Questions for the user, asked by the flow. */                                           \
    X(Outdated)         /* the emulator is older than the setup accepts */                     \
    X(AlreadyInstalled) /* the game is in the emulator already */                              \
    /* A package failed a check and was deleted: fetched once more, then an ending. */         \
    X(PackageDamaged)                                                                          \
    /* Endings. */                                                                             \
    X(NoAppInfo)            /* the information request failed */                               \
    X(NoFileName)           /* a package URL names no file */                                  \
    X(DownloadNotStarted)   /* no download thread could be started */                          \
    X(EngineUnavailable)    /* the download engine could not be fetched, unpacked or loaded */ \
    X(DownloadFailed)       /* the engine gave up on the task */                               \
    X(DownloadStopped)      /* the engine stopped answering or made no progress */             \
    X(ToolNotObtained)      /* the packaging tool could not be fetched or unpacked */          \
    X(NetFxMissing)         /* the .NET runtime is still missing after its installer */        \
    X(NoDiskSpace)          /* no fixed drive with enough free space */                        \
    X(DiskFull)             /* the disk filled up while the emulator was unpacked */           \
    X(EmulatorNotInstalled) /* its installation failed, or it is not usable after it */        \
    X(ApkMissing)           /* no file where the game's package should be */                   \
    X(ApkUnreadable)        /* the game's package name or launch activity cannot be read */    \
    X(HandlerNotStarted)    /* the emulator's installer tool cannot be started */              \
    X(HandlerFailed)        /* it crashed or exited with a failure code, the game not listed */ \
    X(NotListed)            /* the emulator does not list the game in time */                  \
    X(LauncherNotStarted)   /* the finish button could not start the game */

enum class Outcome : uint8_t {
#define SETUP_OUTCOME_ENUM(name) name,
    SETUP_OUTCOMES(SETUP_OUTCOME_ENUM)
#undef SETUP_OUTCOME_ENUM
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
    static const wchar_t* const names[] = {
#define SETUP_OUTCOME_NAME(name) L## #name,
        SETUP_OUTCOMES(SETUP_OUTCOME_NAME)
#undef SETUP_OUTCOME_NAME
    };
    const int i = static_cast<int>(outcome);
    return i >= 0 && i < kOutcomeCount ? names[i] : L"?";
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
