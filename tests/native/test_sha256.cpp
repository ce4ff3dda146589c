// SHA-256: the published vectors through both block functions, and the two
// agreeing on every length and every way a stream is cut into updates.
#include "sys/Sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Builds the 64-character lowercase hex form, high nibble first, so a byte 0xba gives "b" then
// "a".
std::string Hex(const std::array<uint8_t, 32>& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Hashes data through Update calls of at most piece bytes each. The plain path is chosen before
// any Update. The last call takes whatever is left, so 10 bytes in pieces of 7 are fed as 7 then
// 3.
std::string Digest(const std::string& data, bool plain, size_t piece = 0) {
    sys::Sha256Hasher hasher;
    if (plain) hasher.UsePlainCode();
    // A piece of 0 means one Update with the whole string. It is never left at 0, because a zero
    // step would never advance. Empty data makes no Update call at all.
    if (piece == 0) piece = data.size() ? data.size() : 1;
    for (size_t at = 0; at < data.size(); at += piece) hasher.Update(data.data() + at, std::min(piece, data.size() - at));
    return Hex(hasher.Finish());
}

TEST(Sha256, PublishedVectors) {
    struct Case {
        std::string data;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (bool plain : {true, false}) {
        // The instruction path is checked only on a CPU that has the instructions. Elsewhere only
        // the plain path runs.
        if (!plain && !sys::Sha256Hasher::HasShaInstructions()) continue;
        for (const Case& c : cases) {
            EXPECT_EQ(Digest(c.data, plain), c.digest) << (plain ? "plain " : "sha ") << c.data.size();
            // 7 does not divide 64, so these updates straddle every block boundary.
            EXPECT_EQ(Digest(c.data, plain, 7), c.digest) << "in pieces of 7, " << c.data.size();
        }
    }
}

// Every length around the block and padding edges, and a stream cut at random
// places, give the same digest whichever way they are fed.
TEST(Sha256, LengthsAndPiecesAgree) {
    // The fixed seed gives the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 random(12345);
    std::string data(3000, '\0');
    for (char& ch : data) ch = static_cast<char>(random());
    const bool sha = sys::Sha256Hasher::HasShaInstructions();
    // 55 bytes is the longest input whose padding fits one block (55 + 1 + 8 = 64), and 56 forces
    // a second block. 119 and 120 are the same edge one block later. 63, 64, 65, 127, 128 and 129
    // sit on block ends.
    for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 3000}) {
        const std::string part = data.substr(0, length);
        const std::string whole = Digest(part, true);
        if (sha) {
            EXPECT_EQ(Digest(part, false), whole) << length;
        }
        // The pieced runs use the instruction path where it exists and the plain path otherwise.
        // They are always compared with the whole-input plain digest.
        for (size_t piece : {1, 3, 64, 65, 200}) EXPECT_EQ(Digest(part, !sha, piece), whole) << length << "/" << piece;
    }
}

}  // namespace
