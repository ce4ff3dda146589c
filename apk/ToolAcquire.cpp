#include "apk/ToolAcquire.h"
#include "apk/FixedNames.h"
#include "archive/ExtractArchive.h"
#include "log/SetupLog.h"
#include "net/FileRecords.h"
#include "net/HttpClient.h"
#include "net/PackageCheck.h"
#include "net/PackageFetch.h"
#include "sys/Files.h"
#include "sys/Thread.h"

#include "BuildConfig.h"

#include <windows.h>

#include <memory>

namespace {

std::wstring ToolPath(const InstallContext& ctx) { return ctx.IconFolder + kToolSubfolder + kToolFile; }
std::wstring PackagePath(const InstallContext& ctx) { return ctx.IconFolder + kToolPackageFile; }
std::wstring ToolFolder(const InstallContext& ctx) {
    const std::wstring sub = kToolSubfolder;
    return ctx.IconFolder + sub.substr(0, sub.size() - 1);
}

// The tool runs elevated: it is used only while its folder holds exactly what
// its package put there.
bool ToolPresent(const InstallContext& ctx) {
    return sys::PathExists(ToolPath(ctx)) && FolderMatchesRecord(ToolFolder(ctx), kToolOutputFile);
}

void Unpack(const InstallContext& ctx) {
    ClearRecordedFolder(ToolFolder(ctx));
    // A damaged package shows up later as a missing tool ("解析失败"); it is
    // deleted, so the next run fetches it again.
    ExtractFailure failure;
    const bool ok = ExtractArchive(ctx.IconFolder, PackagePath(ctx), nullptr, &failure);
    // Nothing that is not exactly the package's ever runs.
    if (!ok || !RecordFolder(ToolFolder(ctx))) ClearRecordedFolder(ToolFolder(ctx));
    SetupLog::Write(L"tool", (ok ? L"unpacked " + PackagePath(ctx)
                                 : L"could not unpack " + PackagePath(ctx) + L" (" + failure.Describe() + L")") +
                                 (sys::PathExists(ToolPath(ctx)) ? L"; tool present" : L"; no tool"));
    if (ok) return;
    unsigned long error = 0;
    if (!sys::DeleteFileEvenReadOnly(PackagePath(ctx), &error))
        SetupLog::Write(L"tool", L"cannot delete " + PackagePath(ctx) + L" (error " + std::to_wstring(error) + L")");
}

// False when the run has ended on the failure page.
bool Acquire(StageHost& host, const std::wstring& url) {
    const InstallContext& ctx = host.Context();
    if (ToolPresent(ctx)) {
        SetupLog::Write(L"tool", L"present: " + ToolPath(ctx));
        return true;
    }
    sys::CreateFolderTree(ctx.IconFolder);
    SetupLog::Write(L"tool", L"fetching " + url);
    const FetchOutcome outcome = FetchCheckedWithCountdown(
        host, url, PackagePath(ctx), CountdownTexts{L"解析工具下载失败", L"正在下载解析工具..."}, ctx.ToolSha256);
    if (outcome == FetchOutcome::Damaged) {
        host.ShowFailureBox(kDamagedFileText, L"aapt.rar下载失败");
        return false;
    }
    if (outcome != FetchOutcome::Fetched || !sys::PathExists(PackagePath(ctx))) {
        host.ShowInstallFailure(L"aapt.rar下载失败");
        return false;
    }
    Unpack(ctx);
    return true;
}

void PackagingToolThread(const StageHostRef& host, const std::wstring& packageUrl) {
    if (Acquire(*host, packageUrl)) host->StageFinished(ProgressMessage::RuntimeReady);
}

}  // namespace

std::wstring ToolPackageUrl() { return std::wstring(SETUP_DOWNLOAD_URL) + kToolPackagePath; }

void StartToolAcquisition(const StageHostRef& host, const std::wstring& packageUrl) {
    if (!sys::StartWorkerThread([host, packageUrl] { PackagingToolThread(host, packageUrl); })) {
        SetupLog::Write(L"tool", L"cannot start the packaging tool worker");
        host->ShowInstallFailure(L"aapt.rar下载失败");
    }
}

void AcquirePackagingToolQuietly(InstallContext& ctx, const std::wstring& packageUrl) {
    if (ToolPresent(ctx)) return;
    sys::CreateFolderTree(ctx.IconFolder);
    SetupLog::Write(L"tool", L"fetching quietly " + packageUrl);
    // Two attempts in all, for a failed transfer or a damaged file alike.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (HttpPost(packageUrl, PackagePath(ctx)) &&
            CheckPackageFile(PackagePath(ctx), ctx.ToolSha256) != PackageCheck::Damaged)
            break;
    }
    if (sys::PathExists(PackagePath(ctx)))
        Unpack(ctx);
    else
        SetupLog::Write(L"tool", L"no package: the tool stays missing");
}
