#include "apk/ApkInstall.h"
#include "apk/AppList.h"
#include "apk/FixedNames.h"
#include "stage/EmulatorComponent.h"
#include "apk/InstallRules.h"
#include "apk/ReadBadging.h"
#include "apk/ZipCheck.h"
#include "log/SetupLog.h"
#include "net/PackageCheck.h"
#include "sys/Files.h"
#include "sys/Handles.h"
#include "sys/Pause.h"
#include "sys/Process.h"
#include "sys/Thread.h"

#include <windows.h>

#include <memory>

namespace {

// The emulator's installer may first have to boot the emulator, which can
// take minutes on a slow machine; past this it counts as hung.
constexpr DWORD kApkHandlerBoundMs = 10 * 60 * 1000;
constexpr DWORD kQuitBoundMs = 60 * 1000;
// After the installer has ended the list is checked at 0, 3, 6, 9 and 12 s.
constexpr DWORD kCheckIntervalMs = 3000;
constexpr int kLastCheckSecond = 12;
// Exit codes from here up are an exception's (0xC0000005 an access violation).
constexpr DWORD kExceptionCodes = 0xC0000000u;

bool Listed(const InstallContext& ctx, bool& oldForm) {
    return IsAppInstalled(ctx.PlayerDataFolder + emulator::kAppsJson, ctx.PackageName, ctx.LaunchActivity,
                          ctx.AppIconPath, ctx.PlayerDataFolder + emulator::kMyAppsFolder, oldForm);
}

// The launcher arguments for the shortcut, by the form the emulator uses.
void ChooseArguments(InstallContext& ctx, bool oldForm) {
    ctx.RunArguments = RunArgumentsFor(oldForm ? LauncherForm::Old : LauncherForm::Current, ctx.PackageName,
                                       ctx.LaunchActivity);
    SetupLog::Write(L"apk", L"launcher arguments: " + ctx.RunArguments);
}

// Waits for the list to show the application after the installer has ended.
bool ListedInTime(const InstallContext& ctx, bool& oldForm) {
    for (int second = 0;; second += kCheckIntervalMs / 1000) {
        if (Listed(ctx, oldForm)) return true;
        if (second >= kLastCheckSecond) return false;
        sys::Pause(kCheckIntervalMs);
    }
}

// Deletes an APK that failed, read-only or not, so that it is fetched again.
void DeleteApk(const std::wstring& path) {
    unsigned long error = 0;
    SetupLog::Write(L"apk", sys::DeleteFileEvenReadOnly(path, &error)
                                ? L"deleted " + path
                                : L"cannot delete " + path + L" (error " + std::to_wstring(error) + L")");
}

// Reads the file's zip directory: a file cut short or overwritten has none
// that fits. Reads the tail and the directory only.
bool ZipDirectoryReadable(const std::wstring& path, std::string& why) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.get(), &size)) {
        why = "cannot be read (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
    auto readAt = [&](uint64_t offset, uint64_t count, std::string& out) {
        out.assign(static_cast<size_t>(count), '\0');
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD got = 0;
        return SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) &&
               (count == 0 || (ReadFile(file.get(), &out[0], static_cast<DWORD>(count), &got, nullptr) && got == count));
    };
    std::string tail, directory;
    const uint64_t tailBytes = fileSize < kZipTailBytes ? fileSize : kZipTailBytes;
    ZipDirectory dir;
    if (!readAt(fileSize - tailBytes, tailBytes, tail)) return why = "cannot be read", false;
    if (!FindZipDirectory(tail, fileSize, dir, &why)) return false;
    constexpr uint64_t kMaxDirectoryBytes = 64 << 20;
    if (dir.size > kMaxDirectoryBytes) return why = "directory too large", false;
    if (!readAt(dir.offset, dir.size, directory)) return why = "cannot be read", false;
    return CheckZipDirectory(directory, dir, &why);
}

// Runs the emulator's installer tool and waits for the list to show the game.
StageReport RunHandler(InstallContext& ctx, const std::wstring& apkPath) {
    const std::wstring handler = ctx.PlayerFolder + emulator::kApkHandler;
    DWORD exitCode = 0, startError = 0;
    const sys::RunOutcome outcome = sys::RunAndWait(handler, L" \"" + apkPath + L"\"", ctx.PlayerFolder,
                                                    kApkHandlerBoundMs, &exitCode, &startError);
    SetupLog::Write(L"apk", handler + L": " + sys::DescribeRun(outcome, exitCode, startError));
    if (outcome == sys::RunOutcome::NotStarted) return StageReport::Of(Outcome::HandlerNotStarted);
    bool oldForm = false;
    // A handler that crashed or reported a failure lists nothing later: only
    // what it listed before it ended counts.
    if (outcome == sys::RunOutcome::Ended && exitCode != 0) {
        if (Listed(ctx, oldForm)) {
            SetupLog::Write(L"apk", L"listed although the installer ended with " + sys::ExitCodeText(exitCode));
            ChooseArguments(ctx, oldForm);
            return {};
        }
        SetupLog::Write(L"apk", std::wstring(exitCode >= kExceptionCodes ? L"the installer crashed"
                                                                          : L"the installer failed") +
                                    L" (exit code " + sys::ExitCodeText(exitCode) + L") and listed nothing");
        return StageReport::Of(Outcome::HandlerFailed);
    }
    if (outcome == sys::RunOutcome::Ended && ListedInTime(ctx, oldForm)) {
        ChooseArguments(ctx, oldForm);
        return {};
    }
    SetupLog::Write(L"apk", L"not listed in time: stopping the emulator");
    const std::wstring quit = ctx.PlayerFolder + emulator::kQuit;
    const sys::RunOutcome quitOutcome = sys::RunAndWait(quit, L"", ctx.PlayerFolder, kQuitBoundMs, &exitCode, &startError);
    SetupLog::Write(L"apk", quit + L": " + sys::DescribeRun(quitOutcome, exitCode, startError));
    return StageReport::Of(Outcome::NotListed);
}

void ApkInstallWorker(const StageHostRef& host, const std::wstring& apkPath) {
    ComApartment com;  // the shortcut reader needs it on this thread
    const StageReport report = InstallApk(*host, apkPath);
    host->StageFinished(ProgressMessage::ApkInstalled, report);
}

}  // namespace

void OnApkDownloaded(const StageHostRef& host) {
    InstallContext& ctx = host->Context();
    if (!sys::PathExists(ctx.ApkPath)) {
        const std::wstring second = SecondDownloadName(ctx.ApkPath);
        SetupLog::Write(L"apk", L"no file at " + ctx.ApkPath + L"; trying " + second);
        ctx.ApkPath = second;
    }
    StartApkInstall(host, ctx.ApkPath);
}

void StartApkInstall(const StageHostRef& host, const std::wstring& apkPath) {
    if (sys::StartWorkerThread([host, apkPath] { ApkInstallWorker(host, apkPath); })) return;
    SetupLog::Write(L"apk", L"cannot start the installation worker");
    host->StageFinished(ProgressMessage::ApkInstalled, StageReport::Of(Outcome::HandlerNotStarted));
}

StageReport InstallApk(StageHost& host, const std::wstring& apkPath) {
    InstallContext& ctx = host.Context();
    if (!sys::PathExists(apkPath)) {
        SetupLog::Write(L"apk", L"missing: " + apkPath);
        return StageReport::Of(Outcome::ApkMissing);
    }
    bool& hashChecked = ctx.HashChecked[static_cast<int>(Package::Apk)];
    if (!hashChecked) {
        hashChecked = true;
        if (CheckPackageFile(apkPath, ctx.ApkSha256) == PackageCheck::Damaged)
            return StageReport::Damaged(Package::Apk, Check::Hash);
    }
    std::string why;
    if (!ZipDirectoryReadable(apkPath, why)) {
        // Cut short, or left by an older run.
        SetupLog::Write(L"apk", L"not a readable APK (" + std::wstring(why.begin(), why.end()) + L"): " + apkPath);
        DeleteApk(apkPath);
        return StageReport::Damaged(Package::Apk, Check::Content);
    }
    const ApkBadgingRecord badging = ReadApkBadging(apkPath, ctx.IconFolder + kToolSubfolder);
    if (badging.PackageName.empty() || badging.LaunchableActivity.empty()) {
        // The tool may be what is missing; the APK is fetched again next run either way.
        DeleteApk(apkPath);
        return StageReport::Of(Outcome::ApkUnreadable);
    }
    ctx.PackageName = badging.PackageName;
    ctx.LaunchActivity = badging.LaunchableActivity;
    ctx.ApkLabel = badging.Label;
    ctx.AppIconPath = ctx.PlayerDataFolder + emulator::AppIconFile(ctx.PackageName, ctx.LaunchActivity);

    bool oldForm = false;
    if (!ctx.ReinstallConfirmed && Listed(ctx, oldForm)) {
        ChooseArguments(ctx, oldForm);
        return StageReport::Of(Outcome::AlreadyInstalled);
    }
    return RunHandler(ctx, apkPath);
}
