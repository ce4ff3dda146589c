#pragma once
// The optional trust fields of the information reply: hash tags for the
// packages and a signature over the whole reply. Platform-free.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Reads exactly 2*size hexadecimal digits (either case) into out; false for
// any other length or character.
bool ParseHexBytes(const std::string& hex, uint8_t* out, std::size_t size);
bool ParseHexBytes(const std::wstring& hex, uint8_t* out, std::size_t size);

// Lower-case hexadecimal text of bytes.
std::wstring HexText(const uint8_t* bytes, std::size_t size);

// A hash tag's value: 64 hexadecimal digits, then nothing but blanks and line
// breaks. Returns the digits in lower case in *digest; false (and *digest
// empty) for anything else.
bool ParseSha256Value(const std::wstring& value, std::wstring* digest);

enum class SignatureForm {
    Absent,     // no "#sig:" in the reply
    Malformed,  // "#sig:" without 128 hex digits, or something after them
    Present,    // *signedPart and *signature are filled
};

// Finds the signature: "#sig:" followed by 128 hexadecimal digits (r then s),
// and after them only blanks and line breaks. *signedPart receives the reply's
// bytes before the tag.
SignatureForm SplitSignature(const std::string& reply, std::string* signedPart,
                             std::array<uint8_t, 64>* signature);

// What the signature covers: the application id, the number of the key the
// request named and the request's nonce, each followed by a line feed, then
// the reply's bytes up to the "#sig:" tag. A reply signed for another
// request (an older nonce, another key) never verifies.
std::string SignedMessage(const std::string& appIdUtf8, const std::string& keyId, const std::string& nonce,
                          const std::string& signedPart);

// The query parameters a keyed build adds after the request's own:
// "&key=" + keyId + "&nonce=" + nonce.
std::wstring FreshnessQuery(const std::wstring& keyId, const std::wstring& nonce);

// Bytes of a nonce; its text is twice as many hexadecimal digits.
constexpr std::size_t kNonceBytes = 32;
