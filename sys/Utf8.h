#pragma once
// UTF-8 and wide text, for every layer (platform-free: also built for the
// host tests, where wchar_t is 32-bit).
#include <string>
#include <string_view>

namespace sys {

// Invalid or cut sequences become U+FFFD, one per bad byte.
std::wstring Utf8ToWide(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string WideToUtf8(std::wstring_view wide);
// The UTF-8 bytes of the character at wide[i] (a surrogate pair counts as
// one); i moves past it.
std::string NextCharUtf8(std::wstring_view wide, size_t& i);

}  // namespace sys
