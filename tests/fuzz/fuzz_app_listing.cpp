// The emulator's list of installed applications as the setup checks it: the
// file decoded from UTF-8 and searched for the application's listing. Input:
// package, activity, then the file.
#include "FuzzInput.h"
#include "stage/EmulatorComponent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = fuzz::Pieces(data, size, 3);
    const std::wstring listing = emulator::AppListing(fuzz::Wide(parts[0]), fuzz::Wide(parts[1]));
    const std::wstring file = sys::Utf8ToWide(parts[2]);
    const size_t at = file.find(listing);
    if (at != std::wstring::npos) FUZZ_CHECK(file.compare(at, listing.size(), listing) == 0);
    // The icon's name is built from the same two names.
    emulator::AppIconFile(fuzz::Wide(parts[0]), fuzz::Wide(parts[1]));
    return 0;
}
