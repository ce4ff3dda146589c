#pragma once

// Where the run is: the one value the install flow goes by. The window's
// "downloading" and "installing" questions are answered from it
// (InstallContext), and the stage names go to the log.
enum class InstallStage {
    StageIdle,  // the install page: nothing started yet
    StageStart,  // the install button: the run waits for the parts all games share
    StageNetFxCheck,
    StageNetFxDownload,
    StageNetFxInstall,
    StageToolAcquire,
    StagePlayerCheck,
    StagePlayerDownload,
    StageDiskCheck,  // the drive with the most free space, before the emulator's installation
    StagePlayerInstall,
    StageApkDownload,
    StageApkInstall,
    StageFinished,
    StageFailed,
};
