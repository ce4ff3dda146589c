// The emulator's registry template filled in, and the replacement under it.
// Input: the template, then (after line feeds) a search text and its replacement.
#include "FuzzInput.h"
#include "emulator/InstallRules.h"

namespace {

bool GbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TemplateValues values;
    values.guid = "fcbc0e1a-79a8-4c05-8996-c774a0df311e";
    values.rootPath = "D:\\\\ProgramData\\\\BSplayer";
    values.dataRootPath = "D:\\\\ProgramData\\\\BSplayer\\\\Data";
    values.wow64 = size % 2 == 0;
    FillInstallTemplate(bytes, values, GbkLead);

    const std::vector<std::string> parts = fuzz::Pieces(data, size, 3);
    if (!parts[1].empty()) {
        const std::string out = ReplaceAllMbcs(parts[0], parts[1], parts[2], GbkLead);
        if (parts[1] == parts[2]) FUZZ_CHECK(out == parts[0]);
    }
    return 0;
}
