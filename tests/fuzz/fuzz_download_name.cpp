// The file name a download URL is stored under never leaves its folder.
#include "FuzzInput.h"
#include "archive/EntryName.h"
#include "net/SafeFileName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring name = SafeFileNameFromUrl(fuzz::Wide(data, size));
    if (name.empty()) return 0;
    FUZZ_CHECK(name.find_first_of(L"\\/:") == std::wstring::npos);
    FUZZ_CHECK(name != L"." && name != L"..");
    FUZZ_CHECK(IsContainedEntryName(name));
    return 0;
}
