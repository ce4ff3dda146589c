/*
 * Tests for ZipArchive that build small archives byte by byte with ZipWriter and then open and
 * read them. ZipWriter appends each member's local header and data to one buffer as Add is called,
 * and Finish then writes the central directory and end record after them. The fixture builds one
 * archive with deflated, stored and directory members and an archive comment. The tests check
 * lookup by name, loose name matching, refusal of non-zip input, and that truncated, byte-flipped
 * or out-of-range headers never yield altered content.
 */
#include "UiLib/Utils/ZipArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

using UiLib::ZipArchive;

namespace {

// Writes a small zip by hand so the tests control every header field.
class ZipWriter {
public:
    // Appends one member at the current end of out_ and records it for Finish. The CRC and the
    // size are taken over the uncompressed bytes, and the compressed size over the payload
    // actually written. Method 8 marks deflate and method 0 marks stored. For example, "tb.png" is
    // stored, so its compressed size and size are both 12.
    void Add(const std::string& name, const std::string& data, bool deflate) {
        std::vector<uint8_t> stored(data.begin(), data.end());
        std::vector<uint8_t> payload = deflate ? Deflate(stored) : stored;
        // The offset is out_.size() before anything is written, so it points at this member's
        // local header, which the central record repeats.
        Member m{name, deflate ? uint16_t(8) : uint16_t(0),
                 uint32_t(crc32(0, stored.data(), uInt(stored.size()))),
                 uint32_t(payload.size()), uint32_t(stored.size()), uint32_t(out_.size())};
        // Local header fields in order: signature, version needed 20, flags, method, then time and
        // date left zero. A fixed 30-byte header precedes the name.
        Put32(0x04034b50); Put16(20); Put16(0); Put16(m.method); Put16(0); Put16(0);
        Put32(m.crc); Put32(m.csize); Put32(m.size); Put16(uint16_t(name.size())); Put16(0);
        // No extra field, so the payload starts right after the name. Readers that skip 30 bytes
        // plus the name length land on the data.
        out_.insert(out_.end(), name.begin(), name.end());
        out_.insert(out_.end(), payload.begin(), payload.end());
        members_.push_back(m);
    }

    // Call once, after every Add: the central records go after all member data, in Add order, and
    // out_ keeps growing. A second call would append a second directory.
    std::vector<uint8_t> Finish(const std::string& comment = "") {
        uint32_t cdStart = uint32_t(out_.size());
        for (const Member& m : members_) {
            // The central record has the same field order as the one a reader parses: signature,
            // version made by, version needed, flags, method, time and date.
            Put32(0x02014b50); Put16(20); Put16(20); Put16(0); Put16(m.method); Put16(0); Put16(0);
            Put32(m.crc); Put32(m.csize); Put32(m.size); Put16(uint16_t(m.name.size()));
            // Extra, comment, disk, internal and external attributes are zero. The local header
            // offset comes last, 42 bytes into the record.
            Put16(0); Put16(0); Put16(0); Put16(0); Put32(0); Put32(m.offset);
            out_.insert(out_.end(), m.name.begin(), m.name.end());
        }
        // The directory size covers only the central records, measured from cdStart. The end
        // record, 22 bytes plus the comment, follows it.
        uint32_t cdSize = uint32_t(out_.size()) - cdStart;
        // Both disk numbers are zero, and the entry counts for this disk and for the whole archive
        // are both the member count, so a consistent archive has them equal.
        Put32(0x06054b50); Put16(0); Put16(0); Put16(uint16_t(members_.size()));
        Put16(uint16_t(members_.size())); Put32(cdSize); Put32(cdStart); Put16(uint16_t(comment.size()));
        // The comment is placed after the end record, so a reader must search backwards past it to
        // find the record's signature.
        out_.insert(out_.end(), comment.begin(), comment.end());
        return out_;
    }

private:
    // One entry per Add, holding the values that Add wrote to the local header so that Finish can
    // repeat them.
    struct Member { std::string name; uint16_t method; uint32_t crc, csize, size, offset; };

    // Produces a raw deflate stream, because the negative window bits leave out the zlib header
    // and trailer, which is the form zip method 8 stores.
    static std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
        z_stream zs{};
        deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // The output is sized from deflateBound plus a margin, so a single Z_FINISH call has room
        // to finish the stream. The vector is then cut to total_out.
        std::vector<uint8_t> out(deflateBound(&zs, uLong(in.size())) + 16);
        zs.next_in = const_cast<Bytef*>(in.data());
        zs.avail_in = uInt(in.size());
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_FINISH);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    }
    // Little-endian, low byte first: Put16(0x1234) pushes 0x34 then 0x12. Put32 writes the low
    // half first, giving four bytes low to high.
    void Put16(uint16_t v) { out_.push_back(uint8_t(v)); out_.push_back(uint8_t(v >> 8)); }
    void Put32(uint32_t v) { Put16(uint16_t(v)); Put16(uint16_t(v >> 16)); }

    std::vector<uint8_t> out_;
    std::vector<Member> members_;
};

// Compares byte vectors with strings byte for byte, without conversion.
std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

const std::string kLayout = "<Window size=\"600,400\"><VerticalLayout/></Window>";
const std::string kPng(300, 'P'); // compresses well, so deflate really shrinks it

class ZipArchiveTest : public ::testing::Test {
protected:
    // Four members cover each case Read must handle: deflated text, a stored empty directory
    // entry, a deflated member inside that directory, and a stored file. The archive comment
    // forces Open to look behind it for the end record.
    void SetUp() override {
        ZipWriter w;
        w.Add("MainFrameUI.xml", kLayout, true);
        w.Add("sysset/", "", false);
        w.Add("sysset/check.png", kPng, true);
        w.Add("tb.png", "stored-bytes", false);
        bytes = w.Finish("packed for tests");
    }
    std::vector<uint8_t> bytes;
};

TEST_F(ZipArchiveTest, ReadsStoredAndDeflatedMembersByName) {
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(bytes));
    ASSERT_EQ(zip.Entries().size(), 4u);

    std::vector<uint8_t> out;
    // Reading by wide and by narrow name exercises both overloads on the same entries.
    ASSERT_TRUE(zip.Read(std::wstring_view(L"MainFrameUI.xml"), out));
    EXPECT_EQ(Text(out), kLayout);
    ASSERT_TRUE(zip.Read(std::wstring_view(L"sysset/check.png"), out));
    EXPECT_EQ(Text(out), kPng);
    ASSERT_TRUE(zip.Read(std::string_view("tb.png"), out));
    EXPECT_EQ(Text(out), "stored-bytes");
}

TEST_F(ZipArchiveTest, LooseLookupAcceptsCaseAndBackslash) {
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(bytes));
    std::vector<uint8_t> out;
    // Upper case and a backslash still resolve to "sysset/check.png".
    EXPECT_TRUE(zip.Read(std::wstring_view(L"SYSSET\\Check.PNG"), out));
    EXPECT_EQ(Text(out), kPng);
}

TEST_F(ZipArchiveTest, DirectoryAndMissingMembersDoNotRead) {
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(bytes));
    // out starts non-empty, so the check below shows that a refused read leaves it empty instead
    // of keeping old bytes.
    std::vector<uint8_t> out{1, 2, 3};
    const ZipArchive::Entry* dir = zip.Find(std::string_view("sysset/"));
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(dir->IsDirectory());
    EXPECT_FALSE(zip.Read(std::string_view("sysset/"), out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(zip.Read(std::string_view("nothere.png"), out));
}

// An empty input, 21 zero bytes (one short of the 22-byte end record), and 4 KiB with no zip
// signature.
TEST_F(ZipArchiveTest, RejectsInputThatIsNotAZip) {
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        std::vector<uint8_t>(21, 0),
        std::vector<uint8_t>(4096, 0xAB),
    };
    for (const auto& c : cases) {
        ZipArchive zip;
        EXPECT_FALSE(zip.Open(c)) << "size " << c.size();
        EXPECT_FALSE(zip.IsOpen());
    }
}

// Every prefix of the archive must be refused or read back only correct data.
TEST_F(ZipArchiveTest, TruncatedArchivesNeverReadWrongData) {
    // Every length from zero up to one byte short of the whole archive. A prefix that does open
    // may only read back exact content.
    for (size_t len = 0; len < bytes.size(); ++len) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(len));
        ZipArchive zip;
        if (!zip.Open(cut)) continue;
        std::vector<uint8_t> out;
        if (zip.Read(std::string_view("sysset/check.png"), out)) { EXPECT_EQ(Text(out), kPng) << len; }
        if (zip.Read(std::string_view("MainFrameUI.xml"), out)) { EXPECT_EQ(Text(out), kLayout) << len; }
    }
}

// Flipping any single byte must not crash and never yields altered content.
TEST_F(ZipArchiveTest, SingleByteCorruptionIsDetectedOrHarmless) {
    for (size_t pos = 0; pos < bytes.size(); ++pos) {
        std::vector<uint8_t> bad = bytes;
        // XOR with 0x5A changes every bit pattern at that position, one byte at a time across
        // headers, data and comment.
        bad[pos] ^= 0x5A;
        ZipArchive zip;
        if (!zip.Open(bad)) continue;
        // Reads are done through the entries Open produced, so a damaged name or size in the
        // directory is still tried.
        for (const auto& e : zip.Entries()) {
            std::vector<uint8_t> out;
            if (!zip.Read(e, out)) continue;
            if (e.name == "MainFrameUI.xml") { EXPECT_EQ(Text(out), kLayout) << pos; }
            if (e.name == "sysset/check.png") { EXPECT_EQ(Text(out), kPng) << pos; }
            if (e.name == "tb.png") { EXPECT_EQ(Text(out), "stored-bytes") << pos; }
        }
    }
}

TEST_F(ZipArchiveTest, HeaderFieldsPointingOutsideAreRefused) {
    // Offsets of fields in the first central record and in the end record.
    const size_t endPos = bytes.size() - 22 - std::strlen("packed for tests");
    // Only the low two bytes of the directory offset are read. That is enough because this archive
    // is a few hundred bytes long.
    uint32_t cdStart = bytes[endPos + 16] | (bytes[endPos + 17] << 8);
    struct Case { const char* what; size_t offset; uint32_t value; bool opens; };
    // The first three values break the end record itself, so Open must fail. The last three damage
    // the first central record, which belongs to MainFrameUI.xml, so Open succeeds but reading
    // that member must fail.
    const Case cases[] = {
        {"central directory beyond end", endPos + 16, 0x7FFFFFF0u, false},
        {"central directory size too big", endPos + 12, 0x00FFFFFFu, false},
        {"entry count larger than directory", endPos + 10, 0x0000FFFEu, false},
        {"local header beyond end", cdStart + 42, 0x7FFFFFF0u, true},
        {"compressed size beyond end", cdStart + 20, 0x7FFFFFF0u, true},
        {"claimed size absurdly large", cdStart + 24, 0x7FFFFFF0u, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = bytes;
        // The total-entries field at offset 10 is two bytes wide. Every other patched field is
        // four bytes wide.
        int width = (c.offset == endPos + 10) ? 2 : 4;
        for (int k = 0; k < width; ++k) bad[c.offset + k] = uint8_t(c.value >> (8 * k));
        ZipArchive zip;
        bool opened = zip.Open(bad);
        EXPECT_EQ(opened, c.opens) << c.what;
        if (opened) {
            std::vector<uint8_t> out;
            EXPECT_FALSE(zip.Read(std::string_view("MainFrameUI.xml"), out)) << c.what;
        }
    }
}

} // namespace
