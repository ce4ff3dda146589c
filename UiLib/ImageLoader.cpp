/*
 * Decodes images into premultiplied 32-bit DIBs. DecodeImage uses stb_image for PNG, JPEG, BMP and
 * GIF bytes and converts straight RGBA to premultiplied BGRA. LoadImageFile reads the file and
 * falls back to GDI+ when stb rejects it. GDI+ is started lazily under a mutex on its first use,
 * and ShutdownImageCodecs clears the token so that a later load starts it again.
 */
#include "UiLib/ImageLoader.h"
#include "sys/Files.h"

#include <gdiplus.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <cstring>
#include <mutex>

namespace UiLib {

namespace {

std::mutex g_gdiplusLock;
ULONG_PTR g_gdiplusToken = 0;

void EnsureGdiplus() {
    std::lock_guard<std::mutex> lock(g_gdiplusLock);
    // A nonzero token means GDI+ was started earlier.
    if (g_gdiplusToken) return;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr);
}

// Copies straight RGBA rows into a premultiplied BGRA DIB.
std::shared_ptr<ImageData> FromRgba(const uint8_t* rgba, int width, int height) {
    DibSection dib(width, height);
    if (!dib) return nullptr;
    uint32_t* dst = dib.Bits();
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgba + i * 4;
        uint32_t a = p[3];
        // Premultiplies with rounding; for example, red 200 at alpha 128 gives (25600+127)/255 =
        // 100.
        uint32_t r = (p[0] * a + 127) / 255;
        uint32_t g = (p[1] * a + 127) / 255;
        uint32_t b = (p[2] * a + 127) / 255;
        // Packed as ARGB in a 32-bit value, which little-endian memory stores in the BGRA byte
        // order a DIB uses.
        dst[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    auto img = std::make_shared<ImageData>();
    img->width = width;
    img->height = height;
    // The bits pointer is taken before Release hands the bitmap to img, and it stays valid as long
    // as img->bitmap lives.
    img->pixels = dib.Bits();
    img->bitmap = dib.Release();
    return img;
}

std::shared_ptr<ImageData> LoadWithGdiplus(const std::wstring& path) {
    EnsureGdiplus();
    Gdiplus::Bitmap bmp(path.c_str());
    if (bmp.GetLastStatus() != Gdiplus::Ok) return nullptr;
    int w = static_cast<int>(bmp.GetWidth()), h = static_cast<int>(bmp.GetHeight());
    if (w <= 0 || h <= 0) return nullptr;
    Gdiplus::Rect rc(0, 0, w, h);
    Gdiplus::BitmapData data{};
    // GDI+ converts to premultiplied ARGB itself, so the rows can be copied unchanged.
    if (bmp.LockBits(&rc, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
        return nullptr;
    DibSection dib(w, h);
    if (dib) {
        // Copied row by row because the lock's Stride need not equal w*4.
        for (int y = 0; y < h; ++y)
            std::memcpy(dib.Bits() + static_cast<size_t>(y) * w,
                        static_cast<const uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                        static_cast<size_t>(w) * 4);
    }
    // The bits are unlocked on both paths, including when the DIB could not be created.
    bmp.UnlockBits(&data);
    if (!dib) return nullptr;
    auto img = std::make_shared<ImageData>();
    img->width = w;
    img->height = h;
    img->pixels = dib.Bits();
    img->bitmap = dib.Release();
    return img;
}

} // namespace

std::shared_ptr<ImageData> DecodeImage(const std::vector<uint8_t>& bytes) {
    // Inputs over INT_MAX bytes are refused because stb takes the length as an int.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return nullptr;
    int w = 0, h = 0, channels = 0;
    // The last argument forces four channels whatever the source holds; `channels` receives the
    // original count, which is not used.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) return nullptr;
    auto img = FromRgba(pixels, w, h);
    stbi_image_free(pixels);
    return img;
}

std::shared_ptr<ImageData> LoadImageFile(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return nullptr;
    if (auto img = DecodeImage(bytes)) return img;
    // Reached only when stb cannot decode the bytes; GDI+ opens the file again by its path.
    return LoadWithGdiplus(path);
}

bool IsAbsolutePath(const std::wstring& name) {
    // Accepts a drive with a slash ("C:\" or "C:/") or a UNC prefix "\\". "C:file" and relative
    // paths are not absolute.
    if (name.size() >= 3 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/')) return true;
    return name.size() >= 2 && name[0] == L'\\' && name[1] == L'\\';
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& out) {
    std::string bytes;
    // Reading is capped at 1 GiB (1 << 30). The bytes are copied out even when ok is false.
    const bool ok = sys::ReadWholeFile(path, bytes, 1 << 30);
    out.assign(bytes.begin(), bytes.end());
    return ok;
}

void ShutdownImageCodecs() {
    std::lock_guard<std::mutex> lock(g_gdiplusLock);
    if (g_gdiplusToken) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
}

} // namespace UiLib
