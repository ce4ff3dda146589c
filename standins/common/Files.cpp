#include "Files.h"
#include "Handle.h"

namespace standin {

namespace {

// Transfers are cut into pieces of at most this many bytes (ReadFile and
// WriteFile take a DWORD).
constexpr size_t kPiece = 1u << 24;
constexpr int64_t kMaxWholeFile = 256 * 1024 * 1024;

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        DWORD want = static_cast<DWORD>(bytes.size() - done < kPiece ? bytes.size() - done : kPiece);
        if (!WriteFile(file, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

// Everything before the last slash or backslash. A bare name gives "", which MakeFolders treats as
// nothing to make.
std::wstring ParentOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // Two passes: the first gets the length in wide characters, the second converts. A length of 0
    // or below yields an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring ModuleFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // When the path is cut short, GetModuleFileNameW fills the whole buffer, so a result equal
        // to the size means trying again with twice the room, e.g. 260 then 520.
        DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

bool FolderExists(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolders(const std::wstring& folder) {
    if (folder.empty() || FolderExists(folder)) return true;
    // Recursion climbs one level at a time. It stops at an empty parent, at a parent equal to the
    // folder, or at one ending in ':', such as "C:" from "C:\a".
    std::wstring parent = ParentOf(folder);
    // Stop at a drive root ("C:") or a share root.
    if (!parent.empty() && parent != folder && parent.back() != L':' && !MakeFolders(parent)) return false;
    // ERROR_ALREADY_EXISTS counts as success, so a folder made meanwhile by another process does
    // not fail the call.
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size;
    // Files over 256 MiB are refused before anything is allocated. A ReadFile that returns 0 bytes
    // early fails the whole read.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxWholeFile) return false;
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(bytes.size() - done < kPiece ? bytes.size() - done : kPiece);
        if (!ReadFile(file.get(), &bytes[done], want, &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

bool WriteStaged(const std::wstring& path, const std::string& bytes) {
    // The process id in the name keeps two processes that write the same path from sharing one
    // temporary file.
    std::wstring temp = path + L".tmp" + std::to_wstring(GetCurrentProcessId());
    {
        // Opened with no sharing. The enclosing block closes the handle before MoveFileExW runs,
        // and the flush puts the bytes on disk before the rename makes them visible.
        Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
            file.reset();
            DeleteFileW(temp.c_str());
            return false;
        }
    }
    // On either failure the temporary file is deleted, so no .tmp file is left beside path.
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool AppendLine(const std::wstring& path, const std::string& utf8Line) {
    // Its result is ignored: if the folder is still missing, the open below fails and false is
    // returned.
    MakeFolders(ParentOf(path));
    // With only FILE_APPEND_DATA access, every write lands at the current end of the file, even
    // while others share it. OPEN_ALWAYS creates the file when it is absent.
    Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    return WriteAll(file.get(), utf8Line + "\r\n");
}

}  // namespace standin
