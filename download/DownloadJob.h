#pragma once
#include "stage/StageHost.h"

#include <string>

// One package download, owned by the worker that runs it.
struct DownloadJob {
    StageHostRef host;              // the window, as the stage that started the job saw it
    std::wstring url;
    std::wstring fileName;          // local name derived from the URL
    std::wstring saveFolder;        // the temporary folder, ending with a backslash
    ProgressMessage completionMessage = ProgressMessage::RuntimeReady;
    Package package = Package::None;
    std::wstring expectedSha256;    // from the reply; empty: the file is used unchecked
    // The stage's "downloading" flag; it lies in the host's record, so it
    // lives as long as host is held. Cleared when the job ends.
    volatile long* running = nullptr;

    std::wstring TargetPath() const { return saveFolder + fileName; }
};
