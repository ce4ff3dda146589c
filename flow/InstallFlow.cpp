#include "flow/InstallFlow.h"

namespace {

constexpr unsigned kWarningBox = 0x30;  // MB_ICONWARNING with OK

const DownloadRule kDownloads[] = {
    {InstallStage::StageNetFxDownload, FlowPackage::NetFx, ProgressMessage::NetFxDownloaded, kNetFxWeight},
    {InstallStage::StagePlayerDownload, FlowPackage::Player, ProgressMessage::PlayerDownloaded, kPlayerWeight},
    {InstallStage::StageApkDownload, FlowPackage::Apk, ProgressMessage::ApkDownloaded, kApkWeight},
};

const EndingRule kEndings[] = {
    {FlowEnding::NoAppInfo, L"安装失败,无网络响应或者错误的应用ID!", L"警告", false},
    {FlowEnding::NoDiskSpace, L"安装失败,磁盘空间不足，请清理磁盘!", L"警告", false},
    {FlowEnding::DiskFull, L"安装失败,磁盘空间不足，请清理磁盘!", L"警告", true},
    {FlowEnding::PlayerUnusable, L"安装失败,请重新安装!", L"引擎安装失败", true},
    {FlowEnding::Damaged, kDamagedFileText, L"警告", true},
};

int Index(FlowPackage package) { return static_cast<int>(package); }

}  // namespace

const DownloadRule& DownloadRuleFor(FlowPackage package) { return kDownloads[Index(package)]; }

const EndingRule& EndingRuleFor(FlowEnding ending) { return kEndings[static_cast<int>(ending)]; }

const wchar_t* InstallStageName(InstallStage stage) {
    switch (stage) {
    case InstallStage::StageIdle: return L"StageIdle";
    case InstallStage::StageStart: return L"StageStart";
    case InstallStage::StageNetFxDownload: return L"StageNetFxDownload";
    case InstallStage::StageNetFxInstall: return L"StageNetFxInstall";
    case InstallStage::StageToolAcquire: return L"StageToolAcquire";
    case InstallStage::StagePlayerCheck: return L"StagePlayerCheck";
    case InstallStage::StagePlayerDownload: return L"StagePlayerDownload";
    case InstallStage::StagePlayerInstall: return L"StagePlayerInstall";
    case InstallStage::StageApkDownload: return L"StageApkDownload";
    case InstallStage::StageApkInstall: return L"StageApkInstall";
    case InstallStage::StageFinished: return L"StageFinished";
    case InstallStage::StageFailed: return L"StageFailed";
    }
    return L"?";
}

InstallStage InstallFlow::Stage() const { return host_.Context().Stage; }

void InstallFlow::Enter(InstallStage stage) {
    host_.Context().Stage = stage;
    steps_.Log(L"stage", InstallStageName(stage));
}

Recovery InstallFlow::PackageFailedCheck(FlowPackage package) {
    bool& again = fetchedAgain_[Index(package)];
    if (again) return Recovery::End;
    again = true;
    return Recovery::FetchAgain;
}

// The caller has set the download's stage already: a file that is there has
// its completion (the next stage) handled inside StartDownload.
void InstallFlow::Download(FlowPackage package) {
    InstallContext& ctx = host_.Context();
    const DownloadRule& rule = DownloadRuleFor(package);
    const std::wstring& url = package == FlowPackage::NetFx ? ctx.NetFxUrl
                            : package == FlowPackage::Player ? ctx.PlayerUrl : ctx.ApkUrl;
    std::wstring* path = package == FlowPackage::NetFx ? &ctx.NetFxPackagePath
                       : package == FlowPackage::Player ? &ctx.PlayerPackagePath : &ctx.ApkPath;
    steps_.StartDownload(url, rule.done, path, rule.weight);
}

// The failed package's share comes off the bar; its download runs again.
void InstallFlow::FetchAgain(FlowPackage package, const wchar_t* category, const wchar_t* what) {
    InstallContext& ctx = host_.Context();
    const DownloadRule& rule = DownloadRuleFor(package);
    ctx.Progress -= rule.weight;
    host_.SetProgress(ctx.Progress);
    if (category) steps_.Log(category, what);
    ctx.Stage = rule.stage;
    Download(package);
}

void InstallFlow::End(FlowEnding ending) {
    const EndingRule& rule = EndingRuleFor(ending);
    // These boxes come with the failure page and the log's StageFailed line.
    if (ending == FlowEnding::PlayerUnusable || ending == FlowEnding::Damaged) {
        Failed();
        if (ending == FlowEnding::PlayerUnusable)
            host_.ShowInstallFailure(rule.caption);
        else
            host_.ShowFailureBox(rule.text, rule.caption);
        return;
    }
    if (rule.logsFailedStage)
        Enter(InstallStage::StageFailed);
    else
        host_.Context().Stage = InstallStage::StageFailed;
    host_.ShowBox(rule.text, rule.caption, kWarningBox);
    steps_.SelectPage(kFlowPageFailure);
}

void InstallFlow::Failed() { host_.Context().Stage = InstallStage::StageFailed; }

// A downloaded package is used only when it matches the reply's hash (or the
// reply gave none). False when it did not: fetched again, or the run ended.
bool InstallFlow::Usable(FlowPackage package) {
    const PackageCheck check = steps_.CheckDownloaded(package);
    if (package == FlowPackage::Player) host_.Context().PlayerPackageVerified = check == PackageCheck::Matches;
    if (check != PackageCheck::Damaged) return true;
    if (PackageFailedCheck(package) == Recovery::End)
        End(FlowEnding::Damaged);
    else
        FetchAgain(package, nullptr, nullptr);  // the check has logged why
    return false;
}

void InstallFlow::Start() {
    Enter(InstallStage::StageStart);
    InstallContext& ctx = host_.Context();
    if (ctx.ApkUrl.empty()) return End(FlowEnding::NoAppInfo);
    ctx.Progress = 0;
    host_.SetStatus(L"开始检测运行环境,请稍后...");
    host_.HideHint();
    host_.HideSpeed();
    if (steps_.NetFxPresent()) {
        Enter(InstallStage::StageToolAcquire);
        ctx.Progress += kNetFxWeight;
        host_.SetProgress(ctx.Progress);
        steps_.StartToolAcquisition();
    } else {
        Enter(InstallStage::StageNetFxDownload);
        host_.SetHint(L"友情提示:电脑版引擎运行需要.NET环境，正在下载该环境...", kHintInfoColor);
        Download(FlowPackage::NetFx);
    }
}

void InstallFlow::Handle(ProgressMessage done) {
    // After the failure page no stage runs, whatever a worker still reports.
    if (Stage() == InstallStage::StageFailed) {
        steps_.Log(L"stage", L"ignored after the failure");
        return;
    }
    switch (done) {
    case ProgressMessage::RuntimeReady: return RuntimeReady();
    case ProgressMessage::NetFxDownloaded: return NetFxDownloaded();
    case ProgressMessage::PlayerDownloaded: return PlayerDownloaded();
    case ProgressMessage::PlayerInstalled: return PlayerInstalled();
    case ProgressMessage::ApkDownloaded: return ApkDownloaded();
    case ProgressMessage::ApkInstalled: return ApkInstalled();
    }
}

void InstallFlow::RuntimeReady() {
    Enter(InstallStage::StagePlayerCheck);
    InstallContext& ctx = host_.Context();
    host_.SetStatus(L"开始检测模拟器环境,请稍后...");
    if (steps_.DetectEmulator()) {
        steps_.RemoveLeftoverPlayerPackage();
        ctx.Progress += kPlayerWeight;
        host_.SetProgress(ctx.Progress);
        Enter(InstallStage::StageApkDownload);
        host_.SetStatus(L"开始下载apk,请稍后...");
        host_.SetHint(L"友情提示:正在下载《" + ctx.ShortName + L"》游戏文件,请耐心等待...", kHintInfoColor);
        Download(FlowPackage::Apk);
    } else {
        Enter(InstallStage::StagePlayerDownload);
        host_.SetHint(L"友情提示:正在下载电脑版必须的模拟器，请耐心等待...", kHintInfoColor);
        Download(FlowPackage::Player);
    }
}

void InstallFlow::NetFxDownloaded() {
    if (Stage() == InstallStage::StageNetFxInstall) {
        // The worker found the package damaged and deleted it (it may do so
        // only while a second fetch is allowed).
        PackageFailedCheck(FlowPackage::NetFx);
        return FetchAgain(FlowPackage::NetFx, L"netfx", L"fetching the .NET package again");
    }
    host_.Context().DownloadRunning = 0;
    if (!Usable(FlowPackage::NetFx)) return;
    Enter(InstallStage::StageNetFxInstall);
    steps_.StartNetFxInstall(!fetchedAgain_[Index(FlowPackage::NetFx)]);
}

void InstallFlow::PlayerDownloaded() {
    InstallContext& ctx = host_.Context();
    ctx.DownloadRunning = 0;
    if (!Usable(FlowPackage::Player)) return;
    steps_.CheckDiskSpace();
    if (ctx.InstallDrive.empty()) return End(FlowEnding::NoDiskSpace);
    Enter(InstallStage::StagePlayerInstall);
    steps_.StartEmulatorInstall();
}

void InstallFlow::PlayerInstalled() {
    InstallContext& ctx = host_.Context();
    switch (ctx.PlayerInstallEnd) {
    case PlayerInstallResult::DiskFull: return End(FlowEnding::DiskFull);
    case PlayerInstallResult::Failed: return End(FlowEnding::PlayerUnusable);
    case PlayerInstallResult::PackageDamaged:
        // The package may have been cut short or left by an older run.
        if (PackageFailedCheck(FlowPackage::Player) == Recovery::End) return End(FlowEnding::PlayerUnusable);
        return FetchAgain(FlowPackage::Player, L"emulator", L"fetching the emulator package again");
    case PlayerInstallResult::Registered: break;
    }
    if (!steps_.DetectEmulator()) return End(FlowEnding::PlayerUnusable);
    Enter(InstallStage::StageApkDownload);
    host_.SetHint(L"友情提示:正在下载《" + ctx.ShortName + L"》游戏文件,请耐心等待", kHintInfoColor);
    Download(FlowPackage::Apk);
    steps_.DeletePackage(ctx.PlayerPackagePath);
}

void InstallFlow::ApkDownloaded() {
    host_.Context().DownloadRunning = 0;
    if (!Usable(FlowPackage::Apk)) return;
    Enter(InstallStage::StageApkInstall);
    if (steps_.StartApkInstall(!fetchedAgain_[Index(FlowPackage::Apk)])) return;
    PackageFailedCheck(FlowPackage::Apk);
    FetchAgain(FlowPackage::Apk, nullptr, nullptr);  // the APK's check has said why
}

void InstallFlow::ApkInstalled() {
    Enter(InstallStage::StageFinished);
    steps_.CreateShortcut();  // a missing shortcut does not spoil the finish
    steps_.SelectPage(kFlowPageFinish);
}
