#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One logical drive as the disk-space check sees it.
struct DriveInfo {
    std::wstring root;     // "C:\"
    bool fixed = false;    // only fixed drives can take the emulator
    uint64_t freeBytes = 0;
};

constexpr uint64_t kMinInstallBytes = 0x32000000;  // 800 MiB

// The fixed drive with the most free space, as "C:"; the first of equals
// wins; empty when none has kMinInstallBytes free.
std::wstring ChooseInstallDrive(const std::vector<DriveInfo>& drives);

// The system's drives (Win32 only). An empty list means the query failed.
std::vector<DriveInfo> QueryDrives();
