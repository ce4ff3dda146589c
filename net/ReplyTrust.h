#pragma once
#include <string>

// Decides whether a reply may be used. Without a public key (empty text)
// every reply may, and a "#sig:" in it means nothing. With one (130 hex
// digits, 04 || x || y) only a reply whose signature verifies for this
// application id; *body then receives the signed bytes, which are all that
// is parsed.
bool AcceptReply(const std::string& reply, const std::wstring& appId, const std::wstring& publicKeyHex,
                 std::string* body);
