#pragma once
#include <string>

// One URL split into what a request needs. The path and the query come in
// their wire form (see WireForm): escapes as the URL wrote them, anything
// else outside printable ASCII escaped as UTF-8. A URL that cannot be split
// (malformed, or longer than kMaxUrlLength) leaves every part empty and zero,
// and says so on standard output.
struct UrlParts {
    explicit UrlParts(const std::wstring& url);

    int scheme = 0;     // INTERNET_SCHEME_*; HTTPS asks for a secure request
    std::wstring host;
    int port = 0;       // the scheme's default when the URL names none
    std::wstring path;  // from the first '/' up to the query
    std::wstring extra; // "?query" and "#fragment", empty without them
};

// The longest URL the system takes, in UTF-16 units.
constexpr std::size_t kMaxUrlLength = 2048;
