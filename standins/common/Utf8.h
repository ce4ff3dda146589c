#pragma once
// UTF-8 for the stand-ins' platform-free readers. Platform-free.
#include <cstdint>
#include <string>

namespace standin {

// Appends the UTF-8 form of one code point (at most 0x10FFFF; the caller has
// paired surrogates already).
void AppendUtf8(std::string& out, uint32_t codePoint);

}  // namespace standin
