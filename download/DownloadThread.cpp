#include "download/StartDownload.h"
#include "log/SetupLog.h"
#include "sys/Files.h"

namespace {

class WindowsLauncher final : public DownloadLauncher {
public:
    bool FileExists(const std::wstring& path) override { return sys::PathExists(path); }

    bool Launch(std::unique_ptr<DownloadJob> job) override {
        // The download engine is not part of this build.
        SetupLog::Write(L"download", L"no download engine for " + job->url);
        return false;
    }
};

}  // namespace

DownloadLauncher& SystemDownloadLauncher() {
    static WindowsLauncher launcher;
    return launcher;
}
