#pragma once
#include "stage/StageHost.h"
#include "sys/Files.h"

#include <string>

// Where the download engine comes from. The setup uses DefaultEngineSource();
// tests give their own folder and server.
struct EngineSource {
    std::wstring appDataFolder;  // the engine lives in appDataFolder + "\xlsdk"
    std::wstring packageUrl;     // the engine package, a RAR with the top folder "xlsdk"
};

// The current user's roaming application-data folder and the distribution
// server's "/download/xlsdk.rar".
EngineSource DefaultEngineSource();

// True when the six files of the engine are in appDataFolder + "\xlsdk".
bool CheckEngineFiles(const std::wstring& appDataFolder);

// Makes sure the engine is complete in its folder and exactly as recorded
// when it was unpacked (net/FileRecords.h): otherwise the whole package is
// fetched (with the countdown retry in the status line while the host cannot
// be reached), checked against Context().EngineSha256 when the reply gave
// it, unpacked into an emptied folder and recorded; the package file is
// deleted after. *engineFolder always receives the folder. With hold, the
// engine's files are held from their check (or record) on and stay held when
// it reports Done, until the caller has loaded the engine. PATH is left
// alone: the engine's companions load from its own folder (sys/Libraries.h).
// Reports Done; PackageDamaged (Engine) when the package failed its hash or
// did not unpack (it is deleted); EngineUnavailable when the package host
// keeps answering with an HTTP error or cannot be reached, the folder cannot
// be recorded, or there is no application-data folder.
StageReport EnsureDownloadEngine(StageHost& host, std::wstring* engineFolder,
                                 const EngineSource& source = DefaultEngineSource(), sys::HeldFiles* hold = nullptr);
