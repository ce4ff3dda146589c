/*
 * Drives an installation run through its stages from two constexpr tables: kStages gives each
 * stage's completion message, package, bar share and successors, and kOutcomes says what each
 * reported outcome leads to and how an ending is shown. Start and Enter run a stage's steps; a
 * check's immediate report, or a completion message passed to Handle, goes to Follow. Follow then
 * credits the share and enters the next stage, asks the user, fetches a package once more through
 * SecondFetch, or ends the run. The current stage lives in the host's InstallContext, and
 * credited_ remembers each stage's share so a second fetch can take it off the bar. End and Finish
 * only change a result that is still open.
 */
#include "flow/InstallFlow.h"

#include <algorithm>
#include <array>

namespace {

// MB_* values, without the system's headers.
constexpr unsigned kBoxOk = 0x0;
constexpr unsigned kBoxWarning = 0x30;       // MB_ICONWARNING
// 0x1000 (system modal) + 0x30 (warning icon) + 0x4 (Yes/No buttons) = 0x1034; only the two
// question rows use it, and Ask compares the answer with kAnswerYes.
constexpr unsigned kBoxQuestion = 0x1034;    // MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL
constexpr int kAnswerYes = 6;                // IDYES

// Box text shared by many endings; their captions in kOutcomes tell them apart.
constexpr wchar_t kReinstallText[] = L"安装失败,请重新安装!";
// The text of PackageDamaged, the ending a package reaches when it fails its hash a second time
// (SecondFailureEnding).
constexpr wchar_t kDamagedFileText[] = L"安装失败,下载的文件已损坏,请重新安装!";
// Shared by NoDiskSpace and DiskFull.
constexpr wchar_t kDiskText[] = L"安装失败,磁盘空间不足，请清理磁盘!";
// Not a box text: the status line that DownloadFailed and DownloadStopped leave on the page, with
// speed and hint hidden by End.
constexpr wchar_t kDownloadStoppedText[] = L"下载失败,请检查网络后重新安装";

using S = InstallStage;
using M = ProgressMessage;

// Every stage: how its work ends, what it fetches, what it adds to the bar
// and what follows. A check answers at once (no message).
constexpr StageRow kStages[] = {
    // stage                 name                   ends with             package          share          next                   absent
    // The machine-wide lock on what all games share (.NET, the tool, the engine,
    // the emulator, and the emulator's installer tool), held to the run's end.
    {S::StageStart,          L"StageStart",          M::StageDone,        Package::None,   0,             S::StageNetFxCheck,    S::StageFailed},
    {S::StageNetFxCheck,     L"StageNetFxCheck",     M::None,             Package::None,   kNetFxWeight,  S::StageToolAcquire,   S::StageNetFxDownload},
    {S::StageNetFxDownload,  L"StageNetFxDownload",  M::NetFxDownloaded,  Package::NetFx,  kNetFxWeight,  S::StageNetFxInstall,   S::StageFailed},
    // The runtime confirmed after its installer adds 10 more.
    {S::StageNetFxInstall,   L"StageNetFxInstall",   M::RuntimeReady,     Package::None,   10,            S::StageToolAcquire,   S::StageFailed},
    {S::StageToolAcquire,    L"StageToolAcquire",    M::RuntimeReady,     Package::Tool,   0,             S::StagePlayerCheck,   S::StageFailed},
    {S::StagePlayerCheck,    L"StagePlayerCheck",    M::None,             Package::None,   kPlayerWeight, S::StageApkDownload,   S::StagePlayerDownload},
    {S::StagePlayerDownload, L"StagePlayerDownload", M::PlayerDownloaded, Package::Player, kPlayerWeight, S::StageDiskCheck,     S::StageFailed},
    {S::StageDiskCheck,      L"StageDiskCheck",      M::None,             Package::None,   0,             S::StagePlayerInstall, S::StageFailed},
    {S::StagePlayerInstall,  L"StagePlayerInstall",  M::PlayerInstalled,  Package::None,   0,             S::StageApkDownload,   S::StageFailed},
    {S::StageApkDownload,    L"StageApkDownload",    M::ApkDownloaded,    Package::Apk,    kApkWeight,    S::StageApkInstall,    S::StageFailed},
    {S::StageApkInstall,     L"StageApkInstall",     M::ApkInstalled,     Package::None,   0,             S::StageFinished,      S::StageFailed},
    // The shortcut; then the finish page.
    {S::StageFinished,       L"StageFinished",       M::None,             Package::None,   0,             S::StageFinished,      S::StageFailed},
};
// Stages missing from kStages fall back here through StageRowFor: done None makes Handle drop
// every message and Share do nothing, and both successors lead back to the same stage.
constexpr StageRow kIdleRow = {S::StageIdle, L"StageIdle", M::None, Package::None, 0, S::StageIdle, S::StageIdle};
// StageFailed is not in kStages either; once the stage is StageFailed, Handle returns before
// reading any row.
constexpr StageRow kFailedRow = {S::StageFailed, L"StageFailed", M::None, Package::None, 0, S::StageFailed, S::StageFailed};

// What follows an outcome.
enum class Follows { Next, Absent, Question, FetchAgain, Ending };

// The flow's full rule for an outcome; AsEnding copies everything but follows into the public
// EndingRow.
struct OutcomeRow {
    Outcome outcome;
    // Next and Absent rows leave the box and ending columns empty; only the other kinds read them.
    Follows follows;
    // Questions and endings: the box (no box without text).
    const wchar_t* text;
    const wchar_t* caption;
    // The MB_* style, passed unchanged to FlowWindow::ShowBox.
    unsigned style;
    // Endings.
    EndingPage page;
    // Null leaves the status line, speed and hint as they are; otherwise End replaces the status
    // and hides both.
    const wchar_t* status;
    // Failed moves the run to StageFailed and decides the result; Open leaves both untouched, as
    // for LauncherNotStarted.
    RunState result;
};

using O = Outcome;
using F = Follows;
using P = EndingPage;
using R = RunState;

// Every outcome, exactly once (checked below): what follows it, and for an
// ending, how the user is told and what the run's result becomes.
constexpr OutcomeRow kOutcomes[] = {
    // outcome               follows        box text                                caption            style          page       status                 result
    {O::Done,                F::Next,       nullptr,                                nullptr,           0,             P::Stays,  nullptr,               R::Open},
    {O::Absent,              F::Absent,     nullptr,                                nullptr,           0,             P::Stays,  nullptr,               R::Open},
    // Yes: the new emulator is downloaded; No: the old one is used.
    {O::Outdated,            F::Question,   L"你的安卓模拟器版本较低，是否选择升级?", L"系统",           kBoxQuestion,  P::Stays,  nullptr,               R::Open},
    // Yes: the game is installed again; No: the one the emulator has is kept. %s: the game's short name.
    {O::AlreadyInstalled,    F::Question,   L"《%s》已经安装,或者未被成功移除,是否重复安装?", L"系统",   kBoxQuestion,  P::Stays,  nullptr,               R::Open},
    // Fetched once more; failing again, its hash: this box (content: SecondFailureEnding).
    {O::PackageDamaged,      F::FetchAgain, kDamagedFileText,                       L"警告",           kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::NoAppInfo,           F::Ending,     L"安装失败,无网络响应或者错误的应用ID!",  L"警告",           kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::NoFileName,          F::Ending,     kReinstallText,                         L"警告",           kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::DownloadNotStarted,  F::Ending,     kReinstallText,                         L"警告",           kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::EngineUnavailable,   F::Ending,     kReinstallText,                         L"警告",           kBoxWarning,   P::Failure, nullptr,               R::Failed},
    // The run stays on its page, saying so instead of a frozen bar.
    {O::DownloadFailed,      F::Ending,     L"下载失败",                            L"提示",           kBoxOk,        P::Stays,  kDownloadStoppedText,  R::Failed},
    {O::DownloadStopped,     F::Ending,     nullptr,                                nullptr,           0,             P::Stays,  kDownloadStoppedText,  R::Failed},
    {O::ToolNotObtained,     F::Ending,     kReinstallText,                         L"aapt.rar下载失败", kBoxWarning, P::Failure, nullptr,               R::Failed},
    {O::NetFxMissing,        F::Ending,     kReinstallText,                         L"用户取消",       kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::NoDiskSpace,         F::Ending,     kDiskText,                              L"警告",           kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::DiskFull,            F::Ending,     kDiskText,                              L"警告",           kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::EmulatorNotInstalled, F::Ending,    kReinstallText,                         L"引擎安装失败",   kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::ApkMissing,          F::Ending,     kReinstallText,                         L"APK丢失",        kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::ApkUnreadable,       F::Ending,     kReinstallText,                         L"解析失败",       kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::HandlerNotStarted,   F::Ending,     kReinstallText,                         L"ApkHandler",     kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::HandlerFailed,       F::Ending,     kReinstallText,                         L"ApkHandler",     kBoxWarning,   P::Failure, nullptr,               R::Failed},
    {O::NotListed,           F::Ending,     kReinstallText,                         L"超时",           kBoxWarning,   P::Failure, nullptr,               R::Failed},
    // The game is installed; only its start failed: the finish page stays, and so does the result.
    {O::LauncherNotStarted,  F::Ending,     L"游戏启动失败,未能运行模拟器的启动程序,请检查模拟器是否完整!", L"提示", kBoxWarning, P::Stays, nullptr, R::Open},
};

// Counts the rows for each outcome value from 0 to kOutcomeCount-1, then compares the table's
// length with the count, so a missing, doubled or out-of-range outcome fails the build;
// EndingRowFor's array indexing depends on this.
constexpr bool EveryOutcomeOnce() {
    for (int o = 0; o < kOutcomeCount; ++o) {
        int rows = 0;
        for (const OutcomeRow& row : kOutcomes) rows += static_cast<int>(row.outcome) == o ? 1 : 0;
        if (rows != 1) return false;
    }
    // Every value found exactly once and a length equal to the count together mean no row holds a
    // value outside the range.
    return sizeof(kOutcomes) / sizeof(kOutcomes[0]) == static_cast<size_t>(kOutcomeCount);
}
static_assert(EveryOutcomeOnce(), "every outcome has exactly one row");

// Checks each stage value from StageStart up to, but not including, StageFailed; StageIdle and
// StageFailed are left to kIdleRow and kFailedRow.
constexpr bool EveryStageOnce() {
    for (int s = static_cast<int>(S::StageStart); s < static_cast<int>(S::StageFailed); ++s) {
        int rows = 0;
        for (const StageRow& row : kStages) rows += static_cast<int>(row.stage) == s ? 1 : 0;
        if (rows != 1) return false;
    }
    return true;
}
static_assert(EveryStageOnce(), "every stage has exactly one row");

// A linear search; the static_assert above ensures it finds a row.
const OutcomeRow& OutcomeRowFor(Outcome outcome) {
    for (const OutcomeRow& row : kOutcomes)
        if (row.outcome == outcome) return row;
    return kOutcomes[0];  // unreachable: the table has every outcome
}

// An ending's row without the flow's own columns.
EndingRow AsEnding(const OutcomeRow& row) {
    // The name comes from OutcomeName, not from the table.
    return {row.outcome, OutcomeName(row.outcome), row.text, row.caption, row.style, row.page, row.status, row.result};
}

// Only the first "%s" is replaced; a text without one comes back unchanged. Example: "a %s b" with
// name "Go" gives "a Go b".
std::wstring WithName(const wchar_t* text, const std::wstring& name) {
    std::wstring out = text;
    const size_t at = out.find(L"%s");
    if (at != std::wstring::npos) out.replace(at, 2, name);
    return out;
}

// The stage that fetches a package anew.
InstallStage FetchingStage(Package package, InstallStage current) {
    if (package == Package::Engine) return current;  // the engine comes with the stage's download
    // The first row that lists the package wins: Player gives StagePlayerDownload, Apk
    // StageApkDownload, NetFx StageNetFxDownload, Tool StageToolAcquire.
    for (const StageRow& row : kStages)
        if (row.package == package) return row.stage;
    // A package that no row lists, such as Icon, keeps the current stage, so that stage runs
    // again.
    return current;
}

}  // namespace

// A linear search; a stage missing from kStages gets kFailedRow when it is StageFailed and
// kIdleRow otherwise.
const StageRow& StageRowFor(InstallStage stage) {
    for (const StageRow& row : kStages)
        if (row.stage == stage) return row;
    return stage == S::StageFailed ? kFailedRow : kIdleRow;
}

const wchar_t* InstallStageName(InstallStage stage) { return StageRowFor(stage).name; }

// Built once, on the first call, by placing each outcome's row at its integer value; the
// static_assert keeps every slot filled, and later calls return references into the same static
// array.
const EndingRow& EndingRowFor(Outcome outcome) {
    static const std::array<EndingRow, kOutcomeCount> rows = [] {
        std::array<EndingRow, kOutcomeCount> made{};
        for (const OutcomeRow& row : kOutcomes) made[static_cast<int>(row.outcome)] = AsEnding(row);
        return made;
    }();
    return rows[static_cast<int>(outcome)];
}

// A Hash failure always gives PackageDamaged; other checks map the package to its own ending, and
// NetFx, Icon and None fall back to PackageDamaged. Example: Apk failing a non-hash check twice
// gives ApkUnreadable.
Outcome SecondFailureEnding(Package package, Check check) {
    if (check == Check::Hash) return Outcome::PackageDamaged;
    switch (package) {
    case Package::Player: return Outcome::EmulatorNotInstalled;
    case Package::Apk: return Outcome::ApkUnreadable;
    case Package::Tool: return Outcome::ToolNotObtained;
    case Package::Engine: return Outcome::EngineUnavailable;
    // A damaged .NET package is no cancelled installer.
    case Package::NetFx:
    case Package::Icon:
    case Package::None: break;
    }
    return Outcome::PackageDamaged;
}

// Read from the host's context on each call, so the window and the flow see the same stage.
InstallStage InstallFlow::Stage() const { return host_.Context().Stage; }

// Skips the window call when the value is unchanged; bar_ starts at 0, so a first SetBar(0) does
// nothing.
void InstallFlow::SetBar(int value) {
    if (value == bar_) return;
    bar_ = value;
    window_.SetBar(value);
}

// Adds the share to Progress and books it under the stage that is current; Follow calls it before
// Enter, so the share lands on the stage that reported Done. Example: StagePlayerDownload
// reporting Done at 10 makes Progress 70 and credited_[StagePlayerDownload] 60.
void InstallFlow::Credit(int share) {
    if (share == 0) return;
    InstallContext& ctx = host_.Context();
    ctx.Progress += share;
    credited_[static_cast<int>(Stage())] += share;
    SetBar(ctx.Progress);
}

void InstallFlow::Enter(InstallStage stage) {
    // Read before the stage changes, because ShowEntryTexts uses it to pick the StageApkDownload
    // hint.
    previous_ = Stage();
    host_.Context().Stage = stage;
    window_.Log(L"stage", InstallStageName(stage));
    ShowEntryTexts(stage, previous_);
    // A check's immediate report is followed at once, so a chain of checks runs nested inside this
    // call; a worker's report arrives later through Handle.
    if (std::optional<StageReport> report = steps_.Run(stage)) Follow(*report);
}

// The texts each stage shows as it begins, in the order the window shows them.
void InstallFlow::ShowEntryTexts(InstallStage stage, InstallStage from) {
    const std::wstring& name = host_.Context().ShortName;
    switch (stage) {
    case S::StageStart:
        host_.SetStatus(L"开始检测运行环境,请稍后...");
        host_.HideHint();
        host_.HideSpeed();
        return;
    case S::StageNetFxDownload:
        return host_.SetHint(L"友情提示:电脑版引擎运行需要.NET环境，正在下载该环境...", kHintInfoColor);
    case S::StageNetFxInstall:
        return host_.SetHint(L"重要提示:电脑版版引擎运行需要.NET环境，请正确安装该环境...", kHintWarningColor);
    case S::StagePlayerCheck:
        return host_.SetStatus(L"开始检测模拟器环境,请稍后...");
    case S::StagePlayerDownload:
        return host_.SetHint(L"友情提示:正在下载电脑版必须的模拟器，请耐心等待...", kHintInfoColor);
    case S::StagePlayerInstall:
        host_.SetStatus(L"开始安装模拟器,请稍后...");
        return host_.SetHint(L"重要提示:引擎安装过程中如果杀毒软件误报，请选择允许", kHintWarningColor);
    case S::StageApkDownload:
        // Right after the emulator's installation the hint has no trailing dots.
        if (from == S::StagePlayerInstall)
            return host_.SetHint(L"友情提示:正在下载《" + name + L"》游戏文件,请耐心等待", kHintInfoColor);
        host_.SetStatus(L"开始下载apk,请稍后...");
        return host_.SetHint(L"友情提示:正在下载《" + name + L"》游戏文件,请耐心等待...", kHintInfoColor);
    case S::StageApkInstall:
        host_.SetStatus(L"正在安装apk，请稍等...");
        return host_.SetHint(L"友情提示:apk安装过程中，会预加载模拟器系统，请不要关闭下载器...", kHintInfoColor);
    case S::StageIdle:
    case S::StageNetFxCheck:
    case S::StageToolAcquire:
    case S::StageDiskCheck:
    case S::StageFinished:
    case S::StageFailed: return;
    }
}

void InstallFlow::Start() {
    InstallContext& ctx = host_.Context();
    ctx.Stage = S::StageStart;
    window_.Log(L"stage", InstallStageName(S::StageStart));
    // With no ApkUrl the run ends with NoAppInfo before the bar is reset or any step runs;
    // previous_ is not touched here.
    if (ctx.ApkUrl.empty()) return End(Outcome::NoAppInfo);
    ctx.Progress = 0;
    ShowEntryTexts(S::StageStart, S::StageIdle);
    if (std::optional<StageReport> report = steps_.Run(S::StageStart)) Follow(*report);
}

void InstallFlow::Handle(ProgressMessage done) {
    InstallContext& ctx = host_.Context();
    // After the failure no stage runs, whatever a worker still reports.
    if (Stage() == S::StageFailed) {
        window_.Log(L"stage", L"ignored after the failure");
        return;
    }
    // Nor once the user has left: the window is closing.
    if (left_) {
        window_.Log(L"stage", L"ignored after leaving");
        return;
    }
    const StageRow& row = StageRowFor(Stage());
    // A message counts only when it is the current stage's own. A late or repeated one, such as
    // RuntimeReady (which ends both StageNetFxInstall and StageToolAcquire) arriving in another
    // stage, is logged and dropped.
    if (row.done != done || done == M::None) {
        window_.Log(L"stage", L"ignored message " + std::to_wstring(static_cast<unsigned>(done)) + L" in " +
                                  row.name);
        return;
    }
    ctx.DownloadRunning = 0;
    // The report is copied and the record cleared before Follow, which may start the next stage's
    // worker writing into the same record.
    const StageReport report = ctx.Report;
    ctx.Report = StageReport{};
    Follow(report);
}

// Moves the bar inside the current stage's share without booking it; Credit adds the full share
// only on Done. Example: StageApkDownload at Progress 70 with 50 of 200 done: 0.25 × 30 = 7.5,
// truncated to 7, bar 77.
void InstallFlow::Share(uint64_t done, uint64_t total) {
    const StageRow& row = StageRowFor(Stage());
    // Checks, stages with no share and an unknown total leave the bar as it is; the total test
    // also keeps the division below from dividing by zero.
    if (row.done == M::None || row.share == 0 || total == 0) return;
    // More than the total must not push the bar into the next stage's share.
    const double fraction = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    SetBar(host_.Context().Progress + static_cast<int>(fraction * row.share));
}

void InstallFlow::Follow(const StageReport& report) {
    const OutcomeRow& rule = OutcomeRowFor(report.outcome);
    const StageRow& row = StageRowFor(Stage());
    if (report.outcome != Outcome::Done) window_.Log(L"outcome", std::wstring(row.name) + L": " + ReportText(report));
    switch (rule.follows) {
    case Follows::Next:
        Credit(row.share);
        // StageFinished's Done finishes the run instead of entering its next, which points back to
        // itself.
        if (row.stage == S::StageFinished) return Finish();
        return Enter(row.next);
    case Follows::Absent: return Enter(row.absent);
    case Follows::Question: return Ask(report.outcome);
    case Follows::FetchAgain:
        // A package's first failure enters its fetching stage again; the second ends the run with
        // SecondFailureEnding.
        if (fetches_.Allow(report.package)) return FetchAgain(report.package);
        return End(SecondFailureEnding(report.package, report.check));
    case Follows::Ending: return End(report.outcome);
    }
}

void InstallFlow::Ask(Outcome question) {
    InstallContext& ctx = host_.Context();
    const OutcomeRow& rule = OutcomeRowFor(question);
    // The %s takes the game's short name; any answer other than IDYES, such as closing the box,
    // counts as No.
    const bool yes = window_.ShowBox(WithName(rule.text, ctx.ShortName), rule.caption, rule.style) == kAnswerYes;
    if (question == Outcome::Outdated) {
        window_.Log(L"emulator", yes ? L"older than required; the user chose to upgrade"
                                     : L"older than required; the user keeps it");
        // Yes reports Absent, so the current stage's absent successor runs as if the emulator were
        // missing; No reports Done, crediting the stage and moving to its next.
        return Follow(StageReport::Of(yes ? Outcome::Absent : Outcome::Done));
    }
    window_.Log(L"apk", yes ? L"already installed: install again" : L"already installed: kept");
    // No keeps the installed game: the status is set, then the stage counts as Done.
    if (!yes) {
        host_.SetStatus(L"apk安装完成.");
        return Follow(StageReport::Of(Outcome::Done));
    }
    // Yes marks the reinstall in the context and runs the current stage's steps again; their
    // report is followed as usual.
    ctx.ReinstallConfirmed = true;
    if (std::optional<StageReport> report = steps_.Run(Stage())) Follow(*report);
}

// The failed package's share comes off the bar; the stage that fetches it runs again.
void InstallFlow::FetchAgain(Package package) {
    InstallContext& ctx = host_.Context();
    const InstallStage stage = FetchingStage(package, Stage());
    int& credited = credited_[static_cast<int>(stage)];
    // Only what the fetching stage booked comes off; Share's partial progress was never booked,
    // and SetBar below drops it too. Example: bar 70 with 60 booked in StagePlayerDownload becomes
    // 10.
    ctx.Progress -= credited;
    // Zeroed so the new fetch's Credit starts from nothing and a later call cannot subtract the
    // same share twice.
    credited = 0;
    SetBar(ctx.Progress);
    window_.Log(L"fetch", std::wstring(L"fetching again in ") + InstallStageName(stage));
    Enter(stage);
}

void InstallFlow::End(Outcome outcome) {
    InstallContext& ctx = host_.Context();
    const EndingRow& ending = EndingRowFor(outcome);
    window_.Log(L"ending", ending.name);
    // A failing ending sets StageFailed first, so Handle ignores whatever workers still report.
    if (ending.result == RunState::Failed) {
        ctx.Stage = S::StageFailed;
        window_.Log(L"stage", InstallStageName(S::StageFailed));
        // Before the box, which may stay open for long.
        steps_.ReleaseShared();
    }
    // Status first, then the box, then the page, so the status is in place while the box is open.
    if (ending.status) {
        host_.HideSpeed();
        host_.HideHint();
        host_.SetStatus(ending.status);
    }
    if (ending.text) window_.ShowBox(ending.text, ending.caption, ending.style);
    if (ending.page == EndingPage::Failure) window_.SelectPage(kFlowPageFailure);
    // Only the first failure decides the result and tells the window; after Finish, Leave or an
    // earlier failure nothing changes.
    if (ending.result == RunState::Failed && result_.end == RunState::Open) {
        result_ = {RunState::Failed, outcome};
        window_.RunDecided(result_);
    }
}

void InstallFlow::Finish() {
    // The shared lock goes before the finish page is shown; the result becomes Finished only if
    // still open.
    steps_.ReleaseShared();
    window_.SelectPage(kFlowPageFinish);
    if (result_.end == RunState::Open) {
        result_ = {RunState::Finished, Outcome::Done};
        window_.RunDecided(result_);
    }
}

// Goes straight to End; for LauncherNotStarted, whose result is Open, the finish page and the
// result stay.
void InstallFlow::Report(Outcome outcome) { End(outcome); }

void InstallFlow::Leave() {
    left_ = true;
    // May run after End or Finish already released; FlowSteps accepts repeated calls.
    steps_.ReleaseShared();
    // A run already Finished or Failed keeps its result; unlike End and Finish, no RunDecided call
    // is made here.
    if (result_.end == RunState::Open) result_ = {RunState::Cancelled, Outcome::Done};
}
