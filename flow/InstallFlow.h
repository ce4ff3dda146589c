#pragma once
#include "net/PackageCheck.h"
#include "stage/StageHost.h"

#include <string>

// The install flow: which stage follows which, what each adds to the bar,
// where each failure ends and what a package that fails its check costs. It
// runs on the window's thread; the stage value lives in the run's record
// (InstallContext::Stage), so the window's questions (downloading?
// installing?) are answered from it.

enum class FlowPackage { NetFx, Player, Apk };

// What the flow needs besides the window: the modules' workers and checks.
// The window implements it; tests give a fake.
class FlowSteps {
public:
    virtual ~FlowSteps() = default;
    virtual bool NetFxPresent() = 0;
    virtual void StartToolAcquisition() = 0;
    // StartDownload of the url into *localPath; the job's running bit is
    // InstallContext::DownloadRunning.
    virtual void StartDownload(const std::wstring& url, ProgressMessage done, std::wstring* localPath,
                               int weight) = 0;
    // The downloaded package (or the one found in TEMP) against the hash from
    // the reply; a damaged one has been deleted.
    virtual PackageCheck CheckDownloaded(FlowPackage package) = 0;
    // Unpacks and runs the .NET installer on a worker; with mayFetchAgain a
    // package that fails its check is deleted and handed back (NetFxDownloaded
    // again while the stage is StageNetFxInstall).
    virtual void StartNetFxInstall(bool mayFetchAgain) = 0;
    virtual bool DetectEmulator() = 0;
    // The emulator is there: an emulator package a stopped run left in TEMP goes.
    virtual void RemoveLeftoverPlayerPackage() = 0;
    virtual void CheckDiskSpace() = 0;  // writes InstallDrive
    virtual void StartEmulatorInstall() = 0;
    // Texts, then the installation of ApkPath; false when, with mayFetchAgain,
    // the APK failed its check and was deleted (nothing started).
    virtual bool StartApkInstall(bool mayFetchAgain) = 0;
    virtual void DeletePackage(const std::wstring& path) = 0;
    virtual void CreateShortcut() = 0;
    virtual void SelectPage(int page) = 0;
    virtual void Log(const wchar_t* category, const std::wstring& text) = 0;
};

// Pages of "tabswitch" the flow selects.
constexpr int kFlowPageFinish = 2;
constexpr int kFlowPageFailure = 3;

// Shares of the bar (0 to 100; a run that installs .NET ends at 110).
constexpr int kNetFxWeight = 10;   // present, or its package downloaded (its install adds 10 more)
constexpr int kPlayerWeight = 60;  // present, or its package downloaded
constexpr int kApkWeight = 30;

// Every download stage: its package, completion message and share.
struct DownloadRule {
    InstallStage stage;
    FlowPackage package;
    ProgressMessage done;
    int weight;
};
const DownloadRule& DownloadRuleFor(FlowPackage package);

// The endings the flow itself shows; the workers' own failures go through
// StageHost::ShowInstallFailure with their captions.
enum class FlowEnding {
    NoAppInfo,      // the information request failed
    NoDiskSpace,    // no fixed drive with enough space
    DiskFull,       // the disk filled up while the emulator was unpacked
    PlayerUnusable, // the emulator is not usable after its installation
    Damaged,        // a package failed its hash a second time
};
struct EndingRule {
    FlowEnding ending;
    const wchar_t* text;
    const wchar_t* caption;
    bool logsFailedStage;  // the log's "StageFailed" line
};
const EndingRule& EndingRuleFor(FlowEnding ending);

// A package that failed its check: fetched once more in the run, then the
// stage's own failure.
enum class Recovery { FetchAgain, End };

const wchar_t* InstallStageName(InstallStage stage);

class InstallFlow {
public:
    InstallFlow(StageHost& host, FlowSteps& steps) : host_(host), steps_(steps) {}

    // The install button.
    void Start();
    // One per ProgressMessage: the stage that has ended decides what follows.
    void Handle(ProgressMessage done);
    // A worker's failure box was shown: no stage follows.
    void Failed();

    InstallStage Stage() const;
    // What a package that failed its check costs; records the refetch.
    Recovery PackageFailedCheck(FlowPackage package);

private:
    void Enter(InstallStage stage);
    void Download(FlowPackage package);
    void FetchAgain(FlowPackage package, const wchar_t* category, const wchar_t* what);
    void End(FlowEnding ending);
    bool Usable(FlowPackage package);

    void RuntimeReady();
    void NetFxDownloaded();
    void PlayerDownloaded();
    void PlayerInstalled();
    void ApkDownloaded();
    void ApkInstalled();

    StageHost& host_;
    FlowSteps& steps_;
    bool fetchedAgain_[3] = {false, false, false};
};
