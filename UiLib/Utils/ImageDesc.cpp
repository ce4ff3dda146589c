/*
 * Parses an image attribute into an ImageDesc. Text without an "=" that is followed somewhere by a
 * quote is taken whole as the file name. Otherwise the text is read as key=value pairs, where a
 * value is quoted with ' or " or runs to the next whitespace. Each pair is applied to out in
 * order.
 */
#include "UiLib/Utils/ImageDesc.h"
#include "UiLib/Utils/AttrParse.h"

namespace UiLib {

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

bool LooksLikeList(std::wstring_view t) {
    size_t eq = t.find(L'=');
    if (eq == std::wstring_view::npos) return false;
    size_t q = t.find_first_of(L"'\"", eq);
    return q != std::wstring_view::npos;
}

void Apply(ImageDesc& d, std::wstring_view key, std::wstring_view value) {
    if (EqualsNoCase(key, L"file") || EqualsNoCase(key, L"res")) d.file.assign(Trim(value));
    else if (EqualsNoCase(key, L"source")) ParseRect(value, d.source);
    else if (EqualsNoCase(key, L"dest")) ParseRect(value, d.dest);
    else if (EqualsNoCase(key, L"corner")) ParseRect(value, d.corner);
    else if (EqualsNoCase(key, L"fade")) {
        int f = ParseInt(value, 255);
        // The value is clamped to 0..255, so fade='300' gives 255 and fade='-5' gives 0; a value
        // with no leading number falls back to 255.
        d.fade = f < 0 ? 0 : f > 255 ? 255 : f;
    } else if (EqualsNoCase(key, L"hole")) d.hole = ParseBool(value);
    // Other keys (mask, xtiled, restype, ...) are not drawn by this renderer.
}

} // namespace

bool ParseImageDesc(std::wstring_view text, ImageDesc& out) {
    out = ImageDesc{};
    text = Trim(text);
    if (text.empty()) return false;
    if (!LooksLikeList(text)) {
        out.file.assign(text);
        return true;
    }

    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        size_t eq = text.find(L'=', i);
        // A trailing key without "=" ends parsing, and the pairs read up to that point are kept.
        if (eq == std::wstring_view::npos) break;
        std::wstring_view key = Trim(text.substr(i, eq - i));
        i = eq + 1;
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i >= text.size()) break;
        wchar_t quote = text[i];
        std::wstring_view value;
        if (quote == L'\'' || quote == L'"') {
            size_t close = text.find(quote, i + 1);
            // An unclosed quote takes the rest of the text as the value.
            if (close == std::wstring_view::npos) close = text.size();
            value = text.substr(i + 1, close - i - 1);
            i = close < text.size() ? close + 1 : close;
        } else {
            size_t end = i;
            while (end < text.size() && !IsSpace(text[end])) ++end;
            value = text.substr(i, end - i);
            i = end;
        }
        Apply(out, key, value);
    }
    // A well-formed list still fails without a file or res key, even though the other fields of
    // out have already been filled in.
    return !out.file.empty();
}

} // namespace UiLib
