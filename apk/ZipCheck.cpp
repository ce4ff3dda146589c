/*
 * Checks a zip file's structure from its bytes without unpacking. FindZipDirectory finds the end
 * record in the file's last bytes and reads the entry count, size and offset of the central
 * directory. CheckZipDirectory then walks the directory bytes the caller read at that offset,
 * using the same ZipDirectory. Each failure stores a reason through why when it is given.
 */
#include "apk/ZipCheck.h"

namespace {

// Reads an unsigned little-endian value of bytes bytes starting at at. For example, bytes 34 12
// give 0x1234. The caller must keep at + bytes within b.
uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

const uint32_t kEndSignature = 0x06054b50;
const uint32_t kEntrySignature = 0x02014b50;
const size_t kEndBytes = 22;
const size_t kEntryBytes = 46;
const size_t kLocalHeaderBytes = 30;

}  // namespace

bool FindZipDirectory(const std::string& tail, uint64_t fileSize, ZipDirectory& dir, std::string* why) {
    if (tail.size() < kEndBytes || tail.size() > fileSize) return Fail(why, "too short for a zip file");
    // The last end record whose comment reaches exactly to the file's end.
    for (size_t at = tail.size() - kEndBytes + 1; at-- > 0;) {
        if (Le(tail, at, 4) != kEndSignature) continue;
        if (at + kEndBytes + Le(tail, at + 20, 2) != tail.size()) continue;
        if (Le(tail, at + 4, 2) != 0 || Le(tail, at + 6, 2) != 0) return Fail(why, "a split zip file");
        dir.entries = Le(tail, at + 10, 2);
        dir.size = Le(tail, at + 12, 4);
        dir.offset = Le(tail, at + 16, 4);
        if (dir.entries == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF)
            return Fail(why, "a zip64 file");
        // Turns the record's place in tail into a file offset. For a 100-byte file with a 30-byte
        // tail, at 8 is file byte 78.
        const uint64_t endAt = fileSize - tail.size() + at;
        if (dir.offset + dir.size != endAt) return Fail(why, "the directory does not end at the end record");
        return true;
    }
    return Fail(why, "no end record");
}

bool CheckZipDirectory(const std::string& directory, const ZipDirectory& dir, std::string* why) {
    if (directory.size() != dir.size) return Fail(why, "the directory is cut short");
    if (dir.entries == 0) return Fail(why, "no entries");
    size_t at = 0;
    for (uint32_t i = 0; i < dir.entries; ++i) {
        if (directory.size() - at < kEntryBytes || Le(directory, at, 4) != kEntrySignature)
            return Fail(why, "a directory record is damaged");
        const uint64_t packed = Le(directory, at + 20, 4);
        const size_t nameLength = Le(directory, at + 28, 2);
        const size_t extra = Le(directory, at + 30, 2) + Le(directory, at + 32, 2);
        const uint64_t local = Le(directory, at + 42, 4);
        if (local + kLocalHeaderBytes + nameLength + packed > dir.offset)
            return Fail(why, "an entry's data reaches into the directory");
        at += kEntryBytes + nameLength + extra;
        if (at > directory.size()) return Fail(why, "a directory record is cut short");
    }
    if (at != directory.size()) return Fail(why, "the directory holds more than its records");
    return true;
}
