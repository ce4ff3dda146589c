#pragma once
#include "download/PackageNames.h"
#include "flow/InstallFlow.h"
#include "sys/Files.h"
#include "sys/MachineLock.h"

#include <memory>
#include <string>
#include <vector>

// Each stage's work for the flow: the modules, given the stage link. A stage
// on a worker ends with its completion message; a check answers at once.
class StageSteps final : public FlowSteps {
public:
    explicit StageSteps(std::shared_ptr<InstallContext> context) : ctx_(std::move(context)) {}

    // The link the stages are given; set once the window exists.
    void SetLink(StageHostRef link) { link_ = std::move(link); }

    std::optional<StageReport> Run(InstallStage stage) override;
    // Lets go of the lock on what all games share. What the run leaves in
    // shared places goes first, while it still holds it; the game's package
    // stays held against other runs until LetGoOfApk.
    void ReleaseShared() override;
    // The run is about to delete its game's package, or leaves it.
    void LetGoOfApk() { apkHeld_.Release(); }

private:
    void TakeSharedLock();
    void RemoveLeftoverPackages(RunPackage which, const std::vector<std::wstring>& alsoThese = {});

    std::shared_ptr<InstallContext> ctx_;
    StageHostRef link_;
    sys::MachineLock shared_;
    sys::HeldFiles apkHeld_;
};
