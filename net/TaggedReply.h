#pragma once
#include <string>

// The application information carried by the server's tagged reply.
struct AppInfoResponse {
    std::wstring PlayerUrl;  // "#player:"
    std::wstring NetFxUrl;   // "#net:"
    std::wstring ApkUrl;     // "#apk:"
    std::wstring IconUrl;    // "#ico:"
    std::wstring AppName;    // "#name:"
    std::wstring ShortName;  // AppName up to its first space
};

// The value after the first occurrence of tag, up to the next '#' or the end;
// empty when the tag is absent.
std::wstring ExtractTaggedValue(const std::wstring& text, const std::wstring& tag);

// Parses a reply: only what follows the first "success" counts. False (and
// out untouched) when the reply is empty or has no "success".
bool ParseAppInfoReply(const std::wstring& reply, AppInfoResponse& out);
