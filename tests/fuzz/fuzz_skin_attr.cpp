// Attribute values of the skin's layout markup.
#include "FuzzInput.h"
#include "UiLib/Utils/AttrParse.h"
#include "UiLib/Utils/ImageDesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring text = fuzz::Wide(data, size);
    uint32_t argb = 0;
    UiLib::ParseColor(text, argb);
    UiLib::UiRect rc;
    UiLib::ParseRect(text, rc);
    UiLib::UiSize sz;
    UiLib::ParseSize(text, sz);
    UiLib::ParseBool(text);
    UiLib::ParseInt(text, 7);
    UiLib::ImageDesc desc;
    if (UiLib::ParseImageDesc(text, desc)) FUZZ_CHECK(!desc.file.empty());
    return 0;
}
