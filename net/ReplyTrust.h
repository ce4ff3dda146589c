#pragma once
#include <string>
#include <utility>

// The key a build checks its replies with: empty publicKeyHex, none (every
// reply may be used, a "#sig:" in it means nothing); otherwise 130 hex
// digits, 04 || x || y, and the number the request names it by.
struct ReplyKey {
    ReplyKey(std::wstring publicKeyHex = {}, std::wstring id = L"1")
        : publicKeyHex(std::move(publicKeyHex)), id(std::move(id)) {}
    bool Keyed() const { return !publicKeyHex.empty(); }
    std::wstring publicKeyHex;
    std::wstring id;
};

// A new nonce for one request: kNonceBytes from the system's random
// generator as hexadecimal digits. False (and the reason logged) when the
// system gives none.
bool NewReplyNonce(std::wstring* nonce);

// Decides whether a reply may be used. Without a key every reply may. With
// one only a reply whose signature verifies for this application id, this
// key number and this request's nonce; *body then receives the signed bytes,
// which are all that is parsed.
bool AcceptReply(const std::string& reply, const std::wstring& appId, const ReplyKey& key, const std::wstring& nonce,
                 std::string* body);
