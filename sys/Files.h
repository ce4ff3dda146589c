#pragma once
// File and folder operations every layer needs, with the setup's rules for
// writing: a file that callers judge by its presence is written beside its
// final name and moved into place only when complete.
#include "sys/Handles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// True when a file or folder exists at path.
bool PathExists(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
// Size of a file; -1 when it cannot be read.
int64_t FileSize(const std::wstring& path);

// The whole file; false when it cannot be opened or read in full. Files
// larger than maxBytes are refused rather than read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes, int64_t maxBytes = 64 << 20);

// Writes bytes to path + ".part" and moves that over path once everything is
// on disk. On failure no partial file is left and an existing file at path is
// unchanged.
bool WriteFileStaged(const std::wstring& path, const std::string& bytes);

// Copies source to target + ".new" and moves that over target. A failed copy
// leaves the old target as it was.
bool ReplaceFileStaged(const std::wstring& target, const std::wstring& source);

// Creates a folder and every missing parent; true when it exists afterwards.
bool CreateFolderTree(const std::wstring& path);

// Deletes a file; a file that is not there is not an error. Returns whether
// no file is left at path.
bool DeleteFileQuietly(const std::wstring& path);

// Deletes a file that failed, clearing a read-only attribute first, so that it
// is fetched again. Returns whether no file is left at path; *error receives
// the system's error code when one is.
bool DeleteFileEvenReadOnly(const std::wstring& path, unsigned long* error = nullptr);

// Deletes a folder with everything in it (read-only files too; links are
// removed, not followed). Returns whether nothing is left at path.
bool DeleteFolderTree(const std::wstring& path);

// Files held open for reading, with no write or delete sharing: while they
// are held no program can write, replace, rename or remove them, and they can
// still be read, loaded and started. What is checked before it is used is
// held from the check until the use, so that nothing is swapped in between.
class HeldFiles {
public:
    // Holds one more file; false (with the system's error) when it cannot be
    // opened so, as when another program has it open for writing.
    bool Hold(const std::wstring& path);
    void Release() { handles_.clear(); }
    std::size_t Count() const { return handles_.size(); }

private:
    std::vector<FileHandle> handles_;
};

}  // namespace sys
