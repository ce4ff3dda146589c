#pragma once
#include <string>
#include <vector>

// The packages a run downloads into its temporary folder, in the order the
// run fetches them.
enum class RunPackage { NetFx, Player, Apk };

struct RunDownloads {
    std::wstring netFxUrl, playerUrl, apkUrl;
    // Names of the run's own files in that folder (its log, its icon, ...).
    std::vector<std::wstring> reserved;
};

// The local file name of one package: its URL's file name (SafeFileNameFromUrl)
// in ASCII, every other character as %XX escapes of its UTF-8 bytes, since the
// engine takes names in the ANSI code page. When that name is one the run
// uses for something else (a reserved name, or the name an earlier package of
// the run takes, also with the engine's ".dltemp" and ".dlinfo" files beside
// them; without regard to case), the package is stored as "<tag>_" + name,
// then "<tag>2_" + name, ... with the tag "net", "player" or "apk". The same
// URLs give the same names in every run, so an unfinished download is found
// again. Empty when the URL names no usable file.
std::wstring PackageFileName(const RunDownloads& run, RunPackage which);

// What the engine keeps beside a download while it runs (the name + each).
extern const wchar_t* const kEngineSuffixes[2];
