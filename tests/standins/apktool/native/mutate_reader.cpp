// One-off robustness check, not part of ctest: mutates the manifest and the
// resource table of the fixture APKs at random, packs them into a fresh zip
// (so the CRC still holds and the damage reaches the parsers) and feeds the
// result to the reader. Build with sanitizers to see memory errors:
//   cmake -S tests/standins/apktool/native -B /tmp/apkmut -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=address,undefined"
//   cmake --build /tmp/apkmut --target apkread_mutate -j2
//   /tmp/apkmut/apkread_mutate ITERATIONS SEED FIXTURE.apk...
#include "ApkReader.h"
#include "Bytes.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using standin::PutLe16;
using standin::PutLe32;

// A zip of stored members.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out, cd;
    for (const auto& [name, data] : members) {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        const uint32_t offset = uint32_t(out.size());
        PutLe32(out, 0x04034b50); PutLe16(out, 10); PutLe16(out, 0); PutLe16(out, 0); PutLe32(out, 0);
        PutLe32(out, crc); PutLe32(out, uint32_t(data.size())); PutLe32(out, uint32_t(data.size()));
        PutLe16(out, uint32_t(name.size())); PutLe16(out, 0);
        out += name;
        out += data;
        PutLe32(cd, 0x02014b50); PutLe16(cd, 10); PutLe16(cd, 10); PutLe16(cd, 0); PutLe16(cd, 0); PutLe32(cd, 0);
        PutLe32(cd, crc); PutLe32(cd, uint32_t(data.size())); PutLe32(cd, uint32_t(data.size()));
        PutLe16(cd, uint32_t(name.size())); PutLe16(cd, 0); PutLe16(cd, 0); PutLe16(cd, 0); PutLe16(cd, 0); PutLe32(cd, 0);
        PutLe32(cd, offset);
        cd += name;
    }
    const uint32_t cdOffset = uint32_t(out.size());
    out += cd;
    PutLe32(out, 0x06054b50); PutLe16(out, 0); PutLe16(out, 0); PutLe16(out, uint32_t(members.size()));
    PutLe16(out, uint32_t(members.size())); PutLe32(out, uint32_t(cd.size())); PutLe32(out, cdOffset); PutLe16(out, 0);
    return out;
}

void Mutate(std::string& s, std::mt19937& rng) {
    if (s.empty()) return;
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const int rounds = 1 + int(pick(4));
    for (int r = 0; r < rounds && !s.empty(); ++r) {
        switch (pick(6)) {
        case 0: s[pick(s.size())] ^= char(1 << pick(8)); break;
        case 1: s[pick(s.size())] = char(pick(256)); break;
        case 2: {  // a 32-bit field set to an interesting value
            static const uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                              0xFFFFFFF0, 0x01010001, 0x7F010000};
            const size_t at = pick(s.size()) & ~size_t(3);
            if (at + 4 <= s.size()) {
                uint32_t v = values[pick(sizeof(values) / sizeof(values[0]))];
                for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
            }
            break;
        }
        case 3: s.resize(pick(s.size())); break;
        case 4: {  // copy a range over another place
            const size_t from = pick(s.size()), to = pick(s.size());
            const size_t n = std::min(pick(64) + 1, std::min(s.size() - from, s.size() - to));
            s.replace(to, n, s.substr(from, n));
            break;
        }
        default: {  // a 16-bit field set to a small or large value
            const size_t at = pick(s.size()) & ~size_t(1);
            if (at + 2 <= s.size()) { uint16_t v = uint16_t(pick(2) ? pick(64) : 0xFFFF - pick(4)); s[at] = char(v); s[at + 1] = char(v >> 8); }
        }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ITERATIONS SEED FIXTURE.apk...\n", argv[0]);
        return 2;
    }
    const long iterations = std::atol(argv[1]);
    std::mt19937 rng(static_cast<unsigned>(std::atol(argv[2])));
    struct Seed { std::string manifest, table; };
    std::vector<Seed> seeds;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        Seed seed;
        apkread::ReadApkFile(ss.str(), "AndroidManifest.xml", seed.manifest);
        apkread::ReadApkFile(ss.str(), "resources.arsc", seed.table);
        seeds.push_back(seed);
    }
    long accepted = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < iterations; ++n) {
        Seed s = seeds[std::uniform_int_distribution<size_t>(0, seeds.size() - 1)(rng)];
        const int which = std::uniform_int_distribution<int>(0, 2)(rng);
        if (which != 1) Mutate(s.manifest, rng);
        if (which != 0) Mutate(s.table, rng);
        std::vector<std::pair<std::string, std::string>> members = {{"AndroidManifest.xml", s.manifest}};
        if (!s.table.empty()) members.push_back({"resources.arsc", s.table});
        apkread::ApkInfo info;
        std::string error;
        if (apkread::ReadApk(Zip(members), info, error)) {
            ++accepted;
            (void)apkread::FormatBadging(info);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld inputs in %.1f s, %ld read as APKs, no crash\n", iterations, seconds, accepted);
    return 0;
}
