#pragma once
#include "emulator/TargetFolder.h"
#include "stage/StageHost.h"

#include <string>

// How long an old service may take to stop before its removal goes on.
constexpr unsigned long kServiceStopBoundMs = 30 * 1000;

// Installs the downloaded emulator package (PlayerPackagePath) on the drive
// the disk-space check chose (InstallDrive), on a worker that ends the stage
// with ProgressMessage::PlayerInstalled and its report: Done once the
// emulator is registered and detected usable (the package is deleted then);
// PackageDamaged (Player) when the package failed its hash (one found in
// TEMP) or its test (it is deleted, nothing touched); DiskFull; or
// EmulatorNotInstalled (whatever this run made is taken back).
void StartEmulatorInstall(const StageHostRef& host);

enum class PackageInstall {
    Registered,      // everything in place and imported, the mark gone
    PackageDamaged,  // the package failed its check: nothing was touched
    Failed,          // undone: nothing registered, the files and services removed
    DiskFull,        // likewise, the disk was full; or, with nothing touched, the
                     // package declares more than the drive has free
};

// The worker's steps on the calling thread, without the hand-over: the
// package tested, old services removed, the package unpacked into the marked
// target folder (TakeTargetFolder), the record of what it unpacked written,
// the services created, the template imported last, the mark removed.
// Whatever fails takes back what this run made and deletes the package.
PackageInstall InstallEmulatorPackage(StageHost& host);

// Stops (bounded) and deletes the emulator's old services, in order; the
// status line tells when one is found.
void RemoveEmulatorServices(StageHost& host, unsigned long stopBoundMs = kServiceStopBoundMs);
void RemoveService(StageHost& host, const std::wstring& name, unsigned long stopBoundMs = kServiceStopBoundMs);
