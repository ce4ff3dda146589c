#include "net/ReplyTrust.h"
#include "log/SetupLog.h"
#include "net/SignedReply.h"
#include "sys/Crypto.h"
#include "sys/Utf8.h"

namespace {
void Refuse(const std::wstring& why) { SetupLog::Write(L"request", L"reply refused: " + why); }
}  // namespace

bool AcceptReply(const std::string& reply, const std::wstring& appId, const std::wstring& publicKeyHex,
                 std::string* body) {
    if (publicKeyHex.empty()) {
        *body = reply;
        return true;
    }
    uint8_t point[65];
    if (!ParseHexBytes(publicKeyHex, point, sizeof(point)) || point[0] != 0x04) {
        Refuse(L"the built-in public key is not an uncompressed P-256 point");
        return false;
    }
    sys::EcdsaP256Key key;
    std::copy(point + 1, point + 65, key.begin());

    std::string signedPart;
    sys::EcdsaP256Signature signature;
    switch (SplitSignature(reply, &signedPart, &signature)) {
        case SignatureForm::Absent: Refuse(L"no signature"); return false;
        case SignatureForm::Malformed: Refuse(L"malformed signature or text after it"); return false;
        case SignatureForm::Present: break;
    }
    const std::string message = SignedMessage(sys::WideToUtf8(appId), signedPart);
    unsigned long status = 0;
    if (!sys::VerifyEcdsaP256(key, message.data(), message.size(), signature, &status)) {
        wchar_t code[16];
        swprintf(code, 16, L"0x%08lX", status);
        Refuse(std::wstring(L"signature does not verify for id ") + appId + L" (status " + code + L")");
        return false;
    }
    SetupLog::Write(L"request", L"reply signed for id " + appId);
    *body = std::move(signedPart);
    return true;
}
