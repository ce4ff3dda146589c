/*
 * Hex and signature helpers for server replies. ParseHexBytes and HexText convert between bytes
 * and hex, ParseSha256Value normalizes a hash value taken from a reply, SplitSignature separates
 * the body from its "#sig:" trailer, and SignedMessage and FreshnessQuery build the signed text
 * and the key and nonce request parameters that must agree with it.
 */
#include "net/SignedReply.h"

namespace {

int HexDigit(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

template <typename Text>
bool ParseHex(const Text& hex, uint8_t* out, std::size_t size) {
    // The length must be exactly two digits per byte; no prefix, separator or blank is allowed.
    if (hex.size() != size * 2) return false;
    for (std::size_t i = 0; i < size; ++i) {
        // A negative char widened to unsigned falls outside every range and is rejected.
        const int hi = HexDigit(static_cast<unsigned>(hex[2 * i]));
        const int lo = HexDigit(static_cast<unsigned>(hex[2 * i + 1]));
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

template <typename Text>
bool OnlyBlanks(const Text& text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const auto c = text[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

}  // namespace

bool ParseHexBytes(const std::string& hex, uint8_t* out, std::size_t size) { return ParseHex(hex, out, size); }
bool ParseHexBytes(const std::wstring& hex, uint8_t* out, std::size_t size) { return ParseHex(hex, out, size); }

std::wstring HexText(const uint8_t* bytes, std::size_t size) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

bool ParseSha256Value(const std::wstring& value, std::wstring* digest) {
    digest->clear();
    uint8_t bytes[32];
    // Upper- or lower-case digits come back lower-case through HexText, the form CheckPackageFile
    // compares against. Text after the 64 digits may only be blanks, and digest stays empty on
    // failure.
    if (value.size() < 64 || !ParseHex(value.substr(0, 64), bytes, 32) || !OnlyBlanks(value, 64)) return false;
    *digest = HexText(bytes, 32);
    return true;
}

SignatureForm SplitSignature(const std::string& reply, std::string* signedPart, std::array<uint8_t, 64>* signature) {
    static const std::string kTag = "#sig:";
    // Only the first "#sig:" counts. It must be followed by exactly 128 hex digits and then only
    // blanks, and the signed part is everything before the tag.
    const std::string::size_type p = reply.find(kTag);
    if (p == std::string::npos) return SignatureForm::Absent;
    const std::string::size_type digits = p + kTag.size();
    if (reply.size() < digits + 128 || !ParseHex(reply.substr(digits, 128), signature->data(), 64) ||
        !OnlyBlanks(reply, digits + 128))
        return SignatureForm::Malformed;
    *signedPart = reply.substr(0, p);
    return SignatureForm::Present;
}

std::string SignedMessage(const std::string& appIdUtf8, const std::string& keyId, const std::string& nonce,
                          const std::string& signedPart) {
    // Example: "app", "1", "ab" and "body" give "app\n1\nab\nbody". AcceptReply verifies exactly
    // this text, so the field order and separators must stay as they are.
    return appIdUtf8 + "\n" + keyId + "\n" + nonce + "\n" + signedPart;
}

std::wstring FreshnessQuery(const std::wstring& keyId, const std::wstring& nonce) {
    // The text starts with '&', so it is meant to go after a query already on the URL.
    return L"&key=" + keyId + L"&nonce=" + nonce;
}
