#pragma once
#include <windows.h>
#include <dll.hpp>
#include <cstdint>
#include <string>

#include "sys/Handles.h"

struct RarArchiveTraits {
    static HANDLE invalid() { return nullptr; }
    static void close(HANDLE h) { RARCloseArchive(h); }
};
using RarArchive = UniqueHandle<HANDLE, RarArchiveTraits>;

// Receives the unpacked bytes of an entry while the library reads it.
class EntryDataSink {
public:
    virtual ~EntryDataSink() = default;
    // False stops the entry (the library then reports it as failed).
    virtual bool Data(const uint8_t* bytes, size_t size) = 0;
};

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
    // A file or folder of its own (no link, copy or hard link), neither
    // encrypted nor split across volumes, packed by RAR 3 or later (whose NTFS
    // streams reach the data sink; older ones keep them out of sight), of a
    // known size, and whose whole name fits the header record.
    bool EntryIsPlain() const;
    bool EntryIsFolder() const;
    uint64_t EntrySize() const;
    // False for an entry whose header leaves its unpacked size open: the
    // library then unpacks it to the end of its data, however far that is.
    bool EntrySizeKnown() const;
    // Last write time as a FILETIME value; 0 when the archive stores none.
    uint64_t EntryModified() const;
    // The attributes the library would give the extracted file or folder.
    uint32_t EntryAttributes() const;

    // Extracts the entry whose header was read last.
    bool Extract();
    // Unpacks the entry whose header was read last into sink without writing
    // anything: the library checks the data as when extracting. NTFS streams
    // stored after the entry reach the sink after its own bytes.
    bool Unpack(EntryDataSink& sink);
    // Passes over the entry whose header was read last.
    bool Skip();
    void Close();

    // Library code of the last call (ERAR_*); ERAR_END_ARCHIVE after the last entry.
    int LastError() const { return lastError_; }
    // The system's error code when the last call failed (the library's own
    // file writes report only ERAR_EWRITE or ERAR_ECREATE).
    unsigned long LastSystemError() const { return lastSystemError_; }

private:
    static int CALLBACK Callback(UINT message, LPARAM self, LPARAM p1, LPARAM p2);
    bool Process(int operation);

    RarArchive archive_;
    RARHeaderDataEx header_;
    wchar_t destination_[kDestinationChars];
    int lastError_ = ERAR_SUCCESS;
    unsigned long lastSystemError_ = 0;
    EntryDataSink* sink_ = nullptr;
};
