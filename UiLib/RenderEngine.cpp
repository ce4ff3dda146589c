/*
 * Drawing helpers send all output through AlphaBlend with premultiplied 32-bit pixels. An image
 * string goes through ParseImageDesc to DrawImage, which looks the image up in the manager, maps
 * the 100 % source cut onto the loaded rendering and places the destination inside the control.
 * DrawImagePieces then splits source and destination into a nine-grid, copying equal-sized cells
 * directly and handing stretched cells to DrawScaledPiece for bilinear filtering. DrawColor,
 * DrawBorder, DrawText and DrawImageGlyph build a temporary premultiplied DIB and blend it in the
 * same way.
 */
#include "UiLib/RenderEngine.h"
#include "UiLib/ImageLoader.h"
#include "UiLib/PaintManagerUI.h"
#include "UiLib/Utils/DisplayScale.h"
#include "UiLib/Utils/Handles.h"

#include <algorithm>
#include <vector>

namespace UiLib {

namespace {

// AC_SRC_ALPHA makes AlphaBlend use each source pixel's premultiplied alpha; SourceConstantAlpha
// scales it further, which is how fade works.
BLENDFUNCTION Blend(BYTE alpha) {
    BLENDFUNCTION bf{};
    bf.BlendOp = AC_SRC_OVER;
    bf.SourceConstantAlpha = alpha;
    bf.AlphaFormat = AC_SRC_ALPHA;
    return bf;
}

// Each edge is clamped into the image on its own, so an inverted rectangle stays inverted and is
// rejected later by DrawImagePieces.
RECT ClampRect(RECT rc, int width, int height) {
    rc.left = std::clamp<LONG>(rc.left, 0, width);
    rc.right = std::clamp<LONG>(rc.right, 0, width);
    rc.top = std::clamp<LONG>(rc.top, 0, height);
    rc.bottom = std::clamp<LONG>(rc.bottom, 0, height);
    return rc;
}

RECT FromUi(const UiRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// One scaled piece, filtered bilinearly inside its own source rectangle (so
// neighbouring pieces never bleed in). AlphaBlend only picks the nearest pixel
// when it stretches, which leaves enlarged icons jagged.
bool DrawScaledPiece(HDC hdc, const ImageData& image, LONG dx, LONG dy, LONG dw, LONG dh, LONG sx, LONG sy,
                     LONG sw, LONG sh, const BLENDFUNCTION& bf) {
    const uint32_t* src = image.pixels;
    const int stride = image.width;
    // Returning false lets DrawImagePieces fall back to a plain AlphaBlend stretch.
    if (!src) return false;
    RECT piece{dx, dy, dx + dw, dy + dh}, clip, part;
    // When the clip box cannot be read, the whole piece is treated as visible.
    if (::GetClipBox(hdc, &clip) == ERROR) clip = piece;
    // Only the visible part is resampled; a piece with no visible part counts as drawn.
    if (!::IntersectRect(&part, &piece, &clip)) return true;
    const int pw = part.right - part.left, ph = part.bottom - part.top;
    DibSection tmp(pw, ph);
    if (!tmp) return false;
    ::GdiFlush();

    // Source position of a destination pixel centre, in 1/256 pixel, clamped to the piece.
    auto map = [](LONG d, LONG dn, LONG s0, LONG sn) {
        // Maps pixel centre d+0.5 to (d+0.5)*sn/dn in the source, minus half a pixel. With dn 4
        // and sn 2, d 0 gives -64, clamped to 0; d 1 gives 64 (a quarter pixel); d 3 gives 320,
        // clamped to 256.
        long long pos = ((2LL * d + 1) * sn * 256) / (2LL * dn) - 128;
        return std::clamp<long long>(pos, 0, (static_cast<long long>(sn) - 1) * 256) + s0 * 256LL;
    };
    // Column positions are the same for every row, so they are computed once.
    std::vector<long long> xs(static_cast<size_t>(pw));
    for (int x = 0; x < pw; ++x) xs[static_cast<size_t>(x)] = map(part.left + x - dx, dw, sx, sw);
    uint32_t* out = tmp.Bits();
    for (int y = 0; y < ph; ++y) {
        const long long fy = map(part.top + y - dy, dh, sy, sh);
        // The second row is clamped to the piece's last row, so edge pixels never read outside the
        // piece.
        const LONG y0 = static_cast<LONG>(fy >> 8), y1 = std::min<LONG>(y0 + 1, sy + sh - 1);
        const uint32_t wy = static_cast<uint32_t>(fy & 255);
        const uint32_t* row0 = src + static_cast<size_t>(y0) * stride;
        const uint32_t* row1 = src + static_cast<size_t>(y1) * stride;
        for (int x = 0; x < pw; ++x) {
            const long long fx = xs[static_cast<size_t>(x)];
            const LONG x0 = static_cast<LONG>(fx >> 8), x1 = std::min<LONG>(x0 + 1, sx + sw - 1);
            const uint32_t wx = static_cast<uint32_t>(fx & 255);
            const uint32_t p00 = row0[x0], p01 = row0[x1], p10 = row1[x0], p11 = row1[x1];
            uint32_t px = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Horizontal weights add up to 256 and vertical weights add up to 256, so the
                // product is scaled by 65536; adding 1<<15 rounds the shift to the nearest value.
                // Alpha is interpolated like the colours, so the result stays premultiplied.
                const uint32_t top = ((p00 >> shift) & 255) * (256 - wx) + ((p01 >> shift) & 255) * wx;
                const uint32_t bottom = ((p10 >> shift) & 255) * (256 - wx) + ((p11 >> shift) & 255) * wx;
                const uint32_t v = (top * (256 - wy) + bottom * wy + (1u << 15)) >> 16;
                px |= std::min<uint32_t>(v, 255) << shift;
            }
            out[static_cast<size_t>(y) * pw + x] = px;
        }
    }
    // The finished pixels are blended 1:1 at the visible part's position.
    MemoryDC mem(hdc);
    SelectGuard sel(mem.Get(), tmp.Get());
    ::AlphaBlend(hdc, part.left, part.top, pw, ph, mem.Get(), 0, 0, pw, ph, bf);
    return true;
}

} // namespace

void CRenderEngine::DrawColor(HDC hdc, const RECT& rc, DWORD argb) {
    // Empty or inverted rectangles and fully transparent colours draw nothing.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    BYTE a = static_cast<BYTE>(argb >> 24);
    if (a == 0) return;
    // A 1x1 premultiplied pixel stretched over the rectangle keeps the alpha
    // channel right, which FillRect would clear.
    DibSection pixel(1, 1);
    if (!pixel) return;
    // Colours are premultiplied by alpha: 0x80FF0000 becomes pixel 0x80800000.
    uint32_t r = ((argb >> 16) & 0xFF) * a / 255;
    uint32_t g = ((argb >> 8) & 0xFF) * a / 255;
    uint32_t b = (argb & 0xFF) * a / 255;
    pixel.Bits()[0] = (static_cast<uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
    MemoryDC mem(hdc);
    SelectGuard sel(mem.Get(), pixel.Get());
    ::AlphaBlend(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem.Get(), 0, 0, 1, 1, Blend(255));
}

void CRenderEngine::DrawBorder(HDC hdc, const RECT& rc, int width, DWORD argb) {
    if (width <= 0) return;
    // The top and bottom strips span the full width and the sides fit between them, so translucent
    // corners are not painted twice. When width exceeds half the height, the side strips come out
    // empty and are skipped.
    DrawColor(hdc, RECT{rc.left, rc.top, rc.right, rc.top + width}, argb);
    DrawColor(hdc, RECT{rc.left, rc.bottom - width, rc.right, rc.bottom}, argb);
    DrawColor(hdc, RECT{rc.left, rc.top + width, rc.left + width, rc.bottom - width}, argb);
    DrawColor(hdc, RECT{rc.right - width, rc.top + width, rc.right, rc.bottom - width}, argb);
}

bool CRenderEngine::DrawImageString(HDC hdc, CPaintManagerUI* pm, const RECT& rcItem, const RECT& rcPaint,
                                    const std::wstring& text, bool pixelDest) {
    ImageDesc desc;
    if (!ParseImageDesc(text, desc)) return false;
    return DrawImage(hdc, pm, rcItem, rcPaint, desc, pixelDest);
}

bool CRenderEngine::DrawImage(HDC hdc, CPaintManagerUI* pm, const RECT& rcItem, const RECT& rcPaint,
                              const ImageDesc& desc, bool pixelDest) {
    // A missing manager or an image that cannot be found gives false; a rectangle outside rcPaint
    // later gives true because nothing needed drawing.
    if (!pm) return false;
    const ImageData* image = pm->GetImage(desc.file);
    if (!image) return false;

    // Cuts are given in the 100 % image; this one may be another scale's.
    auto inImage = [image](const UiRect& r) {
        // Maps 100 % coordinates into the loaded rendering: with a base width of 20 and a loaded
        // width of 40, a cut from 0 to 10 becomes 0 to 20.
        return FromUi(MapImageRect(r, image->BaseWidth(), image->BaseHeight(), image->width, image->height));
    };
    // A zero source rectangle means the whole image.
    RECT source = desc.source.IsZero() ? RECT{0, 0, image->width, image->height} : inImage(desc.source);
    source = ClampRect(source, image->width, image->height);
    RECT dest = rcItem;
    if (!desc.dest.IsZero()) {
        // A non-zero dest is relative to the control's top-left and is scaled by the manager
        // unless pixelDest is set; a zero dest fills rcItem.
        dest = pixelDest ? FromUi(desc.dest) : pm->Scale(FromUi(desc.dest));
        ::OffsetRect(&dest, rcItem.left, rcItem.top);
    }
    RECT visible;
    if (!::IntersectRect(&visible, &dest, &rcPaint)) return true;
    // The corner margins are converted twice, into image pixels for the source and into scaled
    // layout pixels for the destination.
    DrawImagePieces(hdc, *image, dest, source, inImage(desc.corner), pm->Scale(FromUi(desc.corner)),
                    static_cast<BYTE>(desc.fade), desc.hole);
    return true;
}

void CRenderEngine::DrawImagePieces(HDC hdc, const ImageData& image, const RECT& dest, const RECT& source,
                                    const RECT& cornerSource, const RECT& cornerDest, BYTE fade, bool hole) {
    if (dest.right <= dest.left || dest.bottom <= dest.top) return;
    if (source.right <= source.left || source.bottom <= source.top) return;

    // Margins may not exceed either rectangle. Unscaled ones are one margin
    // in both and shrink together; scaled ones fit each its own rectangle.
    RECT cs = cornerSource, cd = cornerDest;
    // Negative margins become 0; margins wider than the room shrink in proportion, so a=10, b=30,
    // room 20 gives a=5, b=15.
    auto fit = [](LONG& a, LONG& b, LONG room) {
        a = std::max<LONG>(a, 0);
        b = std::max<LONG>(b, 0);
        if (a + b > room) { a = room * a / std::max<LONG>(a + b, 1); b = room - a; }
    };
    const LONG dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    const LONG sw = source.right - source.left, sh = source.bottom - source.top;
    if (::EqualRect(&cs, &cd)) {
        // Fitting to the smaller of the two rectangles keeps the shared margins equal in both.
        fit(cs.left, cs.right, std::min(dw, sw));
        fit(cs.top, cs.bottom, std::min(dh, sh));
        cd = cs;
    } else {
        fit(cs.left, cs.right, sw);
        fit(cs.top, cs.bottom, sh);
        fit(cd.left, cd.right, dw);
        fit(cd.top, cd.bottom, dh);
    }

    // Four edges per axis give three columns and three rows: the margins and the stretched middle.
    const LONG sx[4] = {source.left, source.left + cs.left, source.right - cs.right, source.right};
    const LONG sy[4] = {source.top, source.top + cs.top, source.bottom - cs.bottom, source.bottom};
    const LONG dx[4] = {dest.left, dest.left + cd.left, dest.right - cd.right, dest.right};
    const LONG dy[4] = {dest.top, dest.top + cd.top, dest.bottom - cd.bottom, dest.bottom};

    MemoryDC mem(hdc);
    SelectGuard sel(mem.Get(), image.bitmap.Get());
    const BLENDFUNCTION bf = Blend(fade);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            // hole leaves the centre cell undrawn, so only the frame is painted.
            if (hole && i == 1 && j == 1) continue;
            LONG sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j];
            LONG dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
            // Cells that margins squeezed to zero are skipped.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            // Same-size cells are copied directly; stretched cells try the bilinear path first and
            // use AlphaBlend only when it returns false.
            if ((sw != dw || sh != dh) && DrawScaledPiece(hdc, image, dx[i], dy[j], dw, dh, sx[i], sy[j], sw, sh, bf))
                continue;
            ::AlphaBlend(hdc, dx[i], dy[j], dw, dh, mem.Get(), sx[i], sy[j], sw, sh, bf);
        }
    }
}

bool CRenderEngine::DrawImageGlyph(HDC hdc, CPaintManagerUI* pm, const RECT& rcItem, const std::wstring& desc,
                                   DWORD argb) {
    const int w = rcItem.right - rcItem.left, h = rcItem.bottom - rcItem.top;
    // The layer covers exactly rcItem; the viewport offset below maps rcItem's corner to the
    // layer's origin.
    DibSection layer(w, h);
    if (!layer) return false;
    {
        MemoryDC mem(hdc);
        SelectGuard sel(mem.Get(), layer.Get());
        ::SetViewportOrgEx(mem.Get(), -rcItem.left, -rcItem.top, nullptr);
        // The inner scope releases the memory DC before the layer's pixels are read.
        if (!DrawImageString(mem.Get(), pm, rcItem, rcItem, desc)) return false;
    }
    ::GdiFlush();
    // Light means all three channels high: white words on a coloured face, a
    // white glyph on nothing. Faces and shadows stay below the floor.
    constexpr uint32_t kFloor = 96;
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    uint32_t* px = layer.Bits();
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
        const uint32_t v = px[i];
        // Lightness is the smallest channel, so only pixels whose channels are all high count.
        // Light 255 gives alpha 255, light 176 gives (176-96)*255/159 = 128, and light at or below
        // 96 gives 0.
        const uint32_t light = std::min({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF});
        const uint32_t a = light <= kFloor ? 0 : (light - kFloor) * 255 / (255 - kFloor);
        // The given colour is premultiplied by the derived alpha.
        px[i] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
    }
    MemoryDC mem(hdc);
    SelectGuard sel(mem.Get(), layer.Get());
    ::AlphaBlend(hdc, rcItem.left, rcItem.top, w, h, mem.Get(), 0, 0, w, h, Blend(255));
    return true;
}

void CRenderEngine::RoundCorners(uint32_t* pixels, int width, int height, int cx, int cy) {
    // The radii are half the corner size, limited by the bitmap size; a zero or negative radius
    // leaves the pixels untouched.
    const double rx = std::min(cx, width) / 2.0, ry = std::min(cy, height) / 2.0;
    if (!pixels || rx <= 0 || ry <= 0) return;
    constexpr int kSub = 4; // 4 x 4 samples per pixel
    for (int y = 0; y < height; ++y) {
        // Only rows and columns within one radius of an edge can lie outside the rounded shape.
        const bool cornerRow = y < ry || y + 1 > height - ry;
        if (!cornerRow) continue;
        for (int x = 0; x < width; ++x) {
            if (!(x < rx || x + 1 > width - rx)) continue;
            int inside = 0;
            for (int j = 0; j < kSub; ++j) {
                for (int i = 0; i < kSub; ++i) {
                    const double px = x + (i + 0.5) / kSub, py = y + (j + 0.5) / kSub;
                    // Distance from the nearest point of the inner rectangle, scaled by the radii,
                    // so a sample counts as inside when it lies within the corner ellipse.
                    const double ex = (px - std::clamp(px, rx, width - rx)) / rx;
                    const double ey = (py - std::clamp(py, ry, height - ry)) / ry;
                    inside += ex * ex + ey * ey <= 1.0;
                }
            }
            uint32_t& p = pixels[static_cast<size_t>(y) * width + x];
            if (inside == kSub * kSub) continue;
            uint32_t faded = 0;
            for (int shift = 0; shift < 32; shift += 8)
                faded |= (((p >> shift) & 255) * static_cast<uint32_t>(inside) / (kSub * kSub)) << shift;
            p = faded;
        }
    }
}

void CRenderEngine::DrawText(HDC hdc, CPaintManagerUI* pm, const RECT& rc, const std::wstring& text, DWORD argb,
                             int font, UINT style) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Empty text, an empty rectangle or a fully transparent colour draws nothing.
    if (text.empty() || w <= 0 || h <= 0 || (argb >> 24) == 0) return;

    // Text goes white-on-black into a coverage mask first; the mask then
    // becomes premultiplied ARGB, so alpha colours and layered windows work.
    DibSection mask(w, h);
    if (!mask) return;
    MemoryDC mem(hdc);
    SelectGuard selBitmap(mem.Get(), mask.Get());
    // Without a manager the stock GUI font is used.
    SelectGuard selFont(mem.Get(), pm ? pm->GetFont(font) : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
    ::SetBkMode(mem.Get(), TRANSPARENT);
    ::SetTextColor(mem.Get(), RGB(255, 255, 255));
    RECT local{0, 0, w, h};
    ::DrawTextW(mem.Get(), text.c_str(), static_cast<int>(text.size()), &local, style | DT_NOPREFIX);
    ::GdiFlush();

    const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    uint32_t* px = mask.Bits();
    const size_t count = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = px[i];
        // The strongest channel serves as coverage, so per-channel antialiasing still yields one
        // alpha.
        uint32_t cover = std::max({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF});
        if (cover == 0) { px[i] = 0; continue; }
        // Coverage scales the colour's alpha: a=255 with coverage 128 in red gives 0x80800000.
        uint32_t alpha = cover * a / 255;
        px[i] = (alpha << 24) | ((r * alpha / 255) << 16) | ((g * alpha / 255) << 8) | (b * alpha / 255);
    }
    ::AlphaBlend(hdc, rc.left, rc.top, w, h, mem.Get(), 0, 0, w, h, Blend(255));
}

} // namespace UiLib
