/*
 * Plain value types for rectangles and sizes; UiRect stores its four edges rather than a position
 * and size, and its comparisons are memberwise.
 */
#pragma once
// Plain geometry shared by the platform-free helpers (no <windows.h> here).

namespace UiLib {

struct UiRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // A rect can be empty without being zero, for example {5,5,5,9}, so IsEmpty and IsZero answer
    // different questions.
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const UiRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const UiRect& o) const { return !(*this == o); }
};

struct UiSize {
    int cx = 0, cy = 0;
    bool operator==(const UiSize& o) const { return cx == o.cx && cy == o.cy; }
};

} // namespace UiLib
