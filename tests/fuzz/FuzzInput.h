#pragma once
// How the fuzz targets turn libFuzzer's bytes into the text a parser takes.
#include "sys/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// UTF-8 as a server or a tool sends it; a first byte 0xFF instead takes the
// rest as raw UTF-16LE units, so lone surrogates and odd units reach the
// parser too (what a wide API could hand over).
inline std::wstring Wide(const uint8_t* data, size_t size) {
    if (size && data[0] == 0xFF) {
        std::wstring out;
        for (size_t i = 1; i + 1 < size; i += 2) out += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        return out;
    }
    return sys::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
}

// The input cut at line feeds into at least `count` pieces (missing ones empty).
inline std::vector<std::string> Pieces(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && out.size() < count) out.emplace_back();
        else out.back() += static_cast<char>(data[i]);
    }
    out.resize(count < out.size() ? out.size() : count);
    return out;
}

inline std::wstring Wide(const std::string& bytes) {
    return Wide(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A check that must hold whatever the input: a failure is a fault like a crash.
#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition)) __builtin_trap(); \
    } while (0)

}  // namespace fuzz
