#include "apk/ApkInstall.h"
#include "apk/AppList.h"
#include "apk/FixedNames.h"
#include "stage/EmulatorComponent.h"
#include "apk/InstallRules.h"
#include "apk/ReadBadging.h"
#include "apk/ZipCheck.h"
#include "log/SetupLog.h"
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

bool Listed(const InstallContext& ctx, bool& oldForm) {
    return IsAppInstalled(ctx.PlayerDataFolder + emulator::kAppsJson, ctx.PackageName, ctx.LaunchActivity,
                          ctx.AppIconPath, ctx.PlayerDataFolder + emulator::kMyAppsFolder, oldForm);
}

void Fail(StageHost& host, const wchar_t* caption) { host.ShowInstallFailure(caption); }

// The application is in the emulator: the shortcut stage follows.
void Finish(StageHost& host, bool oldForm, const wchar_t* status = nullptr) {
    InstallContext& ctx = host.Context();
    ctx.RunArguments = RunArgumentsFor(oldForm ? LauncherForm::Old : LauncherForm::Current, ctx.PackageName,
                                       ctx.LaunchActivity);
    SetupLog::Write(L"apk", L"installed; launcher arguments: " + ctx.RunArguments);
    if (status) host.SetStatus(status);
    host.StageFinished(ProgressMessage::ApkInstalled);
}

// The user declines installing again what the emulator already has.
bool KeepInstalled(StageHost& host) {
    const std::wstring question =
        L"《" + host.Context().ShortName + L"》已经安装,或者未被成功移除,是否重复安装?";
    const int answer = host.ShowBox(question, L"系统", MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL);
    SetupLog::Write(L"apk", answer == IDYES ? L"already installed: install again" : L"already installed: kept");
    return answer != IDYES;
}

// Waits for the list to show the application after the installer has ended.
bool ListedInTime(const InstallContext& ctx, bool& oldForm) {
    for (int second = 0;; second += kCheckIntervalMs / 1000) {
        if (Listed(ctx, oldForm)) return true;
        if (second >= kLastCheckSecond) return false;
        sys::Pause(kCheckIntervalMs);
    }
}

void Install(StageHost& host, const std::wstring& apkPath) {
    InstallContext& ctx = host.Context();
    ctx.AppIconPath = ctx.PlayerDataFolder + emulator::kIconsFolder + ctx.PackageName + L"." + ctx.LaunchActivity + L".ico";
    bool oldForm = false;
    if (Listed(ctx, oldForm) && KeepInstalled(host)) return Finish(host, oldForm, L"apk安装完成.");
    const std::wstring handler = ctx.PlayerFolder + emulator::kApkHandler;
    DWORD exitCode = 0;  // logged only: the emulator's list decides
    const sys::RunOutcome outcome =
        sys::RunAndWait(handler, L" \"" + apkPath + L"\"", ctx.PlayerFolder, kApkHandlerBoundMs, &exitCode);
    SetupLog::Write(L"apk", handler + L": " + sys::RunOutcomeName(outcome) +
                                (outcome == sys::RunOutcome::Ended ? L", exit code " + std::to_wstring(exitCode) : L""));
    if (outcome == sys::RunOutcome::NotStarted) return Fail(host, L"ApkHandler");
    if (outcome == sys::RunOutcome::Ended && ListedInTime(ctx, oldForm)) return Finish(host, oldForm);

    SetupLog::Write(L"apk", L"not listed in time: stopping the emulator");
    sys::RunAndWait(ctx.PlayerFolder + emulator::kQuit, L"", ctx.PlayerFolder, kQuitBoundMs);
    host.ShowInstallFailure(L"超时");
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

void ApkInstallWorker(const StageHostRef& host, const std::wstring& apkPath) {
    ComApartment com;  // the shortcut reader needs it on this thread
    Install(*host, apkPath);
}

}  // namespace

bool OnApkDownloaded(const StageHostRef& host, bool mayFetchAgain) {
    InstallContext& ctx = host->Context();
    host->SetStatus(L"正在安装apk，请稍等...");
    host->SetHint(L"友情提示:apk安装过程中，会预加载模拟器系统，请不要关闭下载器...", kHintInfoColor);
    if (!sys::PathExists(ctx.ApkPath)) {
        const std::wstring second = SecondDownloadName(ctx.ApkPath);
        SetupLog::Write(L"apk", L"no file at " + ctx.ApkPath + L"; trying " + second);
        ctx.ApkPath = second;
    }
    std::string why;
    if (sys::PathExists(ctx.ApkPath) && mayFetchAgain && !ZipDirectoryReadable(ctx.ApkPath, why)) {
        // Cut short, or left by an older run.
        SetupLog::Write(L"apk", L"not a readable APK (" + std::wstring(why.begin(), why.end()) + L"): " +
                                    ctx.ApkPath + L"; fetching it again");
        DeleteApk(ctx.ApkPath);
        return false;
    }
    StartApkInstall(host, ctx.ApkPath);
    return true;
}

void StartApkInstall(const StageHostRef& host, const std::wstring& apkPath) {
    InstallContext& ctx = host->Context();
    if (!sys::PathExists(apkPath)) {
        SetupLog::Write(L"apk", L"missing: " + apkPath);
        return Fail(*host, L"APK丢失");
    }
    std::string why;
    if (!ZipDirectoryReadable(apkPath, why)) {
        SetupLog::Write(L"apk", L"not a readable APK (" + std::wstring(why.begin(), why.end()) + L"): " + apkPath);
        DeleteApk(apkPath);
        return Fail(*host, L"解析失败");
    }
    const ApkBadgingRecord badging = ReadApkBadging(apkPath, ctx.IconFolder + kToolSubfolder);
    if (badging.PackageName.empty() || badging.LaunchableActivity.empty()) {
        // The tool may be what is missing; the APK is fetched again next run either way.
        DeleteApk(apkPath);
        return Fail(*host, L"解析失败");
    }
    ctx.PackageName = badging.PackageName;
    ctx.LaunchActivity = badging.LaunchableActivity;
    ctx.ApkLabel = badging.Label;

    if (!sys::StartWorkerThread([host, apkPath] { ApkInstallWorker(host, apkPath); })) {
        SetupLog::Write(L"apk", L"cannot start the installation worker");
        return Fail(*host, L"ApkHandler");
    }
}
