// Names of archive entries, as a package stores them.
#include "FuzzInput.h"
#include "archive/EntryName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring name = fuzz::Wide(data, size);
    const std::wstring dest = L"C:\\ProgramData\\Target";
    if (IsContainedEntryName(name)) {
        const std::wstring path = EntryDestination(dest, name);
        // An accepted name must resolve under dest plus a backslash, so a sibling folder such as
        // TargetX fails the check.
        FUZZ_CHECK(path.compare(0, dest.size() + 1, dest + L"\\") == 0);
        IsPlainEntryPath(name);
    }
    std::wstring launcher;
    // For a launcher, only the dest prefix is required.
    if (MatchLauncherEntry(dest, name, &launcher)) FUZZ_CHECK(launcher.compare(0, dest.size(), dest) == 0);
    return 0;
}
