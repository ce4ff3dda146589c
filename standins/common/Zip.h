#pragma once
// Zip archives as the stand-ins read them (an APK is one): stored and
// deflated members, no zip64, no encryption. Every size and offset is checked
// against the file before use. Platform-free.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// Random access to the bytes of an archive, for callers that do not hold the
// whole file in memory (APKs of games run to gigabytes; readers take only the
// central directory and the members they need).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Exactly `length` bytes from `offset`; false past the end or on a read error.
    virtual bool ReadAt(uint64_t offset, void* out, size_t length) const = 0;
};

struct ZipMember {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;  // 0 stored, 8 deflate
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localHeaderOffset = 0;
};

class ZipDirectory {
public:
    // Reads the central directory; false with a reason when there is none.
    bool Open(const ByteSource& source, std::string& error);
    // Exact name; the first of duplicates, as the platform's reader takes it.
    const ZipMember* Find(std::string_view name) const;
    // The member's bytes after inflating and checking the CRC. Members larger
    // than maxSize are refused before anything is allocated.
    bool Read(const ZipMember& member, uint32_t maxSize, std::string& out, std::string& error) const;

private:
    const ByteSource* m_source = nullptr;
    std::vector<ZipMember> m_members;
};

// A ByteSource over bytes held by the caller.
class MemorySource : public ByteSource {
public:
    MemorySource(const char* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* out, size_t length) const override;

private:
    const char* m_data;
    size_t m_size;
};

}  // namespace standin
