#pragma once
#include <windows.h>

#include <string>

#include "sys/Handles.h"

// Creates files new (never over an existing one), for writing, shared for
// reading, as CreateFileW with CREATE_NEW would. Each is opened relative to a
// handle on its folder that is kept for the next file: archives list the
// files of a folder together, and Windows (and Wine, for every file) then
// does not walk the whole path again. Names must be plain file names (no
// trailing dot or space, no slash): no path conversion is applied to them.
class NewFiles {
public:
    // INVALID_HANDLE_VALUE on failure, with the Win32 error set.
    HANDLE Create(const std::wstring& path);

private:
    std::wstring folderPath_;
    FileHandle folder_;
};
