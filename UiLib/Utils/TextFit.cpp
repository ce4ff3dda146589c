/*
 * Shortens the text between a pair of marks by binary search over how many leading characters of
 * the inner part to keep, measuring each candidate with the caller's measure function.
 */
#include "UiLib/Utils/TextFit.h"

namespace UiLib {

namespace {
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
}  // namespace

std::wstring ShortenBetweenMarks(const std::wstring& text, wchar_t open, wchar_t close, int width,
                                 const std::function<int(const std::wstring&)>& measure) {
    const size_t first = text.find(open);
    const size_t last = text.rfind(close);
    // Adjacent marks leave nothing inside to shorten, so the text comes back unchanged.
    if (first == std::wstring::npos || last == std::wstring::npos || last <= first + 1) return text;
    if (measure(text) <= width) return text;

    const std::wstring head = text.substr(0, first + 1), tail = text.substr(last);
    const std::wstring part = text.substr(first + 1, last - first - 1);
    auto shortened = [&](size_t kept) {
        if (kept > 0 && IsHighSurrogate(part[kept - 1])) --kept;
        return head + part.substr(0, kept) + L"\u2026" + tail;
    };
    // The most of the part that fits; widths grow with what is kept.
    size_t low = 0, high = part.size() - 1;
    while (low < high) {
        // Rounding mid up ensures the loop still makes progress when the test passes and sets low
        // = mid.
        const size_t mid = low + (high - low + 1) / 2;
        if (measure(shortened(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return shortened(low);
}

} // namespace UiLib
