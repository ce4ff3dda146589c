/*
 * Reads zip archives through a ByteSource without loading the whole file. Open finds the
 * end-of-central-directory record near the end of the file, checks its counts and bounds, and
 * parses each central directory entry into a ZipMember. Find looks a member up by name. Read
 * follows the member's local header to its data, copies stored bytes or inflates deflated ones
 * with zlib, and checks the CRC. ZipDirectory holds only a pointer to the source, so the source
 * must outlive it and Open must succeed before Read is used.
 */
#include "Zip.h"
#include "Bytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace standin {

namespace {

// Record signatures and the fixed sizes of the end, central and local records; the name, extra and
// comment fields that follow each record are sized by fields inside it.
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
// A central directory this large belongs to no APK; refuse it rather than allocate.
constexpr uint32_t kMaxDirectory = 64u * 1024 * 1024;
// Deflate cannot shrink data by much more than 1032:1.
constexpr uint64_t kMaxDeflateRatio = 1032;

}  // namespace

// A zero length skips memcpy, so an empty read at the very end of the buffer succeeds without
// touching either pointer.
bool MemorySource::ReadAt(uint64_t offset, void* out, size_t length) const {
    if (!Fits(m_size, offset, length)) return false;
    if (length) std::memcpy(out, m_data + offset, length);
    return true;
}

bool ZipDirectory::Open(const ByteSource& source, std::string& error) {
    // The source is bound and the list emptied before any check, so a failed Open leaves an empty
    // directory tied to the new source.
    m_source = &source;
    m_members.clear();
    const uint64_t total = source.Size();
    if (total < kEndSize) { error = "not a zip archive (too short)"; return false; }

    // The end record sits in the last 22 + 65535 (comment) bytes.
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(total, kEndSize + 0xFFFF));
    // When the file is shorter than 22 + 65535 bytes the tail is the whole file and tailStart is
    // 0.
    const uint64_t tailStart = total - tailSize;
    std::vector<uint8_t> tail(tailSize);
    if (!source.ReadAt(tailStart, tail.data(), tailSize)) { error = "cannot read the file"; return false; }
    size_t endPos = SIZE_MAX;
    // Scans backward from the last position where a 22-byte record fits, so the candidate nearest
    // the end wins; for a 100-byte file the first position tried is 78. A candidate counts only if
    // its comment (length at offset 20) also ends inside the tail.
    for (size_t pos = tailSize - kEndSize + 1; pos-- > 0;) {
        if (Le32(&tail[pos]) == kEndSig && pos + kEndSize + Le16(&tail[pos + 20]) <= tailSize) {
            endPos = pos;
            break;
        }
    }
    if (endPos == SIZE_MAX) { error = "not a zip archive (no end of central directory)"; return false; }

    const uint8_t* end = &tail[endPos];
    const uint16_t count = Le16(end + 10);
    const uint32_t cdSize = Le32(end + 12);
    const uint32_t cdOffset = Le32(end + 16);
    // The two disk-number fields must both be 0.
    if (Le16(end + 4) != 0 || Le16(end + 6) != 0) { error = "multi-disk zip archives are not supported"; return false; }
    if (cdOffset == 0xFFFFFFFFu || count == 0xFFFF) { error = "zip64 archives are not supported"; return false; }
    // The directory has to end before the end record's absolute position, tailStart + endPos.
    if (!Fits(tailStart + endPos, cdOffset, cdSize) || cdSize > kMaxDirectory) {
        error = "damaged zip archive (central directory out of bounds)";
        return false;
    }
    // Each entry takes at least 46 bytes, so 3 entries need cdSize of at least 138.
    if (static_cast<uint64_t>(count) * kCentralSize > cdSize) {
        error = "damaged zip archive (central directory too short)";
        return false;
    }

    std::vector<uint8_t> cd(cdSize);
    if (!source.ReadAt(cdOffset, cd.data(), cdSize)) { error = "cannot read the central directory"; return false; }
    // Members are collected locally and moved in only after every entry parses, so a failure
    // partway leaves m_members empty.
    std::vector<ZipMember> members;
    members.reserve(count);
    size_t pos = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (!Fits(cdSize, pos, kCentralSize) || Le32(&cd[pos]) != kCentralSig) {
            error = "damaged zip archive (bad central directory entry)";
            return false;
        }
        const uint8_t* h = &cd[pos];
        const size_t nameLen = Le16(h + 28);
        // Name, extra and comment lengths sit at offsets 28, 30 and 32; their sum steps over the
        // variable part to the next entry.
        const size_t varLen = nameLen + Le16(h + 30) + Le16(h + 32);
        if (!Fits(cdSize, pos + kCentralSize, varLen)) {
            error = "damaged zip archive (central directory entry overruns)";
            return false;
        }
        ZipMember m;
        m.flags = Le16(h + 8);
        m.method = Le16(h + 10);
        m.crc = Le32(h + 16);
        m.compressedSize = Le32(h + 20);
        m.size = Le32(h + 24);
        m.localHeaderOffset = Le32(h + 42);
        m.name.assign(reinterpret_cast<const char*>(h + kCentralSize), nameLen);
        members.push_back(std::move(m));
        pos += kCentralSize + varLen;
    }
    m_members = std::move(members);
    return true;
}

// A linear scan that returns the first match.
const ZipMember* ZipDirectory::Find(std::string_view name) const {
    for (const ZipMember& m : m_members)
        if (m.name == name) return &m;
    return nullptr;
}

bool ZipDirectory::Read(const ZipMember& m, uint32_t maxSize, std::string& out, std::string& error) const {
    out.clear();
    if (!m_source) { error = "no archive"; return false; }
    // Each error message starts with the member's name.
    const std::string what = m.name + ": ";
    // Bit 0 of the general-purpose flags marks an encrypted member.
    if (m.flags & 1) { error = what + "encrypted members are not supported"; return false; }
    // The size comes from the central directory, so an oversized member is refused before any
    // buffer is allocated.
    if (m.size > maxSize) { error = what + "member too large"; return false; }
    const uint64_t total = m_source->Size();
    uint8_t h[kLocalSize];
    if (!Fits(total, m.localHeaderOffset, kLocalSize) || !m_source->ReadAt(m.localHeaderOffset, h, kLocalSize) ||
        Le32(h) != kLocalSig) {
        error = what + "bad local header";
        return false;
    }
    // The data starts after the local header's own name and extra fields (lengths at offsets 26
    // and 28), which can differ in length from those in the central entry.
    const uint64_t dataPos = static_cast<uint64_t>(m.localHeaderOffset) + kLocalSize + Le16(h + 26) + Le16(h + 28);
    if (!Fits(total, dataPos, m.compressedSize)) { error = what + "data out of bounds"; return false; }

    if (m.method == 0) {
        if (m.compressedSize != m.size) { error = what + "stored sizes differ"; return false; }
        out.resize(m.size);
        if (m.size && !m_source->ReadAt(dataPos, &out[0], m.size)) { error = what + "read error"; return false; }
    } else if (m.method == 8) {
        // A compressed size of 10 allows at most 10 * 1032 + 1024 = 11344 bytes out. An
        // uncompressed size of 8000 allows at most 8000 + 1000 + 1024 = 10024 compressed bytes.
        if (m.size > static_cast<uint64_t>(m.compressedSize) * kMaxDeflateRatio + 1024 ||
            m.compressedSize > static_cast<uint64_t>(m.size) + m.size / 8 + 1024) {
            error = what + "implausible compressed size";
            return false;
        }
        std::vector<uint8_t> packed(m.compressedSize);
        if (m.compressedSize && !m_source->ReadAt(dataPos, packed.data(), m.compressedSize)) {
            error = what + "read error";
            return false;
        }
        out.resize(m.size);
        z_stream zs;
        std::memset(&zs, 0, sizeof(zs));
        // A negative window size selects raw deflate with no zlib header, which is how zip stores
        // its data.
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) { error = what + "inflate failed"; return false; }
        zs.next_in = packed.data();
        zs.avail_in = static_cast<uInt>(packed.size());
        // One spare byte so that data longer than announced shows up as an error.
        char spare = 0;
        zs.next_out = reinterpret_cast<Bytef*>(m.size ? &out[0] : &spare);
        zs.avail_out = m.size ? m.size : 1;
        const int rc = inflate(&zs, Z_FINISH);
        // Output space is exactly the announced size, so success needs both the stream end and an
        // exact byte count; a shorter stream ends with total_out below the size.
        const bool ok = rc == Z_STREAM_END && zs.total_out == m.size;
        // The inflate state is freed on both paths before the result is acted on.
        inflateEnd(&zs);
        if (!ok) { out.clear(); error = what + "damaged compressed data"; return false; }
    } else {
        error = what + "unsupported compression method " + std::to_string(m.method);
        return false;
    }
    // The CRC covers the final bytes of both methods, and a mismatch discards them.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
    if (crc != m.crc) { out.clear(); error = what + "CRC mismatch"; return false; }
    return true;
}

}  // namespace standin
