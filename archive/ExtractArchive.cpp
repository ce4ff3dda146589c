#include "archive/ExtractArchive.h"

#include "archive/EntryName.h"
#include "archive/RarExtractor.h"
#include "log/SetupLog.h"

namespace {
void Log(const std::wstring& text) { SetupLog::Write(L"extract", text); }
}

bool ExtractArchive(const std::wstring& destFolder, const std::wstring& archivePath,
                    std::wstring* launcherFolder) {
    RarExtractor rar;
    if (!rar.SetDestination(destFolder)) {
        Log(L"destination folder too long (" + std::to_wstring(destFolder.size()) + L" chars): " + destFolder);
        return false;
    }
    if (!rar.Open(archivePath)) {
        Log(L"cannot open " + archivePath + L" (code " + std::to_wstring(rar.LastError()) + L")");
        return false;
    }
    Log(L"opened " + archivePath + L" into " + destFolder);

    int entries = 0;
    while (rar.Next()) {
        const std::wstring name = rar.EntryName();
        if (!IsContainedEntryName(name) || rar.EntryIsLink()) {
            Log(L"refused entry " + name + L": it would reach outside the destination");
            return false;
        }
        if (launcherFolder) MatchLauncherEntry(destFolder, name, launcherFolder);
        if (!rar.Extract()) {
            Log(L"entry " + name + L" failed (code " + std::to_wstring(rar.LastError()) + L")");
            return false;
        }
        ++entries;
    }
    const bool clean = rar.LastError() == ERAR_END_ARCHIVE;
    rar.Close();
    if (!clean) {
        Log(L"damaged header after " + std::to_wstring(entries) + L" entries (code " +
            std::to_wstring(rar.LastError()) + L")");
        return false;
    }
    Log(L"extracted " + std::to_wstring(entries) + L" entries from " + archivePath);
    return true;
}
