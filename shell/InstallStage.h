#pragma once

// The stages of the install flow, for the log; the running flags and the
// worker in flight are what the flow itself goes by.
enum class InstallStage {
    StageStart,
    StageNetFxDownload,
    StageNetFxInstall,
    StageToolAcquire,
    StagePlayerCheck,
    StagePlayerDownload,
    StagePlayerInstall,
    StageApkDownload,
    StageApkInstall,
    StageFinished,
    StageFailed,
};

const wchar_t* InstallStageName(InstallStage stage);
