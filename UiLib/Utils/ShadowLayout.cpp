/*
 * Lays out an eight-piece drop-shadow frame. The sources cut the shadow image along the corner
 * rectangles. The destinations place the same pieces in a window, keeping the corners at their
 * source extents, and the inner rect is the space left between them.
 */
#include "UiLib/Utils/ShadowLayout.h"

namespace UiLib {

UiRect CornerFromXywh(const UiRect& v) {
    // Example: "10,20,30,40" read as x,y,w,h becomes l,t,r,b = 10,20,40,60.
    return UiRect{v.left, v.top, v.left + v.right, v.top + v.bottom};
}

std::array<UiRect, kShadowPieceCount> ShadowSources(const ShadowCorners& c) {
    const UiRect& tl = c.topLeft;
    const UiRect& tr = c.topRight;
    const UiRect& bl = c.bottomLeft;
    const UiRect& br = c.bottomRight;
    return {{
        tl,
        UiRect{tl.right, tl.top, tr.left, tl.bottom},
        tr,
        UiRect{tl.left, tl.bottom, tl.right, bl.top},
        UiRect{tr.left, tr.bottom, tr.right, br.top},
        bl,
        UiRect{bl.right, bl.top, br.left, bl.bottom},
        br,
    }};
}

std::array<UiRect, kShadowPieceCount> ShadowDestinations(int W, int H, const ShadowCorners& c) {
    // The top-left corner's right and bottom, and the outer edges of the top-right and bottom-left
    // corners, are used as distances from the image origin rather than as sizes. The bottom-right
    // corner is not read here.
    const int wTL = c.topLeft.right, hTL = c.topLeft.bottom;
    const int wTR = c.topRight.Width(), hTR = c.topRight.bottom;
    const int wBL = c.bottomLeft.right, hBL = c.bottomLeft.Height();
    const int a = W - wTR, b = H - hBL;
    return {{
        UiRect{0, 0, wTL, hTL},
        UiRect{wTL, 0, a, hTL},
        UiRect{a, 0, W, hTR},
        UiRect{0, hTL, wTL, b},
        UiRect{a, hTR, W, b},
        UiRect{0, b, wBL, H},
        UiRect{wBL, b, a, H},
        UiRect{a, b, W, H},
    }};
}

UiRect ShadowInnerRect(int W, int H, const ShadowCorners& c) {
    return UiRect{c.topLeft.right, c.topLeft.bottom, W - c.topRight.Width(), H - c.bottomLeft.Height()};
}

} // namespace UiLib
