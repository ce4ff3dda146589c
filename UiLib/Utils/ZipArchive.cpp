/*
 * Reads zip archives held in memory. Open finds the end-of-central-directory record and walks the
 * central directory into Entry records; it takes the bytes only after that succeeds, so a failed
 * Open leaves the archive closed. Read goes back to each member's local header to find where the
 * data starts, copies or inflates the data, and checks its CRC-32. Offsets and lengths are checked
 * with Fits before the bytes they point to are read.
 */
#include "UiLib/Utils/ZipArchive.h"
#include "sys/Utf8.h"

#include <zlib.h>

#include <cstring>

namespace UiLib {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
// Deflate cannot expand data more than about 1032:1; a header that claims
// more is damaged and must not make us allocate gigabytes.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Read refuses members whose uncompressed size is above 256 MiB, whatever their compression
// method.
constexpr uint32_t kMaxMemberSize = 256u * 1024 * 1024;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Written as length <= total - offset so that no sum can overflow: with total 100, offset 90 and
// length 20 it fails, since 20 > 10.
bool Fits(size_t total, uint64_t offset, uint64_t length) {
    return offset <= total && length <= total - offset;
}

char Fold(char c) {
    if (c == '\\') return '/';
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// Only ASCII letters and the backslash are folded; every other byte, including UTF-8 sequences,
// must match exactly.
bool SameNameLoose(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

} // namespace

void ZipArchive::Close() {
    m_data.clear();
    m_data.shrink_to_fit();
    m_entries.clear();
    m_open = false;
}

bool ZipArchive::Open(std::vector<uint8_t> bytes) {
    Close();
    const size_t total = bytes.size();
    if (total < kEndSize) return false;

    // The end record sits in the last 22 + 65535 (comment) bytes.
    size_t endPos = SIZE_MAX;
    // Example: for a 70000-byte file the search stops at 70000 - 22 - 65535 = 4443; files no
    // larger than 65557 bytes are searched down to 0.
    size_t lowest = total > kEndSize + 0xFFFF ? total - kEndSize - 0xFFFF : 0;
    // Scans backwards from the last position where a record could start, so the record nearest the
    // end wins; a candidate whose comment would run past the end of the data is skipped.
    for (size_t pos = total - kEndSize + 1; pos-- > lowest;) {
        if (Le32(&bytes[pos]) == kEndSig &&
            pos + kEndSize + Le16(&bytes[pos + 20]) <= total) {
            endPos = pos;
            break;
        }
    }
    if (endPos == SIZE_MAX) return false;

    const uint8_t* end = &bytes[endPos];
    uint16_t count = Le16(end + 10);
    uint32_t cdSize = Le32(end + 12);
    uint32_t cdOffset = Le32(end + 16);
    if (Le16(end + 4) != 0 || Le16(end + 6) != 0) return false; // multi-disk
    if (cdOffset == 0xFFFFFFFFu || count == 0xFFFF) return false; // zip64
    // The central directory must lie before the end record, not merely somewhere inside the file.
    if (!Fits(endPos, cdOffset, cdSize)) return false;

    std::vector<Entry> entries;
    entries.reserve(count);
    size_t pos = cdOffset;
    // This sum cannot overflow, because the Fits check above proved that cdOffset + cdSize <=
    // endPos.
    const size_t cdEnd = static_cast<size_t>(cdOffset) + cdSize;
    for (uint16_t i = 0; i < count; ++i) {
        if (!Fits(cdEnd, pos, kCentralSize)) return false;
        const uint8_t* h = &bytes[pos];
        if (Le32(h) != kCentralSig) return false;
        uint16_t flags = Le16(h + 8);
        uint16_t nameLen = Le16(h + 28);
        uint16_t extraLen = Le16(h + 30);
        uint16_t commentLen = Le16(h + 32);
        size_t varLen = static_cast<size_t>(nameLen) + extraLen + commentLen;
        // The name, extra field and comment must all lie inside the central directory before the
        // name is copied.
        if (!Fits(cdEnd, pos + kCentralSize, varLen)) return false;
        if (flags & 1) return false; // encrypted members are not supported

        Entry e;
        e.method = Le16(h + 10);
        e.crc = Le32(h + 16);
        e.compressedSize = Le32(h + 20);
        e.size = Le32(h + 24);
        e.localHeaderOffset = Le32(h + 42);
        e.name.assign(reinterpret_cast<const char*>(h + kCentralSize), nameLen);
        entries.push_back(std::move(e));
        // The extra field and the comment are stepped over without being read.
        pos += kCentralSize + varLen;
    }

    // The bytes are moved in only after every entry has been parsed, so m_data and m_entries
    // always change together.
    m_data = std::move(bytes);
    m_entries = std::move(entries);
    m_open = true;
    return true;
}

const ZipArchive::Entry* ZipArchive::Find(std::string_view name) const {
    for (const Entry& e : m_entries)
        if (e.name == name) return &e;
    for (const Entry& e : m_entries)
        if (SameNameLoose(e.name, name)) return &e;
    return nullptr;
}

const ZipArchive::Entry* ZipArchive::Find(std::wstring_view name) const {
    // The wide name is converted to UTF-8 and then compared byte-wise with the stored names.
    return Find(std::string_view(sys::WideToUtf8(name)));
}

bool ZipArchive::Read(std::string_view name, std::vector<uint8_t>& out) const {
    const Entry* e = Find(name);
    return e && Read(*e, out);
}

bool ZipArchive::Read(std::wstring_view name, std::vector<uint8_t>& out) const {
    const Entry* e = Find(name);
    return e && Read(*e, out);
}

bool ZipArchive::Read(const Entry& e, std::vector<uint8_t>& out) const {
    out.clear();
    if (!m_open || e.IsDirectory()) return false;
    const size_t total = m_data.size();
    if (!Fits(total, e.localHeaderOffset, kLocalSize)) return false;
    const uint8_t* h = &m_data[e.localHeaderOffset];
    if (Le32(h) != kLocalSig) return false;
    // The data start comes from the local header's own name and extra-field lengths, not from the
    // central directory's.
    uint64_t dataPos = static_cast<uint64_t>(e.localHeaderOffset) + kLocalSize + Le16(h + 26) + Le16(h + 28);
    if (!Fits(total, dataPos, e.compressedSize)) return false;
    if (e.size > kMaxMemberSize) return false;
    const uint8_t* src = m_data.data() + dataPos;

    if (e.method == 0) {
        if (e.compressedSize != e.size) return false;
        out.assign(src, src + e.size);
    } else if (e.method == 8) {
        // Example: 1000 compressed bytes may claim at most 1000 * 1032 + 1024 = 1033024 bytes.
        if (static_cast<uint64_t>(e.size) > static_cast<uint64_t>(e.compressedSize) * kMaxDeflateRatio + 1024)
            return false;
        out.resize(e.size);
        z_stream zs;
        std::memset(&zs, 0, sizeof(zs));
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
        zs.next_in = const_cast<Bytef*>(src);
        zs.avail_in = e.compressedSize;
        // One spare byte so that data longer than announced shows up as an error.
        uint8_t spare = 0;
        // When the announced size is 0, output goes to spare instead of out.data(), which may be
        // null for an empty vector; any byte the stream produces then fails the total_out check.
        zs.next_out = e.size ? out.data() : &spare;
        zs.avail_out = e.size ? e.size : 1;
        int rc = inflate(&zs, Z_FINISH);
        // Success needs the stream to end exactly at the announced length; data that is longer
        // fills out without reaching Z_STREAM_END.
        bool ok = rc == Z_STREAM_END && zs.total_out == e.size;
        inflateEnd(&zs);
        if (!ok) { out.clear(); return false; }
    } else {
        return false;
    }

    // The CRC is checked for stored members too, so damaged stored data also fails.
    uint32_t crc = static_cast<uint32_t>(crc32(0L, out.data(), static_cast<uInt>(out.size())));
    if (crc != e.crc) { out.clear(); return false; }
    return true;
}

} // namespace UiLib
