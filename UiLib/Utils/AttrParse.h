#pragma once
#include "UiLib/Utils/Geometry.h"

#include <cstdint>
#include <string_view>

namespace UiLib {

// Attribute value forms of the layout markup.

// "#AARRGGBB" or "#RRGGBB" (opaque), hex digits in either case; the leading
// "#" may be left out. Returns false and leaves argb alone on bad input.
bool ParseColor(std::wstring_view text, uint32_t& argb);
// "l,t,r,b"; missing trailing numbers count as 0. False when nothing parses.
bool ParseRect(std::wstring_view text, UiRect& rc);
// "w,h".
bool ParseSize(std::wstring_view text, UiSize& size);
// "true"/"false" (any case); "1"/"0" as well.
bool ParseBool(std::wstring_view text);
// Leading integer, fallback when there is none.
int ParseInt(std::wstring_view text, int fallback = 0);

std::wstring_view Trim(std::wstring_view text);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

} // namespace UiLib
