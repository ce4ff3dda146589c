#include "emulator/TargetFolder.h"
#include "log/SetupLog.h"
#include "stage/EmulatorComponent.h"
#include "sys/Files.h"
#include "sys/Pause.h"
#include "sys/Registry.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

// How long a held mark is given to come free: 20 looks, 250 ms apart.
constexpr int kMarkWaitSteps = 20;
constexpr unsigned long kMarkWaitStepMs = 250;

void Log(const std::wstring& text) { SetupLog::Write(L"emulator", text); }

std::wstring MarkPath(const std::wstring& folder) { return folder + L"\\" + kUnfinishedMark; }
std::wstring RecordPath(const std::wstring& folder) { return folder + L"\\" + kUnpackedRecord; }

std::wstring ErrorText(DWORD error) { return L" (error " + std::to_wstring(error) + L")"; }

// The mark, opened so that no other run can delete or write it while we hold it.
HANDLE OpenMark(const std::wstring& folder, DWORD disposition) {
    return CreateFileW(MarkPath(folder).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The names in a folder, "." and ".." aside.
std::vector<std::wstring> Entries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!search) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search.get(), &found));
    return names;
}

// Every file below folder, as paths relative to it.
void ListFiles(const std::wstring& folder, const std::wstring& relative, std::vector<std::wstring>& files) {
    const std::wstring here = relative.empty() ? folder : folder + L"\\" + relative;
    for (const std::wstring& name : Entries(here)) {
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        const DWORD attributes = GetFileAttributesW((folder + L"\\" + path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) ListFiles(folder, path, files);
        } else {
            files.push_back(path);
        }
    }
}

bool ReadRecord(const std::wstring& folder, UnpackedRecord& record) {
    std::string text;
    return sys::ReadWholeFile(RecordPath(folder), text, 4 << 20) && ParseUnpackedRecord(text, record);
}

std::wstring Parent(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The folder, path itself or the nearest above it, that holds a file of that
// name; empty when none does.
std::wstring NearestHolding(const std::wstring& path, const wchar_t* file) {
    std::wstring at = path;
    while (!at.empty() && (at.back() == L'\\' || at.back() == L'/')) at.pop_back();
    for (; !at.empty(); at = Parent(at))
        if (sys::PathExists(at + L"\\" + file)) return at;
    return {};
}

}  // namespace

bool TargetFolder::Commit() {
    mark_.reset();
    if (sys::DeleteFileQuietly(MarkPath(path_))) return true;
    Log(L"cannot remove the mark " + MarkPath(path_) + ErrorText(GetLastError()));
    return false;
}

void TargetFolder::Remove() {
    if (path_.empty()) return;
    // Everything but the mark first: a stop half-way leaves a marked folder.
    for (const std::wstring& name : Entries(path_))
        if (_wcsicmp(name.c_str(), kUnfinishedMark) != 0) sys::DeleteFolderTree(path_ + L"\\" + name);
    mark_.reset();
    if (!sys::DeleteFolderTree(path_)) Log(L"cannot remove all of " + path_);
}

// A live run holds its folder's mark open without delete sharing.
static bool MarkHeld(const std::wstring& folder) {
    FileHandle mark(OpenMark(folder, OPEN_EXISTING));
    return !mark && GetLastError() == ERROR_SHARING_VIOLATION;
}

TargetFacts ReadTargetFacts(const std::wstring& folder) {
    TargetFacts facts;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    facts.exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!facts.exists) return facts;
    facts.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!facts.isFolder) return facts;
    facts.empty = Entries(folder).empty();
    facts.marked = sys::PathExists(MarkPath(folder));
    facts.markHeld = facts.marked && MarkHeld(folder);
    UnpackedRecord record;
    facts.recorded = ReadRecord(folder, record);
    facts.complete = facts.recorded && MissingRecorded(folder, record).empty();
    facts.registered = RegisteredWithin(folder);
    return facts;
}

// The steps of the choice, with the folder it has taken.
class TargetChooser {
public:
    TargetChooser(TargetFolder& target, unsigned long* error) : target_(target), error_(error) {}

    // Takes the folder as judged; false when it cannot (or must not).
    bool Take(const std::wstring& folder, TargetFinding finding) {
        switch (finding) {
        case TargetFinding::Missing:
            if (!sys::CreateFolderTree(folder)) return Failed(L"cannot create " + folder);
            return Mark(folder, CREATE_ALWAYS);
        case TargetFinding::Empty:
        case TargetFinding::Taken:  // the second place, as the first one gives way to it
            return Mark(folder, OPEN_ALWAYS);
        case TargetFinding::Unfinished:
            // Held from here on: a stop while it is cleared leaves it marked.
            return Mark(folder, OPEN_EXISTING) && Clear(folder);
        case TargetFinding::Orphaned:
        case TargetFinding::Incomplete:
            return Mark(folder, CREATE_ALWAYS) && Clear(folder);
        case TargetFinding::InUse: break;
        }
        return false;
    }

private:
    bool Mark(const std::wstring& folder, DWORD disposition) {
        FileHandle mark(OpenMark(folder, disposition));
        if (!mark) return Failed(L"cannot mark " + folder);
        target_.path_ = folder;
        target_.mark_ = std::move(mark);
        Log(L"target folder " + folder + L" marked unfinished");
        return true;
    }

    bool Clear(const std::wstring& folder) {
        for (const std::wstring& name : Entries(folder)) {
            if (_wcsicmp(name.c_str(), kUnfinishedMark) == 0) continue;
            if (!sys::DeleteFolderTree(folder + L"\\" + name)) return Failed(L"cannot clear " + folder + L"\\" + name);
        }
        Log(L"cleared " + folder);
        return true;
    }

    bool Failed(const std::wstring& what) {
        const DWORD error = GetLastError();
        Log(what + ErrorText(error));
        if (error_) *error_ = error;
        target_.mark_.reset();
        target_.path_.clear();
        return false;
    }

    TargetFolder& target_;
    unsigned long* error_;
};

bool TakeTargetFolder(const std::wstring& drive, TargetFolder& target, unsigned long* error) {
    const std::wstring first = drive + emulator::kTargetFolder;
    TargetChooser chooser(target, error);
    TargetFinding finding = JudgeTarget(ReadTargetFacts(first));
    // Under the machine lock a held mark is a run that is just ending: its lock
    // went with its thread a moment before its files were closed.
    if (finding == TargetFinding::InUse) {
        Log(first + L": in use by another run; waiting for it to end");
        for (int step = 0; step < kMarkWaitSteps; ++step) {
            sys::Pause(kMarkWaitStepMs);
            if (!MarkHeld(first)) break;
        }
        finding = JudgeTarget(ReadTargetFacts(first));
    }
    if (finding != TargetFinding::Missing) Log(first + L": " + TargetFindingName(finding));
    if (finding == TargetFinding::Taken) {
        sys::Pause(3000);
        // Only a plain file of that name gives way; a folder stays and is avoided.
        if (DeleteFileW(first.c_str())) {
            Log(L"removed the file " + first);
            finding = TargetFinding::Missing;
        }
    }
    if (finding != TargetFinding::Taken && finding != TargetFinding::InUse) return chooser.Take(first, finding);

    const std::wstring second = drive + emulator::kTargetFolderAlt;
    Log(L"using " + second);
    const TargetFacts facts = ReadTargetFacts(second);
    finding = JudgeTarget(facts);
    if (finding != TargetFinding::Missing) Log(second + L": " + TargetFindingName(finding));
    if (finding == TargetFinding::InUse || (finding == TargetFinding::Taken && !facts.isFolder)) {
        if (error) *error = ERROR_SHARING_VIOLATION;
        return false;
    }
    return chooser.Take(second, finding);
}

bool WriteUnpackedRecord(const std::wstring& folder, const std::wstring& packageSha256) {
    UnpackedRecord record;
    record.packageSha256.assign(packageSha256.begin(), packageSha256.end());
    ListFiles(folder, L"", record.files);
    // The setup's own two files are not the package's.
    record.files.erase(std::remove_if(record.files.begin(), record.files.end(),
                                      [](const std::wstring& file) {
                                          return _wcsicmp(file.c_str(), kUnfinishedMark) == 0 ||
                                                 _wcsicmp(file.c_str(), kUnpackedRecord) == 0;
                                      }),
                       record.files.end());
    if (sys::WriteFileStaged(RecordPath(folder), UnpackedRecordText(record))) return true;
    Log(L"cannot write " + RecordPath(folder) + ErrorText(GetLastError()));
    return false;
}

std::wstring MissingRecorded(const std::wstring& folder, const UnpackedRecord& record) {
    for (const std::wstring& file : record.files)
        if (!sys::PathExists(folder + L"\\" + file)) return folder + L"\\" + file;
    return {};
}

bool FindUnpackedRecord(const std::wstring& path, UnpackedRecord& record, std::wstring* folder) {
    const std::wstring at = NearestHolding(path, kUnpackedRecord);
    if (at.empty()) return false;
    if (folder) *folder = at;
    return ReadRecord(at, record);
}

bool InUnfinishedFolder(const std::wstring& folder) { return !NearestHolding(folder, kUnfinishedMark).empty(); }

bool RegisteredWithin(const std::wstring& folder) {
    using namespace emulator;
    for (const wchar_t* key : {kRegistryKey, kRegistryKeyChina})
        for (const wchar_t* value : {kValueInstallDir, kValueDataDir, kValueUserDataDir}) {
            std::wstring text;
            if (sys::RegistryReadString(HKEY_LOCAL_MACHINE, key, value, text) && PathWithin(folder, text)) return true;
        }
    return false;
}
