#include "archive/EntryFiles.h"

#include <utility>

namespace {
// Bytes handed to the writer and not yet written; the caller waits above it.
const size_t kMaxQueuedBytes = 2 << 20;
// Emptied buffers kept for the next entries: small ones only, so a few large
// pieces do not stay allocated.
const size_t kMaxSpareBuffers = 4;
const size_t kMaxSpareCapacity = 1 << 20;
const DWORD kWriterStack = 64 << 10;

class Locked {
public:
    explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~Locked() { ReleaseSRWLockExclusive(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SRWLOCK& lock_;
};

}  // namespace

EntryFiles::EntryFiles(bool writeBehind) : writeBehind_(writeBehind) {
    if (!writeBehind_) return;
    writer_.reset(CreateThread(nullptr, kWriterStack, &EntryFiles::WriterMain, this,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    // Without a thread the files are written on the caller's thread.
    if (!writer_) writeBehind_ = false;
}

EntryFiles::~EntryFiles() {
    Flush();
    if (writer_) {
        {
            Locked hold(lock_);
            stop_ = true;
        }
        WakeAllConditionVariable(&changed_);
        WaitForSingleObject(writer_.get(), INFINITE);  // ends once the queue is empty
    }
    CloseCurrent(false);
}

bool EntryFiles::Create(const std::wstring& path) {
    if (Failed()) return false;
    Step step{Step::Open};
    step.path = path;
    for (int attempt = 0;; ++attempt) {
        DWORD error = 0;
        if (writeBehind_) {
            // The writer creates it. Asking first is cheaper than creating here,
            // and "not found" (not "path not found") also says the folder exists.
            if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
            error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) break;
        } else {
            step.file = OpenNew(path);
            if (step.file != INVALID_HANDLE_VALUE) break;
            error = GetLastError();
        }
        if (error != ERROR_PATH_NOT_FOUND || attempt > 0) return false;
        CreateFoldersAbove(path);
    }
    Hand(std::move(step));
    return true;
}

// The library's way of making the folders above a file: each folder on the
// path is created in turn (one that exists just fails), and a new one has its
// attributes reset.
void EntryFiles::CreateFoldersAbove(const std::wstring& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != L'\\' && path[i] != L'/') continue;
        if (i == 2 && path[1] == L':') continue;  // a drive is no folder to create
        const std::wstring folder = path.substr(0, i);
        if (CreateDirectoryW(folder.c_str(), nullptr)) SetFileAttributesW(folder.c_str(), 0);
    }
}

bool EntryFiles::Write(const uint8_t* bytes, size_t size) {
    if (size == 0) return !Failed();
    if (!writeBehind_) return !failed_ && WriteCurrent(bytes, size);
    Step step{Step::Data};
    {
        Locked hold(lock_);
        while (queuedBytes_ > kMaxQueuedBytes && !failed_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        if (failed_) return false;
        if (!spare_.empty()) {
            step.bytes = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    step.bytes.assign(bytes, bytes + size);
    Hand(std::move(step));
    return true;
}

bool EntryFiles::Finish(uint64_t modified, uint32_t attributes) {
    Step step{Step::Finish};
    step.modified = modified;
    step.attributes = attributes;
    Hand(std::move(step));
    return !Failed();
}

void EntryFiles::Discard() { Hand(Step{Step::Discard}); }

bool EntryFiles::Folder(const std::wstring& path, uint64_t modified, uint32_t attributes) {
    if (Failed()) return false;
    const DWORD found = GetFileAttributesW(path.c_str());
    if (found == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
        CreateFoldersAbove(path);
        if (!CreateDirectoryW(path.c_str(), nullptr)) return false;
    } else if (!(found & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    Step step{Step::Folder};
    step.path = path;
    step.modified = modified;
    step.attributes = attributes;
    Hand(std::move(step));
    return true;
}

bool EntryFiles::Flush() {
    Locked hold(lock_);
    while (!queue_.empty() || busy_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    return !failed_;
}

std::wstring EntryFiles::Error() const {
    Locked hold(lock_);
    return error_;
}

std::wstring EntryFiles::ErrorPath() const {
    Locked hold(lock_);
    return errorPath_;
}

unsigned long EntryFiles::ErrorCode() const {
    Locked hold(lock_);
    return errorCode_;
}

void EntryFiles::Hand(Step&& step) {
    if (!writeBehind_) {
        Run(step);
        return;
    }
    {
        Locked hold(lock_);
        queuedBytes_ += step.bytes.size();
        queue_.push_back(std::move(step));
    }
    WakeAllConditionVariable(&changed_);
}

DWORD WINAPI EntryFiles::WriterMain(void* self) {
    static_cast<EntryFiles*>(self)->WriterLoop();
    return 0;
}

void EntryFiles::WriterLoop() {
    for (;;) {
        Step step{Step::Discard};
        {
            Locked hold(lock_);
            while (queue_.empty() && !stop_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
            if (queue_.empty()) return;
            step = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        Run(step);
        {
            Locked hold(lock_);
            queuedBytes_ -= step.bytes.size();
            busy_ = false;
            if (step.kind == Step::Data && spare_.size() < kMaxSpareBuffers &&
                step.bytes.capacity() <= kMaxSpareCapacity) {
                step.bytes.clear();
                spare_.push_back(std::move(step.bytes));
            }
        }
        WakeAllConditionVariable(&changed_);
    }
}

// One step on the file being written. After a failure only files already
// created are taken back: nothing after the failing entry stays on disk.
void EntryFiles::Run(Step& step) {
    if (failed_) {
        if (step.kind == Step::Open && step.file != INVALID_HANDLE_VALUE) {
            CloseHandle(step.file);
            DeleteFileW(step.path.c_str());
        }
        return;
    }
    switch (step.kind) {
    case Step::Open:
        CloseCurrent(false);  // an entry neither finished nor discarded
        if (step.file == INVALID_HANDLE_VALUE) step.file = OpenNew(step.path);
        if (step.file == INVALID_HANDLE_VALUE) {
            // Found missing a moment ago; whatever keeps it from being created
            // now would stop the library as well.
            Fail(L"cannot create", step.path, GetLastError());
            break;
        }
        current_ = step.file;
        currentPath_ = std::move(step.path);
        break;
    case Step::Data:
        WriteCurrent(step.bytes.data(), step.bytes.size());
        break;
    case Step::Finish: {
        // The library sets the time on the open file and the attributes by
        // name after closing it; both at once on the handle leave the same.
        FILE_BASIC_INFO info = {};
        info.LastWriteTime.QuadPart = static_cast<LONGLONG>(step.modified);
        info.FileAttributes = step.attributes | FILE_ATTRIBUTE_NORMAL;  // 0 would mean "unchanged"
        SetFileInformationByHandle(current_, FileBasicInfo, &info, sizeof(info));
        CloseCurrent(true);
        break;
    }
    case Step::Discard:
        CloseCurrent(false);
        break;
    case Step::Folder: {
        // The library sets the attributes by name, then the time through a
        // handle it opens for that; one handle does both.
        FileHandle folder(CreateFileW(step.path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        FILE_BASIC_INFO info = {};
        info.LastWriteTime.QuadPart = static_cast<LONGLONG>(step.modified);
        info.FileAttributes = step.attributes | FILE_ATTRIBUTE_NORMAL;
        if (folder) SetFileInformationByHandle(folder.get(), FileBasicInfo, &info, sizeof(info));
        break;
    }
    }
}

// Large entries come in pieces of a few MB at most: one call each. A write
// that takes only part is repeated for the rest, so a full disk reports its
// own error rather than a success with fewer bytes.
bool EntryFiles::WriteCurrent(const uint8_t* bytes, size_t size) {
    while (size > 0) {
        DWORD written = 0;
        DWORD error = 0;
        if (!WriteFile(current_, bytes, static_cast<DWORD>(size), &written, nullptr)) error = GetLastError();
        else if (written == 0) error = ERROR_DISK_FULL;  // accepted nothing: no room
        if (error != 0) {
            Fail(L"cannot write", currentPath_, error);
            CloseCurrent(false);
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

HANDLE EntryFiles::OpenNew(const std::wstring& path) { return newFiles_.Create(path); }

void EntryFiles::CloseCurrent(bool keep) {
    if (current_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(current_);
    current_ = INVALID_HANDLE_VALUE;
    if (!keep) DeleteFileW(currentPath_.c_str());
    currentPath_.clear();
}

void EntryFiles::Fail(const wchar_t* what, const std::wstring& path, DWORD error) {
    Locked hold(lock_);
    if (!failed_) {
        error_ = std::wstring(what) + L" " + path + L" (error " + std::to_wstring(error) + L")";
        errorPath_ = path;
        errorCode_ = error;
    }
    failed_ = true;
}

bool EntryFiles::Failed() const {
    Locked hold(lock_);
    return failed_;
}
