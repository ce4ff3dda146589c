#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "archive/NewFiles.h"
#include "sys/Handles.h"

// Writes the files of plain archive entries as the library would leave them,
// with fewer system calls: each file is created new (never over an existing
// one), filled, given its last write time and attributes through the open
// handle and closed. The file of an entry that fails is deleted.
//
// With writeBehind the bytes are copied and written by a thread of its own
// while the caller unpacks the next entries. Files are still completed in
// order, and after a failure nothing later is kept: files created meanwhile
// are deleted. The failure then surfaces at the caller's next call.
class EntryFiles {
public:
    explicit EntryFiles(bool writeBehind);
    // Waits for the writer; a file neither finished nor discarded is deleted.
    ~EntryFiles();
    EntryFiles(const EntryFiles&) = delete;
    EntryFiles& operator=(const EntryFiles&) = delete;

    // Starts the file of the next entry, making the folders above it first
    // where they are missing. False when it cannot be created new (it exists,
    // ...; nothing is left behind) and after an earlier failure. The writer
    // creates the file itself once the name is found free; if it then cannot,
    // that is a failure.
    bool Create(const std::wstring& path);
    // Appends to the file being written; false once writing has failed.
    bool Write(const uint8_t* bytes, size_t size);
    // Completes the file: its last write time (a FILETIME value, 0 when none
    // is stored) and attributes are set, and it is closed.
    bool Finish(uint64_t modified, uint32_t attributes);
    // Deletes the file being written.
    void Discard();
    // A folder entry: the folder is made where it is missing, then given its
    // last write time and attributes once the files handed over before it
    // are complete. False (nothing done) when something else is in its place
    // or it cannot be made, and after an earlier failure.
    bool Folder(const std::wstring& path, uint64_t modified, uint32_t attributes);
    // Waits until every file handed over is complete; false when one failed.
    bool Flush();
    // What failed, for the log; empty while nothing has.
    std::wstring Error() const;
    // The file that failed and the system's error code; empty and 0 while
    // nothing has.
    std::wstring ErrorPath() const;
    unsigned long ErrorCode() const;

private:
    struct Step {
        enum Kind { Open, Data, Finish, Discard, Folder } kind;
        HANDLE file = INVALID_HANDLE_VALUE;
        std::wstring path;
        std::vector<uint8_t> bytes;
        uint64_t modified = 0;
        uint32_t attributes = 0;
    };

    static DWORD WINAPI WriterMain(void* self);
    void WriterLoop();
    void Hand(Step&& step);
    void Run(Step& step);
    bool WriteCurrent(const uint8_t* bytes, size_t size);
    HANDLE OpenNew(const std::wstring& path);
    static void CreateFoldersAbove(const std::wstring& path);
    void CloseCurrent(bool keep);
    void Fail(const wchar_t* what, const std::wstring& path, DWORD error);
    bool Failed() const;

    bool writeBehind_;
    // The file being written; touched by the writer only (the caller's
    // thread when there is no writer).
    HANDLE current_ = INVALID_HANDLE_VALUE;
    std::wstring currentPath_;
    NewFiles newFiles_;

    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    std::deque<Step> queue_;
    std::vector<std::vector<uint8_t>> spare_;  // emptied buffers for reuse
    size_t queuedBytes_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    bool failed_ = false;
    std::wstring error_;
    std::wstring errorPath_;
    DWORD errorCode_ = 0;
    Handle writer_;
};
