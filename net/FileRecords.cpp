/*
 * Records folders of files in HKEY_LOCAL_MACHINE and checks them later. ListFiles walks a folder
 * recursively into a sorted map from relative path to SHA-256 text, optionally holding each file
 * before hashing it. RecordFolder stores that map as string values, FolderMatchesRecord reads it
 * back and compares it with a fresh listing, and ClearRecordedFolder deletes key and folder. All
 * three derive the key with RecordKey.
 */
#include "net/FileRecords.h"
#include "log/SetupLog.h"
#include "net/PackageCheck.h"
#include "sys/Handles.h"
#include "sys/Registry.h"

#include <windows.h>

#include <map>

namespace {

using FileHashes = std::map<std::wstring, std::wstring>;  // path below the folder -> SHA-256

// A backslash would nest registry keys, so each becomes '/', and lower case lets spellings that
// differ only in case share one key: "C:\Tools\Engine" gives kFileRecordsKey + "\c:/tools/engine".
std::wstring RecordKey(const std::wstring& folder) {
    std::wstring name = folder;
    for (wchar_t& c : name) {
        if (c == L'\\') c = L'/';
        else c = static_cast<wchar_t>(towlower(c));
    }
    return std::wstring(kFileRecordsKey) + L"\\" + name;
}

// No hold list means nothing to hold and counts as success; a failed hold is logged with the
// system error.
bool HoldFile(sys::HeldFiles* hold, const std::wstring& path) {
    if (!hold || hold->Hold(path)) return true;
    SetupLog::Write(L"records", L"cannot hold " + path + L" (error " + std::to_wstring(GetLastError()) + L")");
    return false;
}

// Every file below folder with its relative path; false when the walk or a
// hash fails. With hold, each file is held before it is hashed.
bool ListFiles(const std::wstring& folder, const std::wstring& prefix, bool hash, FileHashes& files,
               sys::HeldFiles* hold = nullptr) {
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    // Only "no matching file" counts as an empty listing; any other failure to start the walk is
    // false.
    if (!find) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The prefix grows per level, so keys are relative paths such as "bin\a.dll"; a
            // failure anywhere below fails the whole listing.
            if (!ListFiles(path, prefix + name + L"\\", hash, files, hold)) return false;
        } else {
            std::wstring digest;
            // Without hash every file maps to an empty digest and only the names matter; with it,
            // an empty digest text counts as a failed hash.
            if (hash && (!HoldFile(hold, path) || (digest = FileSha256Text(path)).empty())) return false;
            files[prefix + name] = digest;
        }
    } while (FindNextFileW(find.get(), &data));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

// Deletes depth-first; a missing path counts as already gone. Errors on children are not checked:
// RemoveDirectoryW fails on a folder left non-empty, which makes the result false.
bool DeleteTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND ||
                                                      GetLastError() == ERROR_PATH_NOT_FOUND;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileW(path.c_str()) != 0;
    }
    WIN32_FIND_DATAW data;
    {
        FindHandle find(FindFirstFileW((path + L"\\*").c_str(), &data));
        if (find) {
            do {
                const std::wstring name = data.cFileName;
                if (name != L"." && name != L"..") DeleteTree(path + L"\\" + name);
            } while (FindNextFileW(find.get(), &data));
        }
    }
    return RemoveDirectoryW(path.c_str()) != 0;
}

bool ReadRecord(const std::wstring& key, FileHashes& files) {
    RegKey k;
    const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, k.put());
    if (opened != ERROR_SUCCESS) return false;
    for (DWORD i = 0;; ++i) {
        wchar_t name[MAX_PATH + 1];
        DWORD nameLength = MAX_PATH + 1;
        wchar_t value[66] = {};  // 64 digits and the terminator; one more keeps a longer value apart
        // One character short of the zero-filled buffer, so the value read always ends in a
        // terminator; a value that does not fit fails the call and thus the record.
        DWORD valueBytes = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(k.get(), i, name, &nameLength, nullptr, &type,
                                             reinterpret_cast<BYTE*>(value), &valueBytes);
        if (status == ERROR_NO_MORE_ITEMS) return true;
        if (status != ERROR_SUCCESS || type != REG_SZ) return false;
        files[std::wstring(name, nameLength)] = value;
    }
}

}  // namespace

bool ClearRecordedFolder(const std::wstring& folder) {
    // The registry result is ignored; only whether the folder is gone decides the result.
    sys::RegistryDeleteTree(HKEY_LOCAL_MACHINE, RecordKey(folder));
    if (DeleteTree(folder)) return true;
    SetupLog::Write(L"records", L"cannot clear " + folder + L" (error " + std::to_wstring(GetLastError()) + L")");
    return false;
}

bool RecordFolder(const std::wstring& folder, sys::HeldFiles* hold) {
    const std::wstring key = RecordKey(folder);
    // Any earlier record is removed first, so a failure below leaves no record rather than an old
    // one.
    sys::RegistryDeleteTree(HKEY_LOCAL_MACHINE, key);
    FileHashes files;
    // An empty folder is refused too, since an empty record counts as no record in
    // FolderMatchesRecord.
    if (!ListFiles(folder, L"", true, files, hold) || files.empty()) {
        SetupLog::Write(L"records", L"nothing to record in " + folder);
        return false;
    }
    RegKey k;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, k.put(),
                                     nullptr);
    // Stops at the first failed write, and a failed key creation skips the loop. Each size counts
    // the terminator: a 64-digit digest gives 130 bytes.
    for (auto f = files.begin(); status == ERROR_SUCCESS && f != files.end(); ++f) {
        status = RegSetValueExW(k.get(), f->first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(f->second.c_str()),
                                static_cast<DWORD>((f->second.size() + 1) * sizeof(wchar_t)));
    }
    if (status != ERROR_SUCCESS) {
        SetupLog::Write(L"records", L"cannot record " + folder + L" under HKLM\\" + key + L" (error " +
                                        std::to_wstring(status) + L")");
        // The handle is closed before the key tree is deleted, so a half-written record is not
        // kept.
        k.reset();
        sys::RegistryDeleteTree(HKEY_LOCAL_MACHINE, key);
        return false;
    }
    SetupLog::Write(L"records", L"recorded " + std::to_wstring(files.size()) + L" files of " + folder);
    if (hold) SetupLog::Write(L"records", L"holding " + std::to_wstring(hold->Count()) + L" files of " + folder);
    return true;
}

bool FolderMatchesRecord(const std::wstring& folder, const std::wstring& output, sys::HeldFiles* hold) {
    FileHashes recorded, present;
    if (!ReadRecord(RecordKey(folder), recorded) || recorded.empty()) {
        SetupLog::Write(L"records", L"no record of " + folder);
        return false;
    }
    // Listed without hashing: only recorded files are hashed below, once no unrecorded file was
    // found.
    if (!ListFiles(folder, L"", false, present)) {
        SetupLog::Write(L"records", L"cannot list " + folder);
        return false;
    }
    for (const auto& p : present) {
        // A file named output is the one entry allowed beyond the record; an empty output allows
        // none.
        if (!recorded.count(p.first) && !(!output.empty() && p.first == output)) {
            SetupLog::Write(L"records", L"unrecorded file " + folder + L"\\" + p.first);
            return false;
        }
    }
    for (const auto& r : recorded) {
        if (!present.count(r.first)) {
            SetupLog::Write(L"records", L"missing recorded file " + folder + L"\\" + r.first);
            return false;
        }
        // Held before hashing, so the content compared is the content kept for use.
        if (!HoldFile(hold, folder + L"\\" + r.first)) return false;
        if (FileSha256Text(folder + L"\\" + r.first) != r.second) {
            SetupLog::Write(L"records", folder + L"\\" + r.first + L" differs from its record");
            return false;
        }
    }
    if (hold) SetupLog::Write(L"records", L"holding " + std::to_wstring(hold->Count()) + L" files of " + folder);
    return true;
}
