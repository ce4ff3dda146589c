#pragma once
// .ico files for the emulator's icon folder. Platform-free.
#include <cstdint>
#include <string>

namespace iconfile {

// A one-image .ico that embeds the PNG as it is (Vista-style PNG icon); empty
// when the bytes are not a PNG with a readable header.
std::string IconFromPng(const std::string& png);

// A 32x32 icon of one colour (0xAARRGGBB), for applications whose icon is
// not a PNG.
std::string PlainIcon(uint32_t argb);

}  // namespace iconfile
