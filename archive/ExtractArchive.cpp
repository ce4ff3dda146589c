#include "archive/ExtractArchive.h"

#include "archive/EntryFiles.h"
#include "archive/EntryName.h"
#include "archive/RarExtractor.h"
#include "log/SetupLog.h"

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

class Extraction {
public:
    Extraction(const std::wstring& destFolder, const std::wstring& archivePath)
        : dest_(destFolder), archive_(archivePath), files_(CanWriteBehind()), ownFiles_(!destFolder.empty()) {}

    bool Open() {
        if (!rar_.SetDestination(dest_)) {
            Log(L"destination folder too long (" + std::to_wstring(dest_.size()) + L" chars): " + dest_);
            return false;
        }
        if (!rar_.Open(archive_)) {
            Log(L"cannot open " + archive_ + Code(rar_.LastError()));
            return false;
        }
        Log(L"opened " + archive_ + L" into " + dest_);
        return true;
    }

    bool Run(std::wstring* launcherFolder) {
        while (rar_.Next()) {
            const std::wstring name = rar_.EntryName();
            if (!IsContainedEntryName(name) || rar_.EntryIsLink()) {
                Log(L"refused entry " + name + L": it would reach outside the destination");
                return Settle(false);
            }
            if (launcherFolder) MatchLauncherEntry(dest_, name, launcherFolder);
            if (!ExtractEntry(name)) return Settle(false);
            ++entries_;
        }
        const bool clean = rar_.LastError() == ERAR_END_ARCHIVE;
        if (!clean) Log(L"damaged header after " + std::to_wstring(entries_) + L" entries" + Code(rar_.LastError()));
        if (!Settle(clean)) return false;
        Log(L"extracted " + std::to_wstring(entries_) + L" entries from " + archive_ + L" (" +
            std::to_wstring(byLibrary_) + L" by the library)");
        return true;
    }

private:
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
            const std::wstring error = files_.Error();
            Log(L"entry " + name + L" failed" + (error.empty() ? Code(rar_.LastError()) : L": " + error));
            return false;
        }
        if (!sink.HasStreams()) return files_.Finish(rar_.EntryModified(), rar_.EntryAttributes());
        files_.Discard();
        return Streams(name);
    }

    // A folder made here: the library only reads past its header.
    bool PassEntry(const std::wstring& name) {
        FileSink sink(files_, 0);
        if (!rar_.Unpack(sink)) {
            Log(L"entry " + name + L" failed" + Code(rar_.LastError()));
            return false;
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
        if (!files_.Flush()) return false;  // the files before it come first
        if (!rar_.Extract()) {
            Log(L"entry " + name + L" failed" + Code(rar_.LastError()));
            return false;
        }
        ++byLibrary_;
        return true;
    }

    // Opens the archive again at the entry just read (the library cannot go back).
    bool Reopen() {
        if (!files_.Flush() || !rar_.Open(archive_)) return false;
        for (int i = 0; i < entries_; ++i) {
            if (!rar_.Next() || !rar_.Skip()) return false;
        }
        return rar_.Next();
    }

    // Waits for the files handed over; the result is false when one failed.
    bool Settle(bool ok) {
        if (!files_.Flush()) {
            Log(L"extraction failed: " + files_.Error());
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
};
}  // namespace

bool ExtractArchive(const std::wstring& destFolder, const std::wstring& archivePath,
                    std::wstring* launcherFolder) {
    Extraction extraction(destFolder, archivePath);
    return extraction.Open() && extraction.Run(launcherFolder);
}
