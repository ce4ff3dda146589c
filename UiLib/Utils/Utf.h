#pragma once
#include <string>
#include <string_view>

namespace UiLib {

// Works for 16-bit (Windows) and 32-bit (host) wchar_t alike.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

} // namespace UiLib
