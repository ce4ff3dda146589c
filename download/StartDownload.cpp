#include "download/StartDownload.h"
#include "net/SafeFileName.h"
#include "shell/MainFrame.h"
#include "shell/SetupLog.h"

#include <shlwapi.h>

void StartDownload(const std::wstring& url, volatile long* started, UINT completionMessage,
                   std::wstring* localPath, int weight) {
    MainFrame& frame = *g_MainFrame;
    InstallContext& ctx = frame.Context();
    std::wstring fileName = SafeFileNameFromUrl(url);
    *localPath = ctx.TempFolder + fileName;
    if (fileName.empty()) {
        SetupLog::Write(L"download", L"no usable file name in " + url);
        *started = 0;
        frame.ShowInstallFailure(L"警告");
        return;
    }
    if (PathFileExistsW(localPath->c_str())) {
        SetupLog::Write(L"download", L"already present: " + *localPath);
        ctx.Progress = frame.ProgressBarValue() + weight;
        frame.SetProgressValue(ctx.Progress);
        *started = 0;
        SendMessageW(frame.GetHWND(), completionMessage, 0, 0);
        return;
    }
    // The download engine is not part of this build.
    SetupLog::Write(L"download", L"no download engine for " + url);
    *started = 0;
    frame.ShowInstallFailure(L"警告");
}
