#pragma once
#include <cstdint>
#include <string>

// MD5 message digest (RFC 1321), rendered as 32 lowercase hex digits.
class CMD5Checksum {
public:
    CMD5Checksum();
    virtual ~CMD5Checksum();

    void Update(const unsigned char* bytes, uint32_t count);
    std::wstring Final();

    // Digest of the text in the thread's ANSI code page, as the server expects
    // for signs.
    static std::wstring DigestText(const std::wstring& text);

private:
    void Transform(const unsigned char block[64]);

    unsigned char buffer_[64];
    uint32_t count_[2];  // message length in bits, low word first
    uint32_t state_[4];
};

// Digest of raw bytes; the platform-free half of DigestText.
std::wstring DigestBytes(const std::string& bytes);
