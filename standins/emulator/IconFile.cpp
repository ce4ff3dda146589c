#include "IconFile.h"

namespace iconfile {

namespace {

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint32_t BigEndian32(const std::string& s, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// ICONDIR with one ICONDIRENTRY; the image follows at offset 22.
std::string Header(uint32_t width, uint32_t height, uint32_t bytes) {
    std::string out;
    Put16(out, 0);
    Put16(out, 1);  // icon
    Put16(out, 1);  // one image
    out += static_cast<char>(width >= 256 ? 0 : width);  // 0 means 256 or more
    out += static_cast<char>(height >= 256 ? 0 : height);
    out += '\0';  // no palette
    out += '\0';
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, bytes);
    Put32(out, 22);
    return out;
}

}  // namespace

std::string IconFromPng(const std::string& png) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 33 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0) return {};
    uint32_t width = BigEndian32(png, 16), height = BigEndian32(png, 20);
    if (width == 0 || height == 0) return {};
    return Header(width, height, static_cast<uint32_t>(png.size())) + png;
}

std::string PlainIcon(uint32_t argb) {
    const uint32_t size = 32;
    std::string image;
    Put32(image, 40);  // BITMAPINFOHEADER
    Put32(image, size);
    Put32(image, size * 2);  // colour and mask rows together
    Put16(image, 1);
    Put16(image, 32);
    Put32(image, 0);  // BI_RGB
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    for (uint32_t i = 0; i < size * size; ++i) Put32(image, argb);  // BGRA in memory
    image.append(size * size / 8, '\0');                            // AND mask: all opaque
    return Header(size, size, static_cast<uint32_t>(image.size())) + image;
}

}  // namespace iconfile
