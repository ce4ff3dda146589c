#pragma once
#include "stage/StageHost.h"

#include <string>

// How long an old service may take to stop before its removal goes on.
constexpr unsigned long kServiceStopBoundMs = 30 * 1000;

// Installs the downloaded emulator package (PlayerPackagePath) on the drive
// the disk-space check chose (InstallDrive): sets PlayerInstalling, shows the
// status and the red warning, and starts the worker, which ends the stage
// with ProgressMessage::PlayerInstalled whatever the outcome (the detection
// that follows judges it).
void StartEmulatorInstall(const StageHostRef& host);

// The worker's steps on the calling thread, without the hand-over: old
// services removed, the package unpacked into the target folder, the
// emulator registered. Failures are logged; the detection judges the result.
void InstallEmulatorPackage(StageHost& host);

// Stops (bounded) and deletes the emulator's old services, in order; the
// status line tells when one is found.
void RemoveEmulatorServices(StageHost& host, unsigned long stopBoundMs = kServiceStopBoundMs);
void RemoveService(StageHost& host, const std::wstring& name, unsigned long stopBoundMs = kServiceStopBoundMs);

// drive + "\ProgramData\BSplayer", or, when that exists already (after a
// pause of 3 s and a failed attempt to delete it as a file),
// drive + "\ProgramData\MyGame\BSplayer".
std::wstring EmulatorTargetFolder(const std::wstring& drive);
