#include "archive/ExtractArchive.h"

#include "archive/EntryFiles.h"
#include "archive/EntryName.h"
#include "archive/RarExtractor.h"
#include "log/SetupLog.h"
#include "sys/Handles.h"

// Plain files and folders are unpacked by the library and written here: the
// library's own way costs a lookup, a create, a close and an open-set-close of
// the attributes per file, each a round trip to the server under Wine, where
// the per-file cost dominates a package of thousands of small files. Links,
// names the library would correct, files that exist already and everything
// else are extracted by the library itself.

namespace {
void Log(const std::wstring& text) { SetupLog::Write(L"extract", text); }

std::wstring Code(int code) { return L" (code " + std::to_wstring(code) + L")"; }

// The bytes of one entry on their way to its file. Bytes beyond the entry's
// size are NTFS streams stored after it (after a folder too), which only the
// library writes.
class FileSink : public EntryDataSink {
public:
    FileSink(EntryFiles& files, uint64_t size) : files_(files), size_(size) {}
    bool Data(const uint8_t* bytes, size_t size) override {
        const uint64_t room = seen_ < size_ ? size_ - seen_ : 0;
        const size_t own = size < room ? size : static_cast<size_t>(room);
        seen_ += size;
        return own == 0 || files_.Write(bytes, own);
    }
    bool HasStreams() const { return seen_ > size_; }

private:
    EntryFiles& files_;
    const uint64_t size_;
    uint64_t seen_ = 0;
};

// Writing beside the unpacking pays only with a second processor to run on.
bool CanWriteBehind() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return false;
    return (process & (process - 1)) != 0;
}

// Free bytes for this process on the drive of folder, or of the nearest
// folder above it that exists (the destination may not be made yet).
bool FreeBytesFor(const std::wstring& folder, uint64_t& freeBytes, DWORD& error) {
    std::wstring path = folder;
    for (;;) {
        while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
        const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
        const size_t cut = path.find_last_of(L"\\/");
        if (cut == std::wstring::npos) {
            path.clear();  // the current folder's drive
            break;
        }
        path.resize(cut);
    }
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(path.empty() ? nullptr : (path + L"\\").c_str(), &available, nullptr, nullptr)) {
        error = GetLastError();
        return false;
    }
    freeBytes = available.QuadPart;
    return true;
}


class Extraction {
public:
    Extraction(const std::wstring& destFolder, const std::wstring& archivePath, ExtractFailure* failure)
        : dest_(destFolder), archive_(archivePath), files_(CanWriteBehind()), ownFiles_(!destFolder.empty()),
          failure_(failure ? *failure : ownFailure_) {}

    bool Open() {
        DWORD error = 0;
        roomKnown_ = FreeBytesFor(dest_, room_, error);
        if (!roomKnown_) Log(L"free space for " + dest_ + L" unknown (error " + std::to_wstring(error) + L")");
        if (!rar_.SetDestination(dest_)) {
            Log(L"destination folder too long (" + std::to_wstring(dest_.size()) + L" chars): " + dest_);
            return Failed(dest_, 0);
        }
        if (!rar_.Open(archive_)) {
            Log(L"cannot open " + archive_ + Code(rar_.LastError()));
            return Failed(archive_, rar_.LastError());
        }
        Log(L"opened " + archive_ + L" into " + dest_);
        return true;
    }

    bool Run(std::wstring* launcherFolder) {
        while (rar_.Next()) {
            const std::wstring name = rar_.EntryName();
            if (Refused(name) || BeyondRoom(name)) return Settle(false);
            if (launcherFolder) MatchLauncherEntry(dest_, name, launcherFolder);
            if (!ExtractEntry(name)) return Settle(false);
            ++entries_;
        }
        if (!EndedCleanly()) return Settle(false);
        if (!Settle(true)) return false;
        Log(L"extracted " + std::to_wstring(entries_) + L" entries from " + archive_ + L" (" +
            std::to_wstring(byLibrary_) + L" by the library)");
        return true;
    }

    // Every entry read and checked as Run would, nothing written.
    bool Test() {
        while (rar_.Next()) {
            const std::wstring name = rar_.EntryName();
            if (Refused(name) || BeyondRoom(name)) return Settle(false);
            TestSink sink(*this, name, rar_.EntrySize());
            if (!rar_.Unpack(sink)) {
                if (beyondRoom_) return Settle(false);
                Log(L"test: entry " + name + L" of " + archive_ + L" failed" + Code(rar_.LastError()));
                return Settle(Failed(name, rar_.LastError()));
            }
            ++entries_;
        }
        if (!EndedCleanly()) return Settle(false);
        if (!EndsWithEndBlock()) {
            Log(L"test: " + archive_ + L" does not end with its end-of-archive block: it is cut short");
            return Settle(Failed(archive_, ERAR_BAD_DATA));
        }
        Log(L"tested " + std::to_wstring(entries_) + L" entries of " + archive_);
        return Settle(true);
    }

private:
    // Reads an entry's bytes without keeping them. Those past the entry's own
    // size are its NTFS streams, which an extraction writes too: they count
    // against the room, and stop the entry once past it.
    class TestSink : public EntryDataSink {
    public:
        TestSink(Extraction& owner, const std::wstring& name, uint64_t size)
            : owner_(owner), name_(name), size_(size) {}
        bool Data(const uint8_t*, size_t size) override {
            const uint64_t from = seen_ > size_ ? seen_ : size_;
            seen_ += size;
            return seen_ <= from || owner_.Take(name_, seen_ - from);
        }

    private:
        Extraction& owner_;
        const std::wstring& name_;
        const uint64_t size_;
        uint64_t seen_ = 0;
    };

    bool Failed(const std::wstring& file, int libraryCode, unsigned long systemError = 0) {
        failure_.file = file;
        failure_.libraryCode = libraryCode;
        failure_.systemError = systemError;
        return false;
    }

    // Names that would leave the destination, links, names too long for the
    // paths Windows programs can open, and entries that leave their size open
    // (the library would unpack them as far as their data goes).
    bool Refused(const std::wstring& name) {
        const wchar_t* why = nullptr;
        if (!IsContainedEntryName(name) || rar_.EntryIsLink()) why = L"it would reach outside the destination";
        else if (HasOverlongComponent(name)) why = L"a part of its name is longer than Windows allows";
        else if (!rar_.EntrySizeKnown()) why = L"its unpacked size is not declared";
        if (!why) return false;
        Log(L"refused entry " + name + L": " + why);
        Failed(name, 0);
        failure_.refused = true;
        return true;
    }

    // What the entries declare, counted up to this one, must fit the free
    // space the destination had: a package that would fill the drive is
    // refused at the header that passes it, before its data is read.
    bool BeyondRoom(const std::wstring& name) {
        return !rar_.EntryIsFolder() && !Take(name, rar_.EntrySize());
    }

    // Counts bytes the destination will have to hold; false (the failure a
    // full disk gives) once they pass its free space.
    bool Take(const std::wstring& name, uint64_t bytes) {
        declared_ += bytes;
        if (!roomKnown_ || declared_ <= room_) return true;
        Log(L"refused " + archive_ + L": with entry " + name + L" it unpacks to " + std::to_wstring(declared_) +
            L" bytes or more, and " + dest_ + L" has " + std::to_wstring(room_) + L" bytes free");
        beyondRoom_ = true;
        return Failed(archive_, 0, ERROR_DISK_FULL);
    }

    bool EndsWithEndBlock() const {
        FileHandle file(CreateFileW(archive_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size, at;
        if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart < LONGLONG(kArchiveEndBytes)) return false;
        at.QuadPart = size.QuadPart - LONGLONG(kArchiveEndBytes);
        std::string tail(kArchiveEndBytes, '\0');
        DWORD got = 0;
        return SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) &&
               ReadFile(file.get(), &tail[0], DWORD(tail.size()), &got, nullptr) && got == tail.size() &&
               EndsWithEndOfArchive(tail);
    }

    // The entries ran out at the archive's end, not at a damaged header.
    bool EndedCleanly() {
        if (rar_.LastError() == ERAR_END_ARCHIVE) return true;
        Log(L"damaged header after " + std::to_wstring(entries_) + L" entries of " + archive_ +
            Code(rar_.LastError()));
        return Failed(archive_, rar_.LastError());
    }

    bool ExtractEntry(const std::wstring& name) {
        if (ownFiles_ && rar_.EntryIsPlain() && IsPlainEntryPath(name)) {
            const std::wstring path = EntryDestination(dest_, name);
            if (path.size() < MAX_PATH) {
                if (rar_.EntryIsFolder()) {
                    if (files_.Folder(path, rar_.EntryModified(), rar_.EntryAttributes())) return PassEntry(name);
                } else if (files_.Create(path)) {
                    return WriteEntry(name);
                }
            }
        }
        return LibraryEntry(name);
    }

    bool WriteEntry(const std::wstring& name) {
        FileSink sink(files_, rar_.EntrySize());
        if (!rar_.Unpack(sink)) {
            files_.Discard();
            // A write that failed names its own file, which may belong to an
            // entry before this one.
            if (!files_.Error().empty()) return WriterFailed();
            Log(L"entry " + name + L" failed" + Code(rar_.LastError()));
            return Failed(name, rar_.LastError());
        }
        if (!sink.HasStreams()) return files_.Finish(rar_.EntryModified(), rar_.EntryAttributes()) || WriterFailed();
        files_.Discard();
        return Streams(name);
    }

    // A folder made here: the library only reads past its header.
    bool PassEntry(const std::wstring& name) {
        FileSink sink(files_, 0);
        if (!rar_.Unpack(sink)) {
            Log(L"entry " + name + L" failed" + Code(rar_.LastError()));
            return Failed(name, rar_.LastError());
        }
        return !sink.HasStreams() || Streams(name);
    }

    // The library writes NTFS streams; it also takes the rest of the archive,
    // which likely carries streams on more entries.
    bool Streams(const std::wstring& name) {
        ownFiles_ = false;
        Log(L"entry " + name + L" carries NTFS streams: the library extracts it and the rest");
        return Reopen() && LibraryEntry(name);
    }

    bool LibraryEntry(const std::wstring& name) {
        if (!files_.Flush()) return WriterFailed();  // the files before it come first
        if (!rar_.Extract()) {
            const int code = rar_.LastError();
            const bool written = code == ERAR_EWRITE || code == ERAR_ECREATE;
            const unsigned long system = written ? rar_.LastSystemError() : 0;
            Log(L"entry " + name + L" failed" + Code(code) +
                (system ? L" (error " + std::to_wstring(system) + L")" : L""));
            return Failed(name, code, system);
        }
        ++byLibrary_;
        return true;
    }

    bool WriterFailed() {
        Log(L"extraction failed: " + files_.Error());
        return Failed(files_.ErrorPath(), ERAR_EWRITE, files_.ErrorCode());
    }

    // Opens the archive again at the entry just read (the library cannot go back).
    bool Reopen() {
        if (!files_.Flush()) return WriterFailed();
        if (!rar_.Open(archive_)) return Failed(archive_, rar_.LastError());
        for (int i = 0; i < entries_; ++i) {
            if (!rar_.Next() || !rar_.Skip()) return Failed(archive_, rar_.LastError());
        }
        return rar_.Next() || Failed(archive_, rar_.LastError());
    }

    // Waits for the files handed over; the result is false when one failed.
    bool Settle(bool ok) {
        if (!files_.Flush()) {
            // Only the first failure counts: it is the one the others follow from.
            if (ok || failure_.file.empty()) WriterFailed();
            else Log(L"extraction failed: " + files_.Error());
            ok = false;
        }
        rar_.Close();
        return ok;
    }

    const std::wstring& dest_;
    const std::wstring& archive_;
    RarExtractor rar_;
    EntryFiles files_;
    bool ownFiles_;
    int entries_ = 0;
    int byLibrary_ = 0;
    uint64_t room_ = 0;       // free bytes for the destination when opened
    bool roomKnown_ = false;
    uint64_t declared_ = 0;   // bytes the entries so far put there
    bool beyondRoom_ = false;
    ExtractFailure ownFailure_;
    ExtractFailure& failure_;
};
}  // namespace

std::wstring ExtractFailure::Describe() const {
    std::wstring text = file.empty() ? L"(no file)" : file;
    if (refused) return text + L": refused";
    if (systemError) return text + L": error " + std::to_wstring(systemError);
    return text + L": archive code " + std::to_wstring(libraryCode);
}

bool ExtractArchive(const std::wstring& destFolder, const std::wstring& archivePath,
                    std::wstring* launcherFolder, ExtractFailure* failure) {
    Extraction extraction(destFolder, archivePath, failure);
    return extraction.Open() && extraction.Run(launcherFolder);
}

bool TestArchive(const std::wstring& archivePath, const std::wstring& destFolder, ExtractFailure* failure) {
    Extraction test(destFolder, archivePath, failure);
    return test.Open() && test.Test();
}
