/*
 * Provides file-system helpers: existence and size checks, reading a whole file, staged writes and
 * replacements, and recursive creation and deletion of folders. HeldFiles keeps files open so that
 * others cannot change them. FileHandle closes each file handle when it leaves scope, which lets
 * the failure paths delete their staging files once the handle is reset.
 */
#include "sys/Files.h"
#include "sys/Handles.h"

#include <algorithm>

namespace sys {

bool PathExists(const std::wstring& path) {
    // An empty path counts as absent without asking the system.
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::wstring& path) {
    DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    // The two 32-bit halves are joined into one size; a high part of 1 with a low part of 0 gives
    // 4294967296.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes, int64_t maxBytes) {
    bytes.clear();
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size;
    // A file larger than maxBytes is refused, not cut short.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > maxBytes) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        // A read of 0 bytes before the end means the file shrank while it was being read. The
        // buffer is cleared so the caller never gets partial contents.
        if (!ReadFile(file.get(), &bytes[done], want, &got, nullptr) || got == 0) {
            bytes.clear();
            return false;
        }
        done += got;
    }
    return true;
}

// The bytes go to path+".part" first, are flushed, and are then renamed over path. On any failure
// the .part file is removed and the target is left untouched.
bool WriteFileStaged(const std::wstring& path, const std::string& bytes) {
    const std::wstring part = path + L".part";
    {
        FileHandle file(CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD wrote = 0;
            DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
            if (!WriteFile(file.get(), bytes.data() + done, want, &wrote, nullptr) || wrote == 0) {
                // The part file was opened with no sharing, so its handle must close before
                // DeleteFileW can remove it.
                file.reset();
                DeleteFileW(part.c_str());
                return false;
            }
            done += wrote;
        }
        if (!FlushFileBuffers(file.get())) {
            file.reset();
            DeleteFileW(part.c_str());
            return false;
        }
    }
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move is written to disk.
    if (!MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(part.c_str());
        return false;
    }
    return true;
}

bool ReplaceFileStaged(const std::wstring& target, const std::wstring& source) {
    if (target.empty() || source.empty()) return false;
    const std::wstring staging = target + L".new";
    // The copy goes to target+".new" beside the target, so the target is only replaced once a full
    // copy exists.
    if (!CopyFileW(source.c_str(), staging.c_str(), FALSE)) {
        DeleteFileW(staging.c_str());
        return false;
    }
    if (!MoveFileExW(staging.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(staging.c_str());
        return false;
    }
    return true;
}

bool CreateFolderTree(const std::wstring& path) {
    if (path.empty()) return false;
    if (IsDirectory(path)) return true;
    std::wstring trimmed = path;
    while (trimmed.size() > 3 && (trimmed.back() == L'\\' || trimmed.back() == L'/')) trimmed.pop_back();
    size_t cut = trimmed.find_last_of(L"\\/");
    // cut > 0 skips a path whose only separator is its first character.
    if (cut != std::wstring::npos && cut > 0) {
        std::wstring parent = trimmed.substr(0, cut);
        // "C:" alone is the drive; stop there.
        if (!(parent.size() == 2 && parent[1] == L':') && !CreateFolderTree(parent)) return false;
    }
    // A failed CreateDirectoryW still counts as success when the folder exists by then, for
    // example because another process created it first.
    return CreateDirectoryW(trimmed.c_str(), nullptr) || IsDirectory(trimmed);
}

bool DeleteFileQuietly(const std::wstring& path) {
    if (path.empty()) return true;
    if (DeleteFileW(path.c_str())) return true;
    // A failed delete still counts as success when the path no longer exists.
    return !PathExists(path);
}

bool DeleteFileEvenReadOnly(const std::wstring& path, unsigned long* error) {
    if (path.empty()) return true;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing path counts as already deleted.
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileW(path.c_str())) return true;
    // *error is written only when DeleteFileW fails.
    if (error) *error = GetLastError();
    return !PathExists(path);
}

bool DeleteFolderTree(const std::wstring& path) {
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileEvenReadOnly(path);
    // A reparse point, such as a junction, is not entered, so only the link is removed and never
    // the contents it points to.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                // Failures in children are ignored here; the RemoveDirectoryW below fails if
                // anything is still inside.
                DeleteFolderTree(path + L"\\" + name);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return RemoveDirectoryW(path.c_str()) || !PathExists(path);
}

// The file is opened with read sharing only, so others can read it but cannot write or delete it
// while handles_ keeps the handle open.
bool HeldFiles::Hold(const std::wstring& path) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    handles_.push_back(std::move(file));
    return true;
}

}  // namespace sys
