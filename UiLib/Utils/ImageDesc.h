#pragma once
#include "UiLib/Utils/Geometry.h"

#include <string>
#include <string_view>

namespace UiLib {

// One image description: a plain member name ("tb.png") or a list like
// file='Btn_Min.png' source='0,0,24,24' dest='0,0,24,24' corner='2,2,2,2'.
// Rectangles that were not given stay all-zero, which means "whole image"
// for source and "whole control" for dest.
struct ImageDesc {
    std::wstring file;
    UiRect source;
    UiRect dest;
    UiRect corner;
    int fade = 255;     // constant alpha applied to the whole piece
    bool hole = false;  // leave the centre of a nine-grid undrawn
};

// False for an empty description or a list without a file.
bool ParseImageDesc(std::wstring_view text, ImageDesc& out);

} // namespace UiLib
