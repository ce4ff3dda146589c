#pragma once
#include "flow/RunResult.h"
#include "flow/SecondFetch.h"
#include "stage/StageHost.h"

#include <optional>
#include <string>

// The install flow: which stage follows which, what each adds to the bar,
// what a package that fails its check costs, and how every run ends. It runs
// on the window's thread; the stage lives in the run's record
// (InstallContext::Stage), so the window's questions (downloading?
// installing?) are answered from it. The stages report; only the flow
// decides.

// The stages' work, for the flow: the modules, started by the window's side.
// Tests give a script.
class FlowSteps {
public:
    virtual ~FlowSteps() = default;
    // Starts the stage's work. A check that answers at once returns its
    // report; a worker or download returns nothing, and its completion
    // message brings its report (at once, nested, for a package that is
    // already in TEMP).
    virtual std::optional<StageReport> Run(InstallStage stage) = 0;
    // The run needs what all games share no more (its result is decided, or
    // the user leaves): another run may have it. Called once or more.
    virtual void ReleaseShared() = 0;
};

// What the flow does to the window besides the stage texts (StageHost).
class FlowWindow {
public:
    virtual ~FlowWindow() = default;
    // A box owned by the window (MB_* style); the answer.
    virtual int ShowBox(const std::wstring& text, const std::wstring& caption, unsigned style) = 0;
    virtual void SelectPage(int page) = 0;
    virtual void SetBar(int value) = 0;
    virtual void Log(const wchar_t* category, const std::wstring& text) = 0;
    // The run's result has just been decided (finished or failed).
    virtual void RunDecided(const RunResult& result) = 0;
};

// Pages of "tabswitch" the flow selects.
constexpr int kFlowPageFinish = 2;
constexpr int kFlowPageFailure = 3;

// Shares of the bar (0 to 100; a run that installs .NET ends at 110).
constexpr int kNetFxWeight = 10;   // present, or its package downloaded (its install adds 10 more)
constexpr int kPlayerWeight = 60;  // present, or its package downloaded
constexpr int kApkWeight = 30;

// One stage: how its work ends, the package it fetches (for the second
// fetch), its share of the bar (added when it reports Done) and what follows.
struct StageRow {
    InstallStage stage;
    const wchar_t* name;
    ProgressMessage done;  // None: a check that answers at once
    Package package;       // the package it downloads or acquires
    int share;
    InstallStage next;     // after Done
    InstallStage absent;   // after Absent (a check found it missing)
};
const StageRow& StageRowFor(InstallStage stage);
const wchar_t* InstallStageName(InstallStage stage);

// How each ending looks: the box (no box when text is null), the page, the
// status line, and what it makes of the run's result.
enum class EndingPage { Failure, Stays };
struct EndingRow {
    Outcome outcome;
    const wchar_t* name;
    const wchar_t* text;
    const wchar_t* caption;
    unsigned style;        // MB_* of the box
    EndingPage page;
    const wchar_t* status; // the status line (speed and hint hidden); null: unchanged
    RunState result;         // Failed, or Open for a warning that leaves the run as it is
};
const EndingRow& EndingRowFor(Outcome outcome);

// A package that failed its check a second time: the damaged-file box for a
// hash, the package's own failure otherwise.
Outcome SecondFailureEnding(Package package, Check check);

class InstallFlow {
public:
    InstallFlow(StageHost& host, FlowSteps& steps, FlowWindow& window)
        : host_(host), steps_(steps), window_(window) {}

    // The install button.
    void Start();
    // A stage's completion message: its report (in the run's record) decides what follows.
    void Handle(ProgressMessage done);
    // A worker's progress within its stage's share.
    void Share(uint64_t done, uint64_t total);
    // Something outside the stages went wrong (the finish button's launcher).
    void Report(Outcome outcome);
    // The user leaves: a run not decided yet counts as cancelled, and what
    // workers still report starts nothing.
    void Leave();

    InstallStage Stage() const;
    const RunResult& Result() const { return result_; }
    // The rule for a package that failed its check; the icon's fetch uses it too.
    SecondFetch& Fetches() { return fetches_; }

private:
    void Enter(InstallStage stage);
    void Follow(const StageReport& report);
    void Ask(Outcome question);
    void Credit(int share);
    void FetchAgain(Package package);
    void End(Outcome outcome);
    void Finish();
    void ShowEntryTexts(InstallStage stage, InstallStage from);
    void SetBar(int value);

    StageHost& host_;
    FlowSteps& steps_;
    FlowWindow& window_;
    SecondFetch fetches_;
    RunResult result_;
    InstallStage previous_ = InstallStage::StageIdle;
    int credited_[static_cast<int>(InstallStage::StageFailed) + 1] = {};  // share each stage added
    int bar_ = 0;  // the bar as last written; it starts empty
    bool left_ = false;  // the user has left: no stage starts any more
};
