#pragma once
// How the launcher's game windows are found: one window per package, of a
// window class named after the package.
#include <string>

namespace emu {

constexpr const wchar_t* kGameClassPrefix = L"EmuGame:";

inline std::wstring GameWindowClass(const std::wstring& package) { return kGameClassPrefix + package; }

}  // namespace emu
