#include "archive/RarExtractor.h"

#include <cstring>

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

bool RarExtractor::Extract() {
    if (!archive_) return false;
    lastError_ = RARProcessFileW(archive_.get(), RAR_EXTRACT, destination_, nullptr);
    return lastError_ == ERAR_SUCCESS;
}

void RarExtractor::Close() { archive_.reset(); }
