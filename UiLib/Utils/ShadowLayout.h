#pragma once
#include "UiLib/Utils/Geometry.h"

#include <array>

namespace UiLib {

// Pieces of a drop-shadow frame, in drawing order.
enum ShadowPiece {
    kShadowTopLeft, kShadowTop, kShadowTopRight, kShadowLeft,
    kShadowRight, kShadowBottomLeft, kShadowBottom, kShadowBottomRight,
    kShadowPieceCount
};

// The four corner attributes are "x,y,w,h" inside the shadow image. The
// edges are the strips between the corners.
struct ShadowCorners {
    UiRect topLeft, topRight, bottomLeft, bottomRight; // as l,t,r,b
};

// "x,y,w,h" -> l,t,r,b.
UiRect CornerFromXywh(const UiRect& xywh);

// Source rectangles of all eight pieces in the shadow image.
std::array<UiRect, kShadowPieceCount> ShadowSources(const ShadowCorners& c);

// Where the pieces go in a W x H window.
std::array<UiRect, kShadowPieceCount> ShadowDestinations(int width, int height, const ShadowCorners& c);

// What is left for the control tree inside the frame.
UiRect ShadowInnerRect(int width, int height, const ShadowCorners& c);

} // namespace UiLib
