#include "emulator/EmulatorInstall.h"
#include "archive/ExtractArchive.h"
#include "stage/EmulatorComponent.h"
#include "emulator/Detect.h"
#include "emulator/Registration.h"
#include "log/SetupLog.h"
#include "net/PackageCheck.h"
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

StageReport ReportOf(PackageInstall result) {
    switch (result) {
    case PackageInstall::Registered: return {};
    case PackageInstall::PackageDamaged: return StageReport::Damaged(Package::Player, Check::Content);
    case PackageInstall::DiskFull: return StageReport::Of(Outcome::DiskFull);
    case PackageInstall::Failed: break;
    }
    return StageReport::Of(Outcome::EmulatorNotInstalled);
}

StageReport InstallAndDetect(StageHost& host) {
    InstallContext& ctx = host.Context();
    bool& hashChecked = ctx.HashChecked[static_cast<int>(Package::Player)];
    if (!hashChecked) {
        hashChecked = true;
        const PackageCheck check = CheckPackageFile(ctx.PlayerPackagePath, ctx.PlayerSha256);
        if (check == PackageCheck::Damaged) return StageReport::Damaged(Package::Player, Check::Hash);
        ctx.PlayerPackageVerified = check == PackageCheck::Matches;
    }
    const PackageInstall result = InstallEmulatorPackage(host);
    if (result != PackageInstall::Registered) return ReportOf(result);
    // Just installed: an old version number is the package's own, not a reason to ask.
    if (DetectEmulator(ctx) == EmulatorFound::Absent) {
        Log(L"not usable after its installation");
        return StageReport::Of(Outcome::EmulatorNotInstalled);
    }
    DeletePackage(ctx.PlayerPackagePath);
    return {};
}

void EmulatorInstallWorker(const StageHostRef& host) {
    sys::Pause(500);
    const StageReport report = InstallAndDetect(*host);
    host->StageFinished(ProgressMessage::PlayerInstalled, report);
}

}  // namespace

void StartEmulatorInstall(const StageHostRef& host) {
    Log(L"installing " + host->Context().PlayerPackagePath + L" on " + host->Context().InstallDrive);
    if (sys::StartWorkerThread([host] { EmulatorInstallWorker(host); })) return;
    Log(L"cannot start the emulator installation worker");
    host->StageFinished(ProgressMessage::PlayerInstalled, StageReport::Of(Outcome::EmulatorNotInstalled));
}

PackageInstall InstallEmulatorPackage(StageHost& host) {
    InstallContext& ctx = host.Context();
    // Every entry is checked before an old emulator is touched; names are
    // judged against the longer of the two target folders.
    ExtractFailure failure;
    if (!TestArchive(ctx.PlayerPackagePath, ctx.InstallDrive + emulator::kTargetFolderAlt, &failure)) {
        Log(L"the package failed its check: " + failure.Describe());
        DeletePackage(ctx.PlayerPackagePath);
        // Too big for the drive: refused before anything of it was written.
        return failure.DiskFull() ? PackageInstall::DiskFull : PackageInstall::PackageDamaged;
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
    // Only a hash the operator signed vouches for the template's other keys.
    const bool vouched = ctx.PlayerPackageVerified && ctx.ReplySigned;
    if (ctx.PlayerPackageVerified && !vouched) Log(L"the package's hash came from an unsigned reply");
    if (!RegisterEmulator(programFolder, vouched)) {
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
