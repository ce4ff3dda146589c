/*
 * Builds .ico files as byte strings for the emulator's icon folder and checks the names they are
 * saved under. Header writes the 22-byte icon directory with its one entry, and both builders put
 * it in front of their image. IconFromPng takes the PNG's size from its IHDR chunk and embeds the
 * PNG bytes unchanged. PlainIcon builds a 32x32 bitmap image of one colour.
 */
#include "IconFile.h"
#include "Bytes.h"

#include <cwchar>

namespace iconfile {

namespace {

using standin::PutLe16;
using standin::PutLe32;

// Reads the four bytes from at to at+3 as an unsigned big-endian number, the byte order PNG uses,
// so the caller must make sure those bytes exist.
uint32_t BigEndian32(const std::string& s, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// ICONDIR with one ICONDIRENTRY; the image follows at offset 22.
std::string Header(uint32_t width, uint32_t height, uint32_t bytes) {
    std::string out;
    PutLe16(out, 0);
    PutLe16(out, 1);  // icon
    PutLe16(out, 1);  // one image
    // The entry has one byte per side, so a side of 256 or more is written as 0; a 512x512 PNG
    // gets 0 and 0.
    out += static_cast<char>(width >= 256 ? 0 : width);  // 0 means 256 or more
    out += static_cast<char>(height >= 256 ? 0 : height);
    out += '\0';  // no palette
    out += '\0';
    PutLe16(out, 1);   // planes
    PutLe16(out, 32);  // bits per pixel
    PutLe32(out, bytes);
    // 22 is the 6-byte directory plus the one 16-byte entry.
    PutLe32(out, 22);
    return out;
}

}  // namespace

std::string IconFromPng(const std::string& png) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // 33 bytes is the smallest size that holds the whole IHDR chunk: 8 signature bytes, 4 for the
    // length, 4 for "IHDR", 13 of data and a 4-byte CRC. The width is at offset 16 and the height
    // at offset 20.
    if (png.size() < 33 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0) return {};
    uint32_t width = BigEndian32(png, 16), height = BigEndian32(png, 20);
    if (width == 0 || height == 0) return {};
    return Header(width, height, static_cast<uint32_t>(png.size())) + png;
}

std::wstring IconFileName(const std::wstring& package, const std::wstring& activity) {
    if (package.empty() || activity.empty()) return {};
    const std::wstring name = package + L"." + activity + L".ico";
    for (wchar_t c : name)
        if (c < 32 || c == 127 || std::wcschr(L"\\/:*?\"<>|", c)) return {};
    return name;
}

std::string PlainIcon(uint32_t argb) {
    const uint32_t size = 32;
    std::string image;
    PutLe32(image, 40);  // BITMAPINFOHEADER
    PutLe32(image, size);
    // An icon's bitmap header counts the colour rows and the mask rows together, so the height is
    // 64 for a 32x32 icon.
    PutLe32(image, size * 2);  // colour and mask rows together
    PutLe16(image, 1);
    PutLe16(image, 32);
    PutLe32(image, 0);  // BI_RGB
    PutLe32(image, 0);
    PutLe32(image, 0);
    PutLe32(image, 0);
    PutLe32(image, 0);
    PutLe32(image, 0);
    // Stored little-endian, 0xAARRGGBB becomes the bytes B, G, R, A, which is the pixel order of a
    // 32-bit bitmap.
    for (uint32_t i = 0; i < size * size; ++i) PutLe32(image, argb);  // BGRA in memory
    // The mask has one bit per pixel, so it takes 32*32/8 = 128 bytes, and each 32-pixel row
    // already fills 4 bytes. The whole image is 40 + 4096 + 128 = 4264 bytes.
    image.append(size * size / 8, '\0');                            // AND mask: all opaque
    return Header(size, size, static_cast<uint32_t>(image.size())) + image;
}

}  // namespace iconfile
