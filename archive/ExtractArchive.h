#pragma once
#include <string>

// What stopped an extraction or a test, for the log and for the caller's
// choice of message.
struct ExtractFailure {
    std::wstring file;               // the entry, or the file on disk, that failed
    unsigned long systemError = 0;   // Windows error of a file that could not be written
    int libraryCode = 0;             // the library's ERAR_* code
    bool refused = false;            // an entry refused as unsafe
    // No room left on the destination's drive, or too little for what the
    // archive declares.
    bool DiskFull() const { return systemError == 112 || systemError == 39; }
    // "entry X: error N" for the log.
    std::wstring Describe() const;
};

// Unpacks every entry of a RAR archive under destFolder, keeping the stored
// paths. Stops at the first entry that fails; the archive is closed on return.
// destFolder must be shorter than 256 characters. When launcherFolder is given
// and an entry <folder>\HD-RunApp.exe exists, it receives destFolder\<folder>
// (the last such entry wins); otherwise it is left as it was. An entry whose
// name would leave the destination, a link, a name too long for Windows'
// paths, or an entry that leaves its unpacked size open is refused. So is an
// archive whose entries declare more bytes than the destination's drive had
// free, at the header that passes the free space (with a full disk's error).
// When failure is given it says what failed.
bool ExtractArchive(const std::wstring& destFolder, const std::wstring& archivePath,
                    std::wstring* launcherFolder, ExtractFailure* failure = nullptr);

// Reads every entry and tests its checksum without writing anything; the
// names are judged as an extraction into destFolder would judge them. False
// for an archive that cannot be opened, is cut short or damaged, or holds an
// entry an extraction would refuse; an archive that would not fit the
// destination's free space (its NTFS streams counted) fails as a full disk,
// before the data of the entry that passes it is read.
bool TestArchive(const std::wstring& archivePath, const std::wstring& destFolder,
                 ExtractFailure* failure = nullptr);
