#pragma once
// .ico files for the emulator's icon folder. Platform-free.
#include <cstdint>
#include <string>

namespace iconfile {

// A one-image .ico that embeds the PNG as it is (Vista-style PNG icon); empty
// when the bytes are not a PNG with a readable header.
std::string IconFromPng(const std::string& png);

// The icon's file name in the emulator's icon folder, "PKG.ACT.ico"; empty
// when the names would make it anything but a plain name in that folder (a
// separator, a drive colon, a character Windows forbids in names, a control
// character), whatever the APK claims its names are.
std::wstring IconFileName(const std::wstring& package, const std::wstring& activity);

// A 32x32 icon of one colour (0xAARRGGBB), for applications whose icon is
// not a PNG.
std::string PlainIcon(uint32_t argb);

}  // namespace iconfile
