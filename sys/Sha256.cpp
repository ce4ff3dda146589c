/*
 * Computes SHA-256 as a stream. Update gathers input into 64-byte blocks, and Blocks hands each
 * run of blocks to either the SHA-instruction path or the portable path. Finish pads the message
 * and returns the digest as big-endian bytes. The constructor decides once per process whether the
 * instructions can be used. Callers make any number of Update calls and then one Finish.
 */
#include "sys/Sha256.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
// Defined only when compiling for x86, where the CPUID and intrinsic headers exist; on other
// targets only the portable path is built.
#define SETUP_SHA_NI 1
#endif

namespace sys {
namespace {

// The round constants, one per round; the portable path reads one per round and the instruction
// path reads four at a time.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Called only with counts from 2 to 25, where both shifts are defined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void PlainBlocks(uint32_t state[8], const uint8_t* data, std::size_t count) {
    uint32_t w[64];
    for (; count > 0; --count, data += 64) {
        // The first 16 schedule words are the block read as big-endian 32-bit words.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(data[4 * i]) << 24 | uint32_t(data[4 * i + 1]) << 16 | uint32_t(data[4 * i + 2]) << 8 |
                   uint32_t(data[4 * i + 3]);
        // Extends the schedule to 64 words, each built from four earlier words.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Each block's working values are added into the chained state.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef SETUP_SHA_NI
// Four rounds per step; the registers hold the state as ABEF and CDGH. A
// 32-bit Windows thread's stack is only 4-byte aligned: the function aligns
// its own for the vectors it keeps there.
__attribute__((target("sha,ssse3,sse4.1"), force_align_arg_pointer)) void ShaBlocks(uint32_t state[8], const uint8_t* data,
                                                            std::size_t count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // 0xB1 swaps neighbouring lanes and 0x1B reverses all four, so A B C D becomes B A D C, and E
    // F G H becomes H G F E.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
    // Joins the two halves into F E B A, low lane first (ABEF from the top); the blend then gives
    // H G D C (CDGH).
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);

    for (; count > 0; --count, data += 64) {
        // Kept so the block's result can be added back at the end.
        const __m128i saved0 = state0, saved1 = state1;
        __m128i w[4];
        for (int i = 0; i < 16; ++i) {
            // The first four groups come straight from the block, byte-swapped into big-endian
            // words.
            if (i < 4) w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
            // Step i covers rounds 4i to 4i+3; each rnds2 call does two rounds.
            __m128i msg = _mm_add_epi32(w[i % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * i])));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            // The four registers form a ring holding 16 schedule words. msg2 completes group i+1
            // just before it is needed, so groups 4 to 15 are finished from step 3 to step 14.
            if (i >= 3 && i <= 14) {
                __m128i& next = w[(i + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[i % 4], w[(i + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, w[i % 4]);
            }
            // 0x0E moves the upper two sums, for rounds 4i+2 and 4i+3, into the low lanes for the
            // second rnds2 call.
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
            // msg1 starts group i+3 in the register that held group i-1, from step 1 to step 12.
            if (i >= 1 && i <= 12) w[(i + 3) % 4] = _mm_sha256msg1_epu32(w[(i + 3) % 4], w[i % 4]);
        }
        state0 = _mm_add_epi32(state0, saved0);
        state1 = _mm_add_epi32(state1, saved1);
    }

    // Undoes the ABEF/CDGH layout, so the state is written back in A to H order.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}
#endif

}  // namespace

bool Sha256Hasher::HasShaInstructions() {
#ifdef SETUP_SHA_NI
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 1's ECX reports SSSE3 (bit 9) and SSE4.1 (bit 19).
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
    // Leaf 7's EBX bit 29 reports the SHA extensions.
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29)) != 0;
#else
    return false;
#endif
}

Sha256Hasher::Sha256Hasher()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
    // A function-local static, so CPUID runs once per process, even when several threads construct
    // hashers at once.
    static const bool sha = HasShaInstructions();
    useSha_ = sha;
}

void Sha256Hasher::Blocks(const uint8_t* data, std::size_t count) {
#ifdef SETUP_SHA_NI
    if (useSha_) return ShaBlocks(state_, data, count);
#endif
    PlainBlocks(state_, data, count);
}

void Sha256Hasher::Update(const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    length_ += size;
    if (buffered_ > 0) {
        // Fills a partly filled buffer first; the buffer is compressed only when it reaches 64
        // bytes.
        const std::size_t take = size < 64 - buffered_ ? size : 64 - buffered_;
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        if (buffered_ < 64) return;
        Blocks(buffer_, 1);
        buffered_ = 0;
    }
    // Whole blocks are hashed straight from the input without copying.
    if (size >= 64) {
        Blocks(p, size / 64);
        p += size / 64 * 64;
        size %= 64;
    }
    // The remainder, always under 64 bytes, waits in the buffer for the next call.
    std::memcpy(buffer_, p, size);
    buffered_ = size;
}

std::array<uint8_t, 32> Sha256Hasher::Finish() {
    // Taken before the padding, because each Update below adds to length_.
    const uint64_t bits = length_ * 8;
    const uint8_t one = 0x80;
    Update(&one, 1);
    const uint8_t zero[64] = {};
    // After 3 bytes plus 0x80, 4 are buffered and 52 zeros bring the count to 56. After 60 bytes
    // plus 0x80, 61 are buffered and 59 zeros finish that block and leave 56 in the next one.
    Update(zero, buffered_ <= 56 ? 56 - buffered_ : 120 - buffered_);
    uint8_t tail[8];
    // The bit count goes in as 8 big-endian bytes, which completes the final block.
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Update(tail, 8);
    std::array<uint8_t, 32> digest;
    // Each state word is written out most significant byte first.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
    return digest;
}

}  // namespace sys
