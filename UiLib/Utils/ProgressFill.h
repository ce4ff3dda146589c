#pragma once
#include "UiLib/Utils/Geometry.h"

namespace UiLib {

// The filled part of a progress bar of size W x H, relative to its top-left
// corner. min >= max is treated as max = min + 1 and value is clamped into
// min..max. Horizontal bars fill from the left, vertical ones from the bottom.
UiRect ProgressFillRect(int min, int max, int value, int width, int height, bool horizontal);

} // namespace UiLib
