/*
 * Obtains the packaging tool. When its folder already matches its record nothing more happens.
 * Otherwise the package is fetched (or a quietly prefetched copy reused), hash-checked, tested,
 * unpacked into the icon folder and recorded. PrefetchPackagingTool sets ToolPackageFetched, which
 * Acquire consumes and clears. The worker, and a worker that fails to start, end the stage with
 * RuntimeReady and a report.
 */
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
// With the icon folder "X", gives "X\apptool": the subfolder name without its trailing backslash.
std::wstring ToolFolder(const InstallContext& ctx) {
    const std::wstring sub = kToolSubfolder;
    return ctx.IconFolder + sub.substr(0, sub.size() - 1);
}

// The tool runs elevated: it is used only while its folder holds exactly what
// its package put there.
bool ToolPresent(const InstallContext& ctx) {
    // Both the tool file and a folder matching its record are required; the captured output file
    // is passed along with the folder.
    return sys::PathExists(ToolPath(ctx)) && FolderMatchesRecord(ToolFolder(ctx), kToolOutputFile);
}

void DeletePackage(const InstallContext& ctx) {
    unsigned long error = 0;
    if (!sys::DeleteFileEvenReadOnly(PackagePath(ctx), &error))
        SetupLog::Write(L"tool", L"cannot delete " + PackagePath(ctx) + L" (error " + std::to_wstring(error) + L")");
}

// The tool's package into its folder, after its checks.
StageReport Unpack(const InstallContext& ctx) {
    ExtractFailure failure;
    // The archive is tested before anything is extracted; a failing package is deleted, so the
    // next attempt fetches it again.
    if (!TestArchive(PackagePath(ctx), ctx.IconFolder, &failure)) {
        SetupLog::Write(L"tool", L"the package failed its check: " + failure.Describe());
        DeletePackage(ctx);
        return StageReport::Damaged(Package::Tool, Check::Content);
    }
    // The record is cleared before extraction and again when recording fails, so ToolPresent does
    // not accept a partial or unrecorded unpack.
    ClearRecordedFolder(ToolFolder(ctx));
    const bool ok = ExtractArchive(ctx.IconFolder, PackagePath(ctx), nullptr, &failure);
    // Nothing that is not exactly the package's ever runs.
    const bool recorded = ok && RecordFolder(ToolFolder(ctx));
    if (!recorded) ClearRecordedFolder(ToolFolder(ctx));
    // Presence needs a successful record as well as the file; an unpacked tool without a record
    // counts as absent.
    const bool present = recorded && sys::PathExists(ToolPath(ctx));
    SetupLog::Write(L"tool", (ok ? L"unpacked " + PackagePath(ctx)
                                 : L"could not unpack " + PackagePath(ctx) + L" (" + failure.Describe() + L")") +
                                 (present ? L"; tool present" : L"; no tool"));
    // The window takes the package with it when it closes.
    if (present) return {};
    // Unpacked and recorded but no tool file means the package is damaged; any other failure is
    // ToolNotObtained.
    DeletePackage(ctx);
    // A package without the tool is no package of it.
    if (ok && recorded) return StageReport::Damaged(Package::Tool, Check::Content);
    return StageReport::Of(Outcome::ToolNotObtained);
}

StageReport Acquire(StageHost& host, const std::wstring& url) {
    InstallContext& ctx = host.Context();
    if (ToolPresent(ctx)) {
        SetupLog::Write(L"tool", L"present: " + ToolPath(ctx));
        return {};
    }
    sys::CreateFolderTree(ctx.IconFolder);
    // The prefetched copy is reused only when the flag is set and the file still exists; otherwise
    // it is fetched with a countdown on the status line.
    if (ctx.ToolPackageFetched && sys::PathExists(PackagePath(ctx))) {
        SetupLog::Write(L"tool", L"package already fetched: " + PackagePath(ctx));
    } else {
        SetupLog::Write(L"tool", L"fetching " + url);
        const StatusLine status = [&host](const std::wstring& text) { host.SetStatus(text); };
        const CountdownTexts texts{L"解析工具下载失败", L"正在下载解析工具..."};
        if (FetchWithCountdown(status, url, PackagePath(ctx), texts) != FetchOutcome::Fetched ||
            !sys::PathExists(PackagePath(ctx)))
            return StageReport::Of(Outcome::ToolNotObtained);
    }
    // A second fetch, if one is needed, starts over from the server.
    ctx.ToolPackageFetched = false;
    // Only a Damaged result stops here; any other result goes on to the archive test and unpack.
    if (CheckPackageFile(PackagePath(ctx), ctx.ToolSha256) == PackageCheck::Damaged)
        return StageReport::Damaged(Package::Tool, Check::Hash);
    return Unpack(ctx);
}

void PackagingToolThread(const StageHostRef& host, const std::wstring& packageUrl) {
    const StageReport report = Acquire(*host, packageUrl);
    host->StageFinished(ProgressMessage::RuntimeReady, report);
}

}  // namespace

std::wstring ToolPackageUrl() { return std::wstring(SETUP_DOWNLOAD_URL) + kToolPackagePath; }

void StartToolAcquisition(const StageHostRef& host, const std::wstring& packageUrl) {
    // When the worker cannot start, the stage is ended here with ToolNotObtained, so it still
    // finishes.
    if (!sys::StartWorkerThread([host, packageUrl] { PackagingToolThread(host, packageUrl); })) {
        SetupLog::Write(L"tool", L"cannot start the packaging tool worker");
        host->StageFinished(ProgressMessage::RuntimeReady, StageReport::Of(Outcome::ToolNotObtained));
    }
}

void PrefetchPackagingTool(InstallContext& ctx, const std::wstring& packageUrl) {
    if (ToolPresent(ctx)) return;
    sys::CreateFolderTree(ctx.IconFolder);
    SetupLog::Write(L"tool", L"fetching quietly " + packageUrl);
    // The flag holds the quiet fetch's result; false leaves the fetch to Acquire, which then shows
    // its countdown.
    ctx.ToolPackageFetched = HttpPost(packageUrl, PackagePath(ctx));
    if (!ctx.ToolPackageFetched) SetupLog::Write(L"tool", L"no package yet: the next stage fetches it");
}
