#include "emulator/EmulatorInstall.h"
#include "archive/ExtractArchive.h"
#include "stage/EmulatorComponent.h"
#include "emulator/Detect.h"
#include "emulator/Registration.h"
#include "emulator/TargetFolder.h"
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
PackageInstall Undo(StageHost& host, TargetFolder& target, PackageInstall result) {
    const InstallContext& ctx = host.Context();
    Log(L"installation failed; removing what it made");
    for (const wchar_t* name : emulator::kServiceNames)
        Log(L"service " + std::wstring(name) + L": " +
            sys::ServiceRemovalName(sys::RemoveServiceNamed(name, kServiceStopBoundMs, [] {})));
    for (const wchar_t* tree : {emulator::kRegistryTree, emulator::kRegistryTreeWow64})
        sys::RegistryDeleteTree(HKEY_LOCAL_MACHINE, tree);
    target.Remove();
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
    TargetFolder target;
    unsigned long error = 0;
    if (!TakeTargetFolder(ctx.InstallDrive, target, &error))
        return Undo(host, target, error == ERROR_DISK_FULL ? PackageInstall::DiskFull : PackageInstall::Failed);
    std::wstring programFolder = target.Path();
    if (!ExtractArchive(target.Path(), ctx.PlayerPackagePath, &programFolder, &failure)) {
        Log(L"unpacking failed: " + failure.Describe());
        return Undo(host, target, failure.DiskFull() ? PackageInstall::DiskFull : PackageInstall::Failed);
    }
    Log(L"unpacked into " + programFolder);
    // Before the registration: a folder with this record and no mark is our
    // own installation, also when the machine loses the registry's writes.
    const std::wstring hash = ctx.PlayerPackageVerified ? ctx.PlayerSha256 : FileSha256Text(ctx.PlayerPackagePath);
    if (hash.empty() || !WriteUnpackedRecord(target.Path(), hash)) {
        Log(L"no record of the unpacked files");
        return Undo(host, target, PackageInstall::Failed);
    }
    host.SetStatus(L"正在写注册表,请稍后...");
    // Only a hash the operator signed vouches for the template's other keys.
    const bool vouched = ctx.PlayerPackageVerified && ctx.ReplySigned;
    if (ctx.PlayerPackageVerified && !vouched) Log(L"the package's hash came from an unsigned reply");
    if (!RegisterEmulator(programFolder, vouched)) {
        Log(L"not registered");
        return Undo(host, target, PackageInstall::Failed);
    }
    // The commit: from here the installation is complete.
    target.Commit();
    Log(L"committed: registered from " + programFolder);
    return PackageInstall::Registered;
}

void RemoveEmulatorServices(StageHost& host, unsigned long stopBoundMs) {
    for (const wchar_t* name : emulator::kServiceNames) RemoveService(host, name, stopBoundMs);
}

void RemoveService(StageHost& host, const std::wstring& name, unsigned long stopBoundMs) {
    const sys::ServiceRemoval result =
        sys::RemoveServiceNamed(name, stopBoundMs, [&] { host.SetStatus(L"正在删除旧版的数据,请稍后..."); });
    Log(L"old service " + name + L": " + sys::ServiceRemovalName(result));
}
