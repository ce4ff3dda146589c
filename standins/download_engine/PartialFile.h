#pragma once
// The unfinished download beside its target: TARGET.dltemp holds the bytes
// received so far (its size is the resume offset, it is only ever appended
// to), TARGET.dlinfo says which file of which server they belong to.
#include <windows.h>

#include <stdint.h>
#include <string>

// What identifies the server's copy of the file.
struct RemoteIdentity {
    std::string url;
    bool totalKnown = false;
    uint64_t total = 0;
    std::string etag;          // strong ETag, empty if the server sent none (or a weak one)
    std::string lastModified;  // Last-Modified as sent, empty if none

    // The If-Range value for resuming, empty when there is no validator.
    const std::string& Validator() const { return etag.empty() ? lastModified : etag; }
};

std::wstring TempPathOf(const std::wstring& target);
std::wstring InfoPathOf(const std::wstring& target);
bool PartialExists(const std::wstring& target);
// Deletes both files; true when none is left.
bool RemovePartial(const std::wstring& target);

class PartialFile {
public:
    explicit PartialFile(std::wstring target);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // The identity stored beside an earlier download; false when it is missing
    // or unreadable.
    bool LoadIdentity(RemoteIdentity* identity) const;
    bool SaveIdentity(const RemoteIdentity& identity) const;
    // Bytes held by the temporary file, 0 when there is none.
    uint64_t HeldBytes() const;

    // Opens (creating) the temporary file, cut to `offset` bytes, positioned
    // at its end. false with the Win32 error on failure.
    bool OpenAt(uint64_t offset, DWORD* error);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    bool Append(const void* data, DWORD size, DWORD* error);
    void Close();
    // Closes the file, checks it holds `expected` bytes (when known) and moves
    // it onto the target, replacing an older one; removes the identity file.
    bool Commit(bool sizeKnown, uint64_t expected, DWORD* error);
    // Closes and deletes both files.
    void Discard();

    const std::wstring& Target() const { return target_; }

private:
    std::wstring target_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
