#pragma once
#include "UiLib/UiDefs.h"
#include "UiLib/Utils/ImageDesc.h"

#include <cstdint>
#include <string>

namespace UiLib {

struct ImageData;

// Stateless drawing helpers. Everything goes through AlphaBlend so that the
// same code paints opaque windows and per-pixel-alpha layered windows.
class CRenderEngine {
public:
    static void DrawColor(HDC hdc, const RECT& rc, DWORD argb);
    static void DrawBorder(HDC hdc, const RECT& rc, int width, DWORD argb);

    // Draws an image description inside a control's rectangle; false when the
    // image could not be found or decoded. Its dest and corner are layout
    // units, scaled by the manager (pixelDest: dest is in pixels already);
    // source and corner are cut in the 100 % image's pixels, whichever
    // rendering of the image the manager picked for its scale.
    static bool DrawImageString(HDC hdc, CPaintManagerUI* pm, const RECT& rcItem, const RECT& rcPaint,
                                const std::wstring& desc, bool pixelDest = false);
    static bool DrawImage(HDC hdc, CPaintManagerUI* pm, const RECT& rcItem, const RECT& rcPaint,
                          const ImageDesc& desc, bool pixelDest = false);
    // Nine-grid stretch of source into dest keeping the corner margins, which
    // are cornerSource in the image and cornerDest in the destination.
    static void DrawImagePieces(HDC hdc, const ImageData& image, const RECT& dest, const RECT& source,
                                const RECT& cornerSource, const RECT& cornerDest, BYTE fade, bool hole);
    // High contrast: the light parts of an image (the words on a button's
    // face, a white glyph) in one colour, the rest left out.
    static bool DrawImageGlyph(HDC hdc, CPaintManagerUI* pm, const RECT& rcItem, const std::wstring& desc,
                               DWORD argb);

    // Fades premultiplied top-down pixels out past a rounded rectangle whose
    // corner ellipses are cx by cy, with antialiased edges.
    static void RoundCorners(uint32_t* pixels, int width, int height, int cx, int cy);

    // Single-line antialiased text in an ARGB colour; style takes DT_LEFT,
    // DT_CENTER, DT_RIGHT, DT_VCENTER, DT_SINGLELINE, DT_END_ELLIPSIS, ...
    static void DrawText(HDC hdc, CPaintManagerUI* pm, const RECT& rc, const std::wstring& text, DWORD argb,
                         int font, UINT style);
};

} // namespace UiLib
