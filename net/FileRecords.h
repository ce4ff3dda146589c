#pragma once
#include "sys/Files.h"

#include <string>

// Records of the files a package put into a folder that its user can write
// (the download engine's, the packaging tool's), kept where only an
// administrator can write: one key per folder below kFileRecordsKey under
// HKEY_LOCAL_MACHINE, named by the folder's path in lower case with '/' for
// each backslash, one string value per file (its path below the folder)
// holding its SHA-256.
constexpr wchar_t kFileRecordsKey[] = L"SOFTWARE\\PalmbaySetup\\FileRecords";

// Removes the folder with everything in it, and its record, so that a package
// unpacked into it next leaves exactly its own files. True when nothing is left.
bool ClearRecordedFolder(const std::wstring& folder);

// Records every file now in folder (and below). False when a file cannot be
// hashed or the record cannot be written; no record is left then. With hold,
// each file is held before it is hashed and stays held (sys::HeldFiles), so
// what is recorded is what gets used.
bool RecordFolder(const std::wstring& folder, sys::HeldFiles* hold = nullptr);

// True only when the folder holds exactly the recorded files, each with its
// recorded SHA-256, apart from a file of the name `output` directly in it (a
// program's output, written after the record). Anything else (no record, a
// file more or less, another content, with hold a file that cannot be held)
// is logged and false. With hold, every file is held before it is compared
// and stays held, so what matched is what gets used.
bool FolderMatchesRecord(const std::wstring& folder, const std::wstring& output = std::wstring(),
                         sys::HeldFiles* hold = nullptr);
