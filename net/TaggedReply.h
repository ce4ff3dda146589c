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
    // SHA-256 of each package, 64 lower-case hex digits; empty when the reply
    // gives none.
    std::wstring PlayerSha256;  // "#player_sha256:"
    std::wstring NetFxSha256;   // "#net_sha256:"
    std::wstring ApkSha256;     // "#apk_sha256:"
    std::wstring IconSha256;    // "#ico_sha256:"
    std::wstring EngineSha256;  // "#engine_sha256:", the download engine's package
    std::wstring ToolSha256;    // "#tool_sha256:", the packaging tool's package
};

// The value after the first occurrence of tag, up to the next '#' or the end;
// empty when the tag is absent.
std::wstring ExtractTaggedValue(const std::wstring& text, const std::wstring& tag);

// Whether the reply must carry the packages' hashes: a build that checks
// signatures runs nothing its operator did not vouch for, so it needs the
// hash of every package but the icon.
enum class HashRule { Optional, Required };

// Parses a reply: only what follows the first "success" counts. False (and
// out untouched) when the reply is empty or has no "success", when a tag is
// given twice, when a hash tag is there without a well-formed hash (a package
// then cannot be checked), or, with HashRule::Required, when a package's hash
// tag is missing; *problem then says which (the tags named).
bool ParseAppInfoReply(const std::wstring& reply, AppInfoResponse& out, std::wstring* problem = nullptr,
                       HashRule rule = HashRule::Optional);
