/*
 * Decides whether a server reply may be used. NewReplyNonce makes a random hex nonce for each
 * request, and AcceptReply, given that same nonce, checks the reply's trailing signature over the
 * application id, key id, nonce and body with the build's P-256 public key. Each refusal is logged
 * through Refuse with its reason.
 */
#include "net/ReplyTrust.h"
#include "log/SetupLog.h"
#include "net/SignedReply.h"
#include "sys/Crypto.h"
#include "sys/Utf8.h"

#include <cwchar>

namespace {
void Refuse(const std::wstring& why) { SetupLog::Write(L"request", L"reply refused: " + why); }

std::wstring StatusText(unsigned long status) {
    wchar_t code[16];
    // Example: status 5 becomes "0x00000005".
    swprintf(code, 16, L"0x%08lX", status);
    return code;
}
}  // namespace

bool NewReplyNonce(std::wstring* nonce) {
    uint8_t bytes[kNonceBytes];
    unsigned long status = 0;
    if (!sys::RandomBytes(bytes, sizeof(bytes), &status)) {
        SetupLog::Write(L"request", L"no random nonce from the system (status " + StatusText(status) + L")");
        return false;
    }
    *nonce = HexText(bytes, sizeof(bytes));
    return true;
}

bool AcceptReply(const std::string& reply, const std::wstring& appId, const ReplyKey& key, const std::wstring& nonce,
                 std::string* body) {
    // Without a key the whole reply is returned, with any "#sig:" text still in it.
    if (!key.Keyed()) {
        *body = reply;
        return true;
    }
    uint8_t point[65];
    // The point is 65 bytes: the 0x04 marker followed by the 64 bytes of x and y, and only those
    // 64 bytes are copied into publicKey.
    if (!ParseHexBytes(key.publicKeyHex, point, sizeof(point)) || point[0] != 0x04) {
        Refuse(L"the built-in public key is not an uncompressed P-256 point");
        return false;
    }
    sys::EcdsaP256Key publicKey;
    std::copy(point + 1, point + 65, publicKey.begin());

    std::string signedPart;
    sys::EcdsaP256Signature signature;
    switch (SplitSignature(reply, &signedPart, &signature)) {
        case SignatureForm::Absent: Refuse(L"no signature"); return false;
        case SignatureForm::Malformed: Refuse(L"malformed signature or text after it"); return false;
        case SignatureForm::Present: break;
    }
    // Because the nonce is part of the signed message, a reply signed for an earlier request does
    // not verify for this one.
    const std::string message =
        SignedMessage(sys::WideToUtf8(appId), sys::WideToUtf8(key.id), sys::WideToUtf8(nonce), signedPart);
    unsigned long status = 0;
    if (!sys::VerifyEcdsaP256(publicKey, message.data(), message.size(), signature, &status)) {
        Refuse(L"signature does not verify for id " + appId + L", key " + key.id + L" and this request's nonce (status " +
               StatusText(status) + L")");
        return false;
    }
    SetupLog::Write(L"request", L"reply signed for id " + appId + L" with key " + key.id);
    *body = std::move(signedPart);
    return true;
}
