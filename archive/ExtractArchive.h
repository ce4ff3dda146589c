#pragma once
#include <string>

// Unpacks every entry of a RAR archive under destFolder, keeping the stored
// paths. Stops at the first entry that fails; the archive is closed on return.
// destFolder must be shorter than 256 characters. When launcherFolder is given
// and an entry <folder>\HD-RunApp.exe exists, it receives destFolder\<folder>
// (the last such entry wins); otherwise it is left as it was.
bool ExtractArchive(const std::wstring& destFolder, const std::wstring& archivePath,
                    std::wstring* launcherFolder);
