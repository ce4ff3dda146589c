/*
 * RAII owners for GDI resources: each class takes its handle or DC state in the constructor and
 * gives it back in the destructor. None of them can be copied, so each handle has a single owner.
 * GdiObject can also be moved, and it backs the bitmap, font, brush and region aliases. DibSection
 * builds on UniqueBitmap and keeps a pointer to the bitmap's pixel memory beside it. SelectGuard
 * and SavedDC undo changes made to a DC, so they must be destroyed before that DC is.
 */
#pragma once
// GDI owners of the framework (objects, DCs and their states, DIB sections).
// The other system handles have their owners in sys/Handles.h.
#include "sys/Handles.h"

#include <windows.h>
#include <cstdint>
#include <utility>

namespace UiLib {

template <typename H>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(H h) : m_h(h) {}
    ~GdiObject() { Reset(); }
    GdiObject(GdiObject&& o) noexcept : m_h(std::exchange(o.m_h, nullptr)) {}
    GdiObject& operator=(GdiObject&& o) noexcept {
        // Without the self-move check, Reset would delete the very handle that is about to be
        // taken back.
        if (this != &o) { Reset(); m_h = std::exchange(o.m_h, nullptr); }
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    // The handle held now is deleted before h is stored, so passing in the handle already held
    // would leave a deleted handle behind.
    void Reset(H h = nullptr) {
        if (m_h) ::DeleteObject(m_h);
        m_h = h;
    }
    H Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }

private:
    H m_h = nullptr;
};

using UniqueBitmap = GdiObject<HBITMAP>;
using UniqueFont = GdiObject<HFONT>;
using UniqueBrush = GdiObject<HBRUSH>;
using UniqueRegion = GdiObject<HRGN>;

// A memory DC compatible with another DC (or the screen).
class MemoryDC {
public:
    // With a null DC, CreateCompatibleDC makes a DC compatible with the screen; if creation fails,
    // m_dc is null and Get returns that null.
    explicit MemoryDC(HDC compatible = nullptr) : m_dc(::CreateCompatibleDC(compatible)) {}
    ~MemoryDC() { if (m_dc) ::DeleteDC(m_dc); }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
};

// GetDC/ReleaseDC pair.
class WindowDC {
public:
    explicit WindowDC(HWND hwnd) : m_hwnd(hwnd), m_dc(::GetDC(hwnd)) {}
    ~WindowDC() { if (m_dc) ::ReleaseDC(m_hwnd, m_dc); }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_hwnd;
    HDC m_dc;
};

// SelectObject with the old object put back on scope exit.
class SelectGuard {
public:
    // A null obj selects nothing and leaves m_old null, so the destructor leaves the DC alone; the
    // same happens when SelectObject fails and returns null.
    SelectGuard(HDC dc, HGDIOBJ obj) : m_dc(dc), m_old(obj ? ::SelectObject(dc, obj) : nullptr) {}
    ~SelectGuard() { if (m_old) ::SelectObject(m_dc, m_old); }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// SaveDC/RestoreDC: clip regions and selections set in between are undone.
class SavedDC {
public:
    // SaveDC returns 0 on failure, and the destructor takes 0 to mean there is nothing to restore.
    explicit SavedDC(HDC dc) : m_dc(dc), m_state(::SaveDC(dc)) {}
    ~SavedDC() { if (m_state) ::RestoreDC(m_dc, m_state); }
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;

private:
    HDC m_dc;
    int m_state;
};

// 32-bit top-down DIB section with direct access to its premultiplied BGRA pixels.
class DibSection {
public:
    DibSection() = default;
    DibSection(int width, int height) { Create(width, height); }
    bool Create(int width, int height) {
        m_bitmap.Reset();
        m_bits = nullptr;
        m_width = m_height = 0;
        if (width <= 0 || height <= 0) return false;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so row 0 of Bits() is the top of the image;
        // each row holds width 32-bit pixels with no padding.
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bmp = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bmp) return false;
        m_bitmap.Reset(bmp);
        m_bits = static_cast<uint32_t*>(bits);
        m_width = width;
        m_height = height;
        return true;
    }
    HBITMAP Get() const { return m_bitmap.Get(); }
    uint32_t* Bits() const { return m_bits; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    explicit operator bool() const { return static_cast<bool>(m_bitmap); }
    // Hands the bitmap to the caller. The pixel pointer and size are cleared because they would
    // otherwise refer to memory this object no longer owns.
    UniqueBitmap Release() { m_bits = nullptr; m_width = m_height = 0; return std::move(m_bitmap); }

private:
    UniqueBitmap m_bitmap;
    uint32_t* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
};

} // namespace UiLib
