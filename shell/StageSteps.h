#pragma once
#include "flow/InstallFlow.h"

#include <memory>

// Each stage's work for the flow: the modules, given the stage link. A stage
// on a worker ends with its completion message; a check answers at once.
class StageSteps final : public FlowSteps {
public:
    explicit StageSteps(std::shared_ptr<InstallContext> context) : ctx_(std::move(context)) {}

    // The link the stages are given; set once the window exists.
    void SetLink(StageHostRef link) { link_ = std::move(link); }

    std::optional<StageReport> Run(InstallStage stage) override;

private:
    void RemoveLeftoverPlayerPackage();

    std::shared_ptr<InstallContext> ctx_;
    StageHostRef link_;
};
