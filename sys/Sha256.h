#pragma once
// SHA-256 of our own: the processor's SHA instructions where it has them,
// plain code otherwise. Packages are hashed while the download's hand-over
// waits, and the system's provider under Wine is far too slow for that.
#include <array>
#include <cstddef>
#include <cstdint>

namespace sys {

class Sha256Hasher {
public:
    Sha256Hasher();
    void Update(const void* data, std::size_t size);
    std::array<uint8_t, 32> Finish();

    // Which block function runs: the SHA instructions, or the plain code
    // (tests run both).
    static bool HasShaInstructions();
    void UsePlainCode() { useSha_ = false; }

private:
    void Blocks(const uint8_t* data, std::size_t count);

    uint32_t state_[8];
    uint8_t buffer_[64];
    std::size_t buffered_ = 0;
    uint64_t length_ = 0;
    bool useSha_;
};

}  // namespace sys
