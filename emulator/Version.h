#pragma once
#include <string>

// The oldest emulator the setup accepts.
constexpr const wchar_t* kRequiredEmulatorVersion = L"0.10.17.5713";

// True when the dotted version `installed` is older than `required`.
// Components compare as decimal integers; missing ones count as 0.
bool IsVersionOlder(const std::wstring& required, const std::wstring& installed);
