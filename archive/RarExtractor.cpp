#include "archive/RarExtractor.h"

#include <cstring>

#include "archive/EntryName.h"

namespace {
bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Wine workaround: the library sizes its unpack pool from the affinity at open, and Wine's server-bound waits make the pool slower than one thread.
class OneCpuWhileOpening {
public:
    OneCpuWhileOpening() {
        DWORD_PTR system = 0;
        if (!RunningUnderWine() || !GetProcessAffinityMask(GetCurrentProcess(), &saved_, &system)) return;
        const DWORD_PTR lowest = saved_ & (~saved_ + 1);
        pinned_ = lowest != saved_ && SetProcessAffinityMask(GetCurrentProcess(), lowest);
    }
    ~OneCpuWhileOpening() {
        if (pinned_) SetProcessAffinityMask(GetCurrentProcess(), saved_);
    }
    OneCpuWhileOpening(const OneCpuWhileOpening&) = delete;
    OneCpuWhileOpening& operator=(const OneCpuWhileOpening&) = delete;

private:
    DWORD_PTR saved_ = 0;
    bool pinned_ = false;
};

uint64_t Join(unsigned int high, unsigned int low) { return (uint64_t(high) << 32) | low; }

// RARHeaderDataEx::HostOS of archives made on Windows (the library's HOST_WIN32).
const unsigned int kHostWindows = 2;
}  // namespace

RarExtractor::RarExtractor() {
    // The library reads the Redir* fields from the old reserved area: it must be zero.
    std::memset(&header_, 0, sizeof(header_));
    destination_[0] = L'\0';
}

bool RarExtractor::SetDestination(const std::wstring& folder) {
    if (folder.size() >= kDestinationChars) return false;
    std::memcpy(destination_, folder.c_str(), (folder.size() + 1) * sizeof(wchar_t));
    return true;
}

bool RarExtractor::Open(const std::wstring& archivePath) {
    Close();
    std::wstring path = archivePath;  // the library takes a non-const pointer
    char emptyName[1] = {0};
    RAROpenArchiveDataEx data;
    std::memset(&data, 0, sizeof(data));
    data.ArcName = emptyName;
    data.ArcNameW = &path[0];
    data.OpenMode = RAR_OM_EXTRACT;
    // The callback hands unpacked data to a sink; its answers to everything
    // else are the ones the library assumes when there is no callback.
    data.Callback = &RarExtractor::Callback;
    data.UserData = reinterpret_cast<LPARAM>(this);
    {
        OneCpuWhileOpening oneCpu;
        archive_.reset(RAROpenArchiveEx(&data));
    }
    lastError_ = archive_ ? ERAR_SUCCESS : static_cast<int>(data.OpenResult);
    header_.CmtBuf = nullptr;
    header_.CmtBufSize = 0;
    return static_cast<bool>(archive_);
}

bool RarExtractor::Next() {
    if (!archive_) return false;
    lastError_ = RARReadHeaderEx(archive_.get(), &header_);
    return lastError_ == ERAR_SUCCESS;
}

std::wstring RarExtractor::EntryName() const {
    return std::wstring(header_.FileNameW, wcsnlen(header_.FileNameW, ARRAYSIZE(header_.FileNameW)));
}

bool RarExtractor::EntryIsLink() const {
    // 1: Unix symlink, 2: Windows symlink, 3: junction. Hard links (4) and
    // file copies (5) name another entry of the same archive.
    return header_.RedirType >= 1 && header_.RedirType <= 3;
}

bool RarExtractor::EntryIsPlain() const {
    const unsigned int kNotPlain = RHDF_ENCRYPTED | RHDF_SPLITBEFORE | RHDF_SPLITAFTER;
    const size_t nameChars = wcsnlen(header_.FileNameW, ARRAYSIZE(header_.FileNameW));
    return (header_.Flags & kNotPlain) == 0 && header_.RedirType == 0 && header_.UnpVer >= 29 &&
           EntrySize() < (uint64_t(1) << 48) && nameChars + 1 < ARRAYSIZE(header_.FileNameW);
}

bool RarExtractor::EntryIsFolder() const { return (header_.Flags & RHDF_DIRECTORY) != 0; }

uint64_t RarExtractor::EntrySize() const { return Join(header_.UnpSizeHigh, header_.UnpSize); }

// The library's mark for a size left open (its INT64NDF).
bool RarExtractor::EntrySizeKnown() const { return EntrySize() != 0x7FFFFFFF7FFFFFFFull; }

uint64_t RarExtractor::EntryModified() const { return Join(header_.MtimeHigh, header_.MtimeLow); }

uint32_t RarExtractor::EntryAttributes() const {
    return ExtractedAttributes(header_.HostOS == kHostWindows, (header_.Flags & RHDF_DIRECTORY) != 0, header_.FileAttr);
}

bool RarExtractor::Extract() { return Process(RAR_EXTRACT); }

bool RarExtractor::Unpack(EntryDataSink& sink) {
    sink_ = &sink;
    const bool ok = Process(RAR_TEST);
    sink_ = nullptr;
    return ok;
}

bool RarExtractor::Skip() { return Process(RAR_SKIP); }

bool RarExtractor::Process(int operation) {
    if (!archive_) return false;
    SetLastError(0);
    lastError_ = RARProcessFileW(archive_.get(), operation, operation == RAR_EXTRACT ? destination_ : nullptr,
                                 nullptr);
    lastSystemError_ = lastError_ == ERAR_SUCCESS ? 0 : GetLastError();
    return lastError_ == ERAR_SUCCESS;
}

int CALLBACK RarExtractor::Callback(UINT message, LPARAM self, LPARAM p1, LPARAM p2) {
    auto* rar = reinterpret_cast<RarExtractor*>(self);
    switch (message) {
    case UCM_PROCESSDATA:
        if (!rar->sink_) return 1;
        return rar->sink_->Data(reinterpret_cast<const uint8_t*>(p1), static_cast<size_t>(p2)) ? 1 : -1;
    case UCM_CHANGEVOLUME:
    case UCM_CHANGEVOLUMEW:
        return p2 == RAR_VOL_NOTIFY ? 0 : -1;  // a present volume goes on; a missing one ends it
    default:
        return -1;  // no password is given
    }
}

void RarExtractor::Close() { archive_.reset(); }
