/*
 * Among fixed drives the most free space wins: C: with 500 MiB against D: with 900 MiB gives "D:".
 * A best drive under kMinInstallBytes, or no drive at all, gives empty.
 */
#include "shell/DiskSpace.h"

std::wstring ChooseInstallDrive(const std::vector<DriveInfo>& drives) {
    std::wstring best;
    uint64_t bestFree = 0;
    for (const DriveInfo& d : drives) {
        if (!d.fixed || d.root.empty()) continue;
        if (best.empty() || d.freeBytes > bestFree) {
            best = d.root.substr(0, d.root.size() - 1);  // "C:\" -> "C:"
            bestFree = d.freeBytes;
        }
    }
    return bestFree < kMinInstallBytes ? std::wstring() : best;
}
