// The packaging tool's badging text, as the setup reads it back.
#include "FuzzInput.h"
#include "apk/Badging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring output = fuzz::Wide(data, size);
    ApkBadgingRecord record;
    FillBadging(output, record);
    for (const std::wstring* field : {&record.PackageName, &record.Label, &record.LaunchableActivity})
        FUZZ_CHECK(field->size() <= output.size());
    ExtractQuotedValue(output, L"name='");
    return 0;
}
