/*
 * Creates each file by NtCreateFile relative to a cached handle on its parent folder. Create
 * splits the path at its last slash or backslash, reopens the folder only when that part differs
 * from the cached path, then opens the leaf with FILE_CREATE, so an existing file makes the call
 * fail. NT status codes become Win32 errors that callers read through GetLastError.
 */
#include "archive/NewFiles.h"

#include <winternl.h>

HANDLE NewFiles::Create(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    // With no separator, or nothing after the last one, there is no leaf to create, so the path is
    // refused before any handle is touched.
    if (slash == std::wstring::npos || slash + 1 == path.size()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring folder = path.substr(0, slash + 1);
    if (!folder_ || folder != folderPath_) {
        // Cleared first so that a failed reopen leaves no cached path that could match on the next
        // call.
        folderPath_.clear();
        folder_.reset(CreateFileW(folder.c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!folder_) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        folderPath_ = folder;
    }
    std::wstring leaf = path.substr(slash + 1);
    UNICODE_STRING name;
    name.Buffer = &leaf[0];
    name.Length = name.MaximumLength = static_cast<USHORT>(leaf.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, folder_.get(), nullptr);
    IO_STATUS_BLOCK io = {};
    HANDLE file = INVALID_HANDLE_VALUE;
    const NTSTATUS status = NtCreateFile(&file, GENERIC_WRITE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io,
                                         nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, FILE_CREATE,
                                         FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return INVALID_HANDLE_VALUE;
    }
    return file;
}
