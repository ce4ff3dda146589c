#pragma once
#include <functional>
#include <string>

namespace UiLib {

// A one-line text too wide for its place, shortened inside its marks: the
// part between the first `open` and the last `close` after it keeps as much
// of its start as fits and ends in "…" ("正在下载《很长的名…》游戏文件"), so that
// what stands outside the marks always shows whole. measure gives a text's
// width in the units of `width`. A text that fits, or that has no such
// marks, comes back as it is; when even an empty part is too wide the part is
// "…" alone. A surrogate pair is never cut in two.
std::wstring ShortenBetweenMarks(const std::wstring& text, wchar_t open, wchar_t close, int width,
                                 const std::function<int(const std::wstring&)>& measure);

} // namespace UiLib
