/*
 * Computes an MD5 digest step by step: Update adds bytes to a 64-byte buffer and runs Transform on
 * each full block, Final adds the padding and the bit length through Update and writes state_ out
 * as hex, and DigestBytes drives both over a whole string. state_, count_ and buffer_ are shared
 * by these members, so the calls must be Update any number of times, then Final once. Final pads
 * state_ in place, so a second Final, or an Update after it, digests the padding as well.
 */
#include "net/MD5Checksum.h"

#include <cstring>

namespace {

// Callers pass only shifts from 4 to 23, so neither shift here reaches 32.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One round step: the round function Fn is fixed at compile time, and the caller rotates the roles
// of a, b, c and d from call to call, so each call updates a different word.
template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a = b + Rotl(a + Fn(b, c, d) + x + t, s);
}

// Words are read and written low byte first, whatever the host's byte order.
inline uint32_t LoadLe(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLe(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

// The four starting words are fixed by the MD5 definition, and count_ starts at zero bits.
CMD5Checksum::CMD5Checksum() : buffer_{}, count_{0, 0}, state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

CMD5Checksum::~CMD5Checksum() = default;

void CMD5Checksum::Update(const unsigned char* bytes, uint32_t count) {
    // Bytes already waiting in buffer_: the bit count divided by 8, modulo 64.
    uint32_t index = (count_[0] >> 3) & 0x3F;
    // The bit count is 64 bits held in two words: the low word takes count*8 modulo 2^32, a wrap
    // carries one into the high word, and count>>29 adds the bits that count*8 shifted out.
    uint32_t bits = count << 3;
    count_[0] += bits;
    if (count_[0] < bits) ++count_[1];
    count_[1] += count >> 29;

    uint32_t room = 64 - index;
    uint32_t i = 0;
    // Example: with 10 bytes buffered and 60 arriving, room is 54; those 54 fill the block, the
    // loop runs no whole block (54+63 is not below 60), and the last 6 bytes start a new buffer at
    // index 0.
    if (count >= room) {
        std::memcpy(buffer_ + index, bytes, room);
        Transform(buffer_);
        for (i = room; i + 63 < count; i += 64) Transform(bytes + i);
        index = 0;
    }
    std::memcpy(buffer_ + index, bytes + i, count - i);
}

std::wstring CMD5Checksum::Final() {
    // The length is taken before padding, because the padding Updates below add to count_.
    unsigned char length[8];
    StoreLe(length, count_[0]);
    StoreLe(length + 4, count_[1]);

    static const unsigned char kPadding[64] = {0x80};
    uint32_t index = (count_[0] >> 3) & 0x3F;
    // Pads to 56 bytes past a block boundary so that the 8-byte length completes the block: 10
    // bytes buffered take 46 bytes of padding, and 60 take 60 (120 is 56 past 64). Only the first
    // padding byte is nonzero.
    Update(kPadding, index < 56 ? 56 - index : 120 - index);
    Update(length, 8);

    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring text;
    // Each word is written low byte first, high nibble before low nibble, which gives 32 digits in
    // all.
    for (uint32_t word : state_) {
        for (int b = 0; b < 4; ++b) {
            unsigned byte = (word >> (8 * b)) & 0xFF;
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        }
    }
    return text;
}

void CMD5Checksum::Transform(const unsigned char block[64]) {
    uint32_t x[16];
    // Each block is read as sixteen little-endian words.
    for (int i = 0; i < 16; ++i) x[i] = LoadLe(block + 4 * i);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

    // Four rounds of sixteen steps, each step with its own message word, shift and constant. The
    // order of the words and arguments must stay exactly as written for the result to be MD5.
    Step<F>(a, b, c, d, x[0], 7, 0xd76aa478);   Step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
    Step<F>(c, d, a, b, x[2], 17, 0x242070db);  Step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
    Step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);   Step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
    Step<F>(c, d, a, b, x[6], 17, 0xa8304613);  Step<F>(b, c, d, a, x[7], 22, 0xfd469501);
    Step<F>(a, b, c, d, x[8], 7, 0x698098d8);   Step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
    Step<F>(c, d, a, b, x[10], 17, 0xffff5bb1); Step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
    Step<F>(a, b, c, d, x[12], 7, 0x6b901122);  Step<F>(d, a, b, c, x[13], 12, 0xfd987193);
    Step<F>(c, d, a, b, x[14], 17, 0xa679438e); Step<F>(b, c, d, a, x[15], 22, 0x49b40821);

    Step<G>(a, b, c, d, x[1], 5, 0xf61e2562);   Step<G>(d, a, b, c, x[6], 9, 0xc040b340);
    Step<G>(c, d, a, b, x[11], 14, 0x265e5a51); Step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    Step<G>(a, b, c, d, x[5], 5, 0xd62f105d);   Step<G>(d, a, b, c, x[10], 9, 0x02441453);
    Step<G>(c, d, a, b, x[15], 14, 0xd8a1e681); Step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    Step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);   Step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
    Step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);  Step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
    Step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);  Step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    Step<G>(c, d, a, b, x[7], 14, 0x676f02d9);  Step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    Step<H>(a, b, c, d, x[5], 4, 0xfffa3942);   Step<H>(d, a, b, c, x[8], 11, 0x8771f681);
    Step<H>(c, d, a, b, x[11], 16, 0x6d9d6122); Step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
    Step<H>(a, b, c, d, x[1], 4, 0xa4beea44);   Step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    Step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);  Step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
    Step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);  Step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
    Step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);  Step<H>(b, c, d, a, x[6], 23, 0x04881d05);
    Step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);   Step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
    Step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8); Step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

    Step<I>(a, b, c, d, x[0], 6, 0xf4292244);   Step<I>(d, a, b, c, x[7], 10, 0x432aff97);
    Step<I>(c, d, a, b, x[14], 15, 0xab9423a7); Step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
    Step<I>(a, b, c, d, x[12], 6, 0x655b59c3);  Step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    Step<I>(c, d, a, b, x[10], 15, 0xffeff47d); Step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
    Step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);   Step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    Step<I>(c, d, a, b, x[6], 15, 0xa3014314);  Step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
    Step<I>(a, b, c, d, x[4], 6, 0xf7537e82);   Step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
    Step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);  Step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

    // The block's result is added to the running state, not stored over it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

std::wstring DigestBytes(const std::string& bytes) {
    CMD5Checksum md5;
    // Fed in slices so that texts of any length fit the 32-bit count.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string::size_type left = bytes.size();
    while (left > 0) {
        // Each slice is at most 0x10000000 bytes, which is 2^28 bytes or 2^31 bits. An empty
        // string skips the loop and yields the digest of no bytes.
        uint32_t piece = left > 0x10000000u ? 0x10000000u : static_cast<uint32_t>(left);
        md5.Update(p, piece);
        p += piece;
        left -= piece;
    }
    return md5.Final();
}
