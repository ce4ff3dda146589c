#include "emulator/EmulatorInstall.h"
#include "archive/ExtractArchive.h"
#include "stage/EmulatorComponent.h"
#include "emulator/Registration.h"
#include "log/SetupLog.h"
#include "sys/Files.h"
#include "sys/Services.h"
#include "sys/Thread.h"

#include <windows.h>

#include <memory>

namespace {

void Log(const std::wstring& text) { SetupLog::Write(L"emulator", text); }

void EmulatorInstallWorker(const StageHostRef& host) {
    Sleep(500);
    InstallEmulatorPackage(*host);
    host->StageFinished(ProgressMessage::PlayerInstalled);
}

}  // namespace

void StartEmulatorInstall(const StageHostRef& host) {
    host->Context().PlayerInstalling = 1;
    host->SetStatus(L"开始安装模拟器,请稍后...");
    host->SetHint(L"重要提示:引擎安装过程中如果杀毒软件误报，请选择允许", kHintWarningColor);
    Log(L"installing " + host->Context().PlayerPackagePath + L" on " + host->Context().InstallDrive);
    if (sys::StartWorkerThread([host] { EmulatorInstallWorker(host); })) return;
    Log(L"cannot start the emulator installation worker");
    host->ShowInstallFailure(L"引擎安装失败");
}

void InstallEmulatorPackage(StageHost& host) {
    InstallContext& ctx = host.Context();
    RemoveEmulatorServices(host);
    host.SetStatus(L"正在解压,请稍后...");
    const std::wstring target = EmulatorTargetFolder(ctx.InstallDrive);
    if (!sys::CreateFolderTree(target)) Log(L"cannot create " + target);
    std::wstring programFolder = target;
    const bool unpacked = ExtractArchive(target, ctx.PlayerPackagePath, &programFolder);
    Log((unpacked ? L"unpacked into " : L"unpacking failed; program folder ") + programFolder);
    host.SetStatus(L"正在写注册表,请稍后...");
    Log(RegisterEmulator(programFolder) ? L"registered" : L"not registered");
}

void RemoveEmulatorServices(StageHost& host, unsigned long stopBoundMs) {
    for (const wchar_t* name : emulator::kServiceNames) RemoveService(host, name, stopBoundMs);
}

void RemoveService(StageHost& host, const std::wstring& name, unsigned long stopBoundMs) {
    const sys::ServiceRemoval result =
        sys::RemoveServiceNamed(name, stopBoundMs, [&] { host.SetStatus(L"正在删除旧版的数据,请稍后..."); });
    Log(L"old service " + name + L": " + sys::ServiceRemovalName(result));
}

std::wstring EmulatorTargetFolder(const std::wstring& drive) {
    const std::wstring first = drive + emulator::kTargetFolder;
    if (!sys::PathExists(first)) return first;
    Sleep(3000);
    // Only a plain file of that name gives way; a folder stays and is avoided.
    if (DeleteFileW(first.c_str())) {
        Log(L"removed the file " + first);
        return first;
    }
    const std::wstring second = drive + emulator::kTargetFolderAlt;
    Log(first + L" exists; using " + second);
    return second;
}
