#pragma once
#include "UiLib/Utils/Handles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace UiLib {

// A decoded image as a premultiplied 32-bit DIB, ready for AlphaBlend.
struct ImageData {
    UniqueBitmap bitmap;
    const uint32_t* pixels = nullptr; // the bitmap's bits, top-down, while it lives
    int width = 0;
    int height = 0;
    // The 100 % image's size, which the layout's rectangles are given in; 0
    // when this is that image.
    int baseWidth = 0;
    int baseHeight = 0;
    int BaseWidth() const { return baseWidth ? baseWidth : width; }
    int BaseHeight() const { return baseHeight ? baseHeight : height; }
};

// PNG, JPEG, BMP or GIF bytes.
std::shared_ptr<ImageData> DecodeImage(const std::vector<uint8_t>& bytes);
// A file on disk; formats stb cannot read (icons) go through GDI+.
std::shared_ptr<ImageData> LoadImageFile(const std::wstring& path);
// "C:\..." or "\\server\..." rather than a member of the skin package.
bool IsAbsolutePath(const std::wstring& name);
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& out);
// Ends the GDI+ session the loader may have started.
void ShutdownImageCodecs();

} // namespace UiLib
