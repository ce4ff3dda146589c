/*
 * Keeps an unfinished download as two files beside its target: a temporary file of the bytes
 * received so far and a small text file of key=value lines naming the server copy they came from.
 * A PartialFile opens the temporary file at an offset, appends to it, and then either commits it
 * (size checked, moved onto the target, info file deleted) or discards both files. LoadIdentity,
 * SaveIdentity and HeldBytes work on the files by path, not through the open handle, so they also
 * work while nothing is open. Commit and Discard close the handle before touching the files.
 */
#include "PartialFile.h"

#include <stdlib.h>

#include <utility>

namespace {

const wchar_t kTempSuffix[] = L".dltemp";
const wchar_t kInfoSuffix[] = L".dlinfo";
// LoadIdentity refuses info files above 64 KiB before allocating anything for them.
const uint64_t kMaxInfoSize = 64 * 1024;

// A file that is already absent counts as deleted, so true means the path ends up free; any other
// failure, such as a sharing violation, gives false.
bool DeleteIfThere(const std::wstring& path) {
    return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
           GetLastError() == ERROR_PATH_NOT_FOUND;
}

// Header values end up in a line-based file: no line breaks inside.
bool OneLine(const std::string& value) { return value.find_first_of("\r\n") == std::string::npos; }

}  // namespace

std::wstring TempPathOf(const std::wstring& target) { return target + kTempSuffix; }
std::wstring InfoPathOf(const std::wstring& target) { return target + kInfoSuffix; }

bool PartialExists(const std::wstring& target) {
    const DWORD attributes = GetFileAttributesW(TempPathOf(target).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemovePartial(const std::wstring& target) {
    // Both deletions always run, so a locked temporary file does not keep a stale info file alive.
    const bool temp = DeleteIfThere(TempPathOf(target));
    const bool info = DeleteIfThere(InfoPathOf(target));
    return temp && info;
}

PartialFile::PartialFile(std::wstring target) : target_(std::move(target)) {}

PartialFile::~PartialFile() { Close(); }

bool PartialFile::LoadIdentity(RemoteIdentity* identity) const {
    HANDLE file = CreateFileW(InfoPathOf(target_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    std::string text;
    bool ok = GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) <= kMaxInfoSize;
    if (ok) {
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file skips ReadFile; it then fails below because it has no total line.
        ok = text.empty() || (ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &got, nullptr) &&
                              got == text.size());
    }
    CloseHandle(file);
    if (!ok) return false;

    RemoteIdentity read;
    bool sawTotal = false;
    size_t at = 0;
    // Lines split at '\n' only, so a '\r' stays in the value; lines without '=' and unknown keys
    // are skipped, and for a repeated key the last one wins.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "url") {
            read.url = value;
        } else if (key == "total") {
            sawTotal = true;
            if (value != "unknown") {
                char* stop = nullptr;
                read.total = strtoull(value.c_str(), &stop, 10);
                // strtoull stops at the first non-digit: "12x" leaves stop on 'x' and fails, while
                // an empty value leaves stop on the terminator, hence the separate empty check.
                if (value.empty() || *stop != '\0') return false;
                read.totalKnown = true;
            }
        } else if (key == "etag") {
            read.etag = value;
        } else if (key == "last-modified") {
            read.lastModified = value;
        }
    }
    // Without a total line the file counts as unreadable and *identity is left untouched.
    if (!sawTotal) return false;
    *identity = read;
    return true;
}

bool PartialFile::SaveIdentity(const RemoteIdentity& identity) const {
    // A line break in a value would add lines that LoadIdentity reads back as extra keys.
    if (!OneLine(identity.url) || !OneLine(identity.etag) || !OneLine(identity.lastModified)) return false;
    std::string text = "url=" + identity.url + "\n";
    text += "total=" + (identity.totalKnown ? std::to_string(identity.total) : std::string("unknown")) + "\n";
    text += "etag=" + identity.etag + "\n";
    text += "last-modified=" + identity.lastModified + "\n";
    // CREATE_ALWAYS replaces any earlier info file instead of leaving its tail behind.
    HANDLE file = CreateFileW(InfoPathOf(target_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    return ok;
}

uint64_t PartialFile::HeldBytes() const {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(TempPathOf(target_).c_str(), GetFileExInfoStandard, &data)) return 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool PartialFile::OpenAt(uint64_t offset, DWORD* error) {
    Close();
    const std::wstring path = TempPathOf(target_);
    // Starting from zero makes a new file rather than cutting the old one to
    // nothing: ext4 flushes a file that was truncated to zero when it is
    // closed, which costs a third of the time of a fast download.
    if (offset == 0) DeleteIfThere(path);
    // OPEN_ALWAYS keeps existing bytes so a resume can continue after them.
    file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    LARGE_INTEGER size = {}, at = {};
    at.QuadPart = static_cast<LONGLONG>(offset);
    // SetEndOfFile runs only when the size differs from offset: a 1000-byte file opened at 600 is
    // cut to 600, and the next Append writes at byte 600.
    if (!GetFileSizeEx(file_, &size) || !SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) ||
        (size.QuadPart != at.QuadPart && !SetEndOfFile(file_))) {
        *error = GetLastError();
        Close();
        return false;
    }
    return true;
}

// A short write is written on from where it stopped: on a full disk the
// next write fails with the disk's own code (Wine first writes what fits and
// reports success).
bool PartialFile::Append(const void* data, DWORD size, DWORD* error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file_, bytes, size, &written, nullptr)) {
            *error = GetLastError();
            return false;
        }
        // Without this check a write that always returns zero bytes would loop forever.
        if (written == 0) {
            *error = ERROR_DISK_FULL;  // took nothing and said nothing: no room
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

void PartialFile::Close() {
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
}

bool PartialFile::Commit(bool sizeKnown, uint64_t expected, DWORD* error) {
    Close();
    // HeldBytes reads the size after Close, so it covers every appended byte; expected 5000 with
    // 4990 held fails and keeps the temporary file.
    if (sizeKnown && HeldBytes() != expected) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    if (!MoveFileExW(TempPathOf(target_).c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *error = GetLastError();
        return false;
    }
    // The result is ignored; with the temporary file gone, PartialExists reports no partial
    // download even if the info file remains.
    DeleteIfThere(InfoPathOf(target_));
    return true;
}

void PartialFile::Discard() {
    Close();
    RemovePartial(target_);
}
