#pragma once
// Display scale of the layouts: every number in a layout is a 96-DPI unit.
#include "UiLib/Utils/Geometry.h"

#include <string>

namespace UiLib {

constexpr int kBaseDpi = 96;

// A layout length at dpi, rounded half away from zero (as MulDiv rounds).
int ScaleLength(int value, int dpi);
// Each edge on its own, so neighbours that share an edge still share it.
UiRect ScaleRect(const UiRect& rc, int dpi);
// A ShadowCorners-style "x,y,w,h" cell scaled: position and size each, so
// the scaled cell is Scale(w) by Scale(h).
UiRect ScaleCell(const UiRect& rc, int dpi);

// The skin carries its images at 100 %, 150 % and 200 %. The one drawn at a
// dpi is the smallest that is not smaller than the display (scaled down in
// between), 100 up to 96 DPI, and 200 beyond 200 %.
int ImageScaleFor(int dpi);
// "install.png" at 150 is "install@150.png", "sysset/check.png" at 200
// "sysset/check@200.png"; at 100 the name itself.
std::wstring ScaledImageName(const std::wstring& name, int percent);

// A rectangle given in pixels of an image of baseWidth x baseHeight, in a
// rendering of that image that is width x height (each edge rounded to the
// nearest pixel). Equal sizes leave it as it is.
UiRect MapImageRect(const UiRect& rc, int baseWidth, int baseHeight, int width, int height);

} // namespace UiLib
