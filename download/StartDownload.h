#pragma once
#include <windows.h>
#include <string>

// Starts the download of `url` into the temporary folder. `started` is set to 1
// when a download thread runs, 0 otherwise. A file that is already there counts
// as downloaded: the weight is added and `completionMessage` is sent at once.
void StartDownload(const std::wstring& url, volatile long* started, UINT completionMessage,
                   std::wstring* localPath, int weight);
