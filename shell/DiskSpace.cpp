#include "shell/DiskSpace.h"

#include <windows.h>

std::vector<DriveInfo> QueryDrives() {
    std::vector<DriveInfo> drives;
    wchar_t buffer[520] = {};
    DWORD n = GetLogicalDriveStringsW(520, buffer);
    if (n == 0 || n > 260) return drives;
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
