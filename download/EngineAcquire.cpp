/*
 * Keeps the engine's six files in the application-data folder's "xlsdk" and makes them usable.
 * When one is missing or the folder no longer matches its record, it fetches the RAR package with
 * a countdown, checks its hash, unpacks it and records the folder anew. The hold is released
 * before any refetch and on each failure after unpacking, so the files stay held only on the Done
 * path.
 */
#include "download/EngineAcquire.h"
#include "archive/ExtractArchive.h"
#include "log/SetupLog.h"
#include "net/FileRecords.h"
#include "net/PackageCheck.h"
#include "net/PackageFetch.h"
#include "sys/Files.h"
#include "sys/Paths.h"

#include "BuildConfig.h"

#include <windows.h>
#include <shlobj.h>

namespace {

const wchar_t* const kEngineFiles[] = {L"atl71.dll",   L"dl_peer_id.dll", L"download_engine.dll",
                                       L"msvcp71.dll", L"msvcr71.dll",    L"zlib1.dll"};

std::wstring EngineFolderOf(const std::wstring& appDataFolder) { return appDataFolder + L"\\xlsdk"; }

}  // namespace

EngineSource DefaultEngineSource() {
    return {sys::SpecialFolderPath(CSIDL_APPDATA), std::wstring(SETUP_SERVER_URL) + L"/download/xlsdk.rar"};
}

// Stops at the first missing file, so only that one is logged.
bool CheckEngineFiles(const std::wstring& appDataFolder) {
    const std::wstring folder = EngineFolderOf(appDataFolder);
    for (const wchar_t* name : kEngineFiles) {
        if (!sys::PathExists(folder + L"\\" + name)) {
            SetupLog::Write(L"engine", L"missing " + folder + L"\\" + name);
            return false;
        }
    }
    return true;
}

StageReport EnsureDownloadEngine(StageHost& host, std::wstring* engineFolder, const EngineSource& source,
                                 sys::HeldFiles* hold) {
    *engineFolder = EngineFolderOf(source.appDataFolder);
    // *engineFolder is set before this check, so an empty folder still hands back "\xlsdk".
    if (source.appDataFolder.empty()) {
        SetupLog::Write(L"engine", L"no application-data folder");
        return StageReport::Of(Outcome::EngineUnavailable);
    }
    // The folder is the user's to write, and an elevated process loads from it:
    // only files that match the record made when they were unpacked are used.
    if (!CheckEngineFiles(source.appDataFolder) || !FolderMatchesRecord(*engineFolder, {}, hold)) {
        // The held files are about to be replaced, so they are let go first.
        if (hold) hold->Release();
        const std::wstring package = source.appDataFolder + L"\\xlsdk.rar";
        sys::CreateFolderTree(source.appDataFolder);
        const CountdownTexts texts{L"迅雷库下载失败", L"正在获取软件信息..."};
        // A package left by a stopped run is fetched anew.
        sys::DeleteFileQuietly(package);
        const StatusLine status = [&host](const std::wstring& text) { host.SetStatus(text); };
        if (FetchWithCountdown(status, source.packageUrl, package, texts) != FetchOutcome::Fetched)
            return StageReport::Of(Outcome::EngineUnavailable);
        // Only Damaged stops here; any other result of the check goes on to unpacking.
        if (CheckPackageFile(package, host.Context().EngineSha256) == PackageCheck::Damaged)
            return StageReport::Damaged(Package::Engine, Check::Hash);
        // Cleared before unpacking so that no record of earlier files stands over the new ones.
        ClearRecordedFolder(*engineFolder);
        ExtractFailure failure;
        // Unpacked into appDataFolder itself because the archive's top folder is "xlsdk".
        const bool unpacked = ExtractArchive(source.appDataFolder, package, nullptr, &failure);
        SetupLog::Write(L"engine", unpacked ? L"unpacked " + package
                                            : L"could not unpack " + package + L" (" + failure.Describe() + L")");
        // The package is removed whether or not it unpacked.
        sys::DeleteFileEvenReadOnly(package);
        // Nothing that is not exactly the package's is ever loaded.
        if (!unpacked) {
            if (hold) hold->Release();
            ClearRecordedFolder(*engineFolder);
            return StageReport::Damaged(Package::Engine, Check::Content);
        }
        if (!RecordFolder(*engineFolder, hold)) {
            if (hold) hold->Release();
            ClearRecordedFolder(*engineFolder);
            return StageReport::Of(Outcome::EngineUnavailable);
        }
    }
    return {};
}
