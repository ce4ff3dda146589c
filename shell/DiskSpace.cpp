#include "shell/DiskSpace.h"

#include <windows.h>

namespace {
// The drive list's buffer and the longest list taken from it; 26 drives need
// far less, so a longer answer is treated as no list.
constexpr DWORD kDriveListChars = 2 * MAX_PATH;
constexpr DWORD kDriveListMaxLength = MAX_PATH;
}  // namespace

std::vector<DriveInfo> QueryDrives() {
    std::vector<DriveInfo> drives;
    wchar_t buffer[kDriveListChars] = {};
    DWORD n = GetLogicalDriveStringsW(kDriveListChars, buffer);
    if (n == 0 || n > kDriveListMaxLength) return drives;
    for (const wchar_t* p = buffer; *p; p += wcslen(p) + 1) {
        DriveInfo d;
        d.root = p;
        d.fixed = GetDriveTypeW(p) == DRIVE_FIXED;
        if (d.fixed) {
            ULARGE_INTEGER freeToCaller, total, totalFree;
            if (GetDiskFreeSpaceExW(p, &freeToCaller, &total, &totalFree)) d.freeBytes = totalFree.QuadPart;
        }
        drives.push_back(d);
    }
    return drives;
}
