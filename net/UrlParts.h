#pragma once
#include <string>

// One URL split into what a request needs. Escapes (%xx) come back decoded.
// A URL that cannot be split (malformed, or a part longer than 255 units)
// leaves every part empty and zero, and says so on standard output.
struct UrlParts {
    explicit UrlParts(const std::wstring& url);

    int scheme = 0;     // INTERNET_SCHEME_*; HTTPS asks for a secure request
    std::wstring host;
    int port = 0;       // the scheme's default when the URL names none
    std::wstring path;  // from the first '/' up to the query
    std::wstring extra; // "?query" and "#fragment", empty without them
};
