#pragma once
#include <windows.h>
#include <dll.hpp>
#include <string>

#include "sys/Handles.h"

struct RarArchiveTraits {
    static HANDLE invalid() { return nullptr; }
    static void close(HANDLE h) { RARCloseArchive(h); }
};
using RarArchive = UniqueHandle<HANDLE, RarArchiveTraits>;

// One archive opened for extraction through the UnRAR library's DLL interface:
// the open handle, the header record reused for every entry and the
// destination buffer the library reads. Not copyable; one extraction at a time.
class RarExtractor {
public:
    static constexpr size_t kDestinationChars = 256;

    RarExtractor();
    RarExtractor(const RarExtractor&) = delete;
    RarExtractor& operator=(const RarExtractor&) = delete;

    // Copies the folder into the destination buffer; false when it does not fit.
    bool SetDestination(const std::wstring& folder);
    bool Open(const std::wstring& archivePath);
    // Reads the next entry header; false at the normal end or on an error.
    bool Next();
    std::wstring EntryName() const;
    // Symbolic links and junctions may point anywhere; plain entries cannot.
    bool EntryIsLink() const;
    // Extracts the entry whose header was read last.
    bool Extract();
    void Close();

    // Library code of the last call (ERAR_*); ERAR_END_ARCHIVE after the last entry.
    int LastError() const { return lastError_; }

private:
    RarArchive archive_;
    RARHeaderDataEx header_;
    wchar_t destination_[kDestinationChars];
    int lastError_ = ERAR_SUCCESS;
};
