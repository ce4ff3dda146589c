/*
 * Maps each install stage to the text of its enumerator name for the log.
 */
#include "shell/InstallStage.h"

const wchar_t* InstallStageName(InstallStage stage) {
    switch (stage) {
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
    // Reached only for a value outside the enumerators, such as one cast from an integer; the log
    // then shows "?".
    return L"?";
}
