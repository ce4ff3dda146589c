#include "emulator/EmulatorInstall.h"
#include "archive/ExtractArchive.h"
#include "stage/EmulatorComponent.h"
#include "emulator/Registration.h"
#include "log/SetupLog.h"
#include "sys/Files.h"
#include "sys/Pause.h"
#include "sys/Registry.h"
#include "sys/Services.h"
#include "sys/Thread.h"

#include <windows.h>

#include <memory>

namespace {

void Log(const std::wstring& text) { SetupLog::Write(L"emulator", text); }

std::wstring MarkPath(const std::wstring& folder) { return folder + L"\\" + kUnfinishedMark; }

bool PutMark(const std::wstring& folder, DWORD& error) {
    HANDLE file = CreateFileW(MarkPath(folder).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    CloseHandle(file);
    return true;
}

void DeletePackage(const std::wstring& path) {
    unsigned long error = 0;
    Log(sys::DeleteFileEvenReadOnly(path, &error)
            ? L"package deleted: " + path
            : L"cannot delete the package " + path + L" (error " + std::to_wstring(error) + L")");
}

// Takes back what this run made: services, the target folder, the package,
// and the registration: an old emulator's services are gone by now, so its
// registration would only make the next run take a broken emulator as
// installed.
PackageInstall Undo(StageHost& host, const std::wstring& target, PackageInstall result) {
    const InstallContext& ctx = host.Context();
    Log(L"installation failed; removing what it made");
    for (const wchar_t* name : emulator::kServiceNames)
        Log(L"service " + std::wstring(name) + L": " +
            sys::ServiceRemovalName(sys::RemoveServiceNamed(name, kServiceStopBoundMs, [] {})));
    for (const wchar_t* tree : {emulator::kRegistryTree, emulator::kRegistryTreeWow64})
        sys::RegistryDeleteTree(HKEY_LOCAL_MACHINE, tree);
    if (!target.empty() && !sys::DeleteFolderTree(target)) Log(L"cannot remove all of " + target);
    DeletePackage(ctx.PlayerPackagePath);
    return result;
}

void EmulatorInstallWorker(const StageHostRef& host) {
    sys::Pause(500);
    const PackageInstall result = InstallEmulatorPackage(*host);
    host->Context().PlayerInstallEnd = result == PackageInstall::Registered     ? PlayerInstallResult::Registered
                                       : result == PackageInstall::DiskFull     ? PlayerInstallResult::DiskFull
                                       : result == PackageInstall::PackageDamaged ? PlayerInstallResult::PackageDamaged
                                                                                  : PlayerInstallResult::Failed;
    host->StageFinished(ProgressMessage::PlayerInstalled);
}

}  // namespace

void StartEmulatorInstall(const StageHostRef& host) {
    host->Context().PlayerInstallEnd = PlayerInstallResult::Registered;
    host->SetStatus(L"开始安装模拟器,请稍后...");
    host->SetHint(L"重要提示:引擎安装过程中如果杀毒软件误报，请选择允许", kHintWarningColor);
    Log(L"installing " + host->Context().PlayerPackagePath + L" on " + host->Context().InstallDrive);
    if (sys::StartWorkerThread([host] { EmulatorInstallWorker(host); })) return;
    Log(L"cannot start the emulator installation worker");
    host->ShowInstallFailure(L"引擎安装失败");
}

PackageInstall InstallEmulatorPackage(StageHost& host) {
    InstallContext& ctx = host.Context();
    // Every entry is checked before an old emulator is touched; names are
    // judged against the longer of the two target folders.
    ExtractFailure failure;
    if (!TestArchive(ctx.PlayerPackagePath, ctx.InstallDrive + emulator::kTargetFolderAlt, &failure)) {
        Log(L"the package failed its check: " + failure.Describe());
        DeletePackage(ctx.PlayerPackagePath);
        return PackageInstall::PackageDamaged;
    }
    RemoveEmulatorServices(host);
    host.SetStatus(L"正在解压,请稍后...");
    const std::wstring target = EmulatorTargetFolder(ctx.InstallDrive);
    DWORD error = 0;
    if (!sys::CreateFolderTree(target)) error = GetLastError();
    if (error == 0 && !PutMark(target, error)) Log(L"cannot mark " + target);
    if (error != 0) {
        Log(L"cannot create " + target + L" (error " + std::to_wstring(error) + L")");
        return Undo(host, target,
                    error == ERROR_DISK_FULL ? PackageInstall::DiskFull : PackageInstall::Failed);
    }
    Log(L"target folder " + target + L" marked unfinished");
    std::wstring programFolder = target;
    if (!ExtractArchive(target, ctx.PlayerPackagePath, &programFolder, &failure)) {
        Log(L"unpacking failed: " + failure.Describe());
        return Undo(host, target, failure.DiskFull() ? PackageInstall::DiskFull : PackageInstall::Failed);
    }
    Log(L"unpacked into " + programFolder);
    host.SetStatus(L"正在写注册表,请稍后...");
    if (!RegisterEmulator(programFolder, ctx.PlayerPackageVerified)) {
        Log(L"not registered");
        return Undo(host, target, PackageInstall::Failed);
    }
    // The commit: from here the installation is complete.
    if (!sys::DeleteFileQuietly(MarkPath(target)))
        Log(L"cannot remove the mark " + MarkPath(target) + L" (error " + std::to_wstring(GetLastError()) + L")");
    Log(L"committed: registered from " + programFolder);
    return PackageInstall::Registered;
}

bool InUnfinishedFolder(const std::wstring& folder) {
    std::wstring path = folder;
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    while (!path.empty()) {
        if (sys::PathExists(MarkPath(path))) return true;
        const size_t slash = path.find_last_of(L"\\/");
        if (slash == std::wstring::npos) break;
        path.resize(slash);
    }
    return false;
}

void RemoveEmulatorServices(StageHost& host, unsigned long stopBoundMs) {
    for (const wchar_t* name : emulator::kServiceNames) RemoveService(host, name, stopBoundMs);
}

void RemoveService(StageHost& host, const std::wstring& name, unsigned long stopBoundMs) {
    const sys::ServiceRemoval result =
        sys::RemoveServiceNamed(name, stopBoundMs, [&] { host.SetStatus(L"正在删除旧版的数据,请稍后..."); });
    Log(L"old service " + name + L": " + sys::ServiceRemovalName(result));
}

namespace {

// A stopped run's folder: emptied for this run.
bool ClearedIfUnfinished(const std::wstring& folder) {
    if (!sys::PathExists(MarkPath(folder))) return false;
    Log(folder + L" was left unfinished by a stopped run; clearing it");
    if (!sys::DeleteFolderTree(folder)) Log(L"cannot remove all of " + folder);
    return true;
}

}  // namespace

std::wstring EmulatorTargetFolder(const std::wstring& drive) {
    const std::wstring first = drive + emulator::kTargetFolder;
    if (!sys::PathExists(first) || ClearedIfUnfinished(first)) return first;
    sys::Pause(3000);
    // Only a plain file of that name gives way; a folder stays and is avoided.
    if (DeleteFileW(first.c_str())) {
        Log(L"removed the file " + first);
        return first;
    }
    const std::wstring second = drive + emulator::kTargetFolderAlt;
    Log(first + L" exists; using " + second);
    ClearedIfUnfinished(second);
    return second;
}
