#pragma once
// Text for the interfaces and files that take 8-bit text in one of Windows'
// ANSI code pages (the engine's calls, the registry template, the sign).
#include <string>
#include <string_view>

namespace sys {

// text in codePage (CP_ACP, CP_THREAD_ACP, ...). *lossy, when given, says
// whether a character the code page lacks was replaced.
std::string ToCodePage(std::wstring_view text, unsigned codePage, bool* lossy = nullptr);

}  // namespace sys
