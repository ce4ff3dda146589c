#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace UiLib {

// Read-only view of a zip archive held in memory: stored and deflated
// members, no encryption, no zip64. Every offset is bounds-checked, so a
// truncated or damaged archive fails to open or to read instead of overrunning.
class ZipArchive {
public:
    struct Entry {
        std::string name;          // as stored, "/" separated
        uint16_t method = 0;       // 0 stored, 8 deflate
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        uint32_t localHeaderOffset = 0;
        bool IsDirectory() const { return !name.empty() && name.back() == '/'; }
    };

    bool Open(std::vector<uint8_t> bytes);
    void Close();
    bool IsOpen() const { return m_open; }

    const std::vector<Entry>& Entries() const { return m_entries; }
    // Exact name first, then ASCII case-insensitive with "\" taken as "/".
    const Entry* Find(std::string_view name) const;
    const Entry* Find(std::wstring_view name) const;
    bool Contains(std::wstring_view name) const { return Find(name) != nullptr; }

    // False for a missing member, a directory or damaged data.
    bool Read(std::string_view name, std::vector<uint8_t>& out) const;
    bool Read(std::wstring_view name, std::vector<uint8_t>& out) const;
    bool Read(const Entry& entry, std::vector<uint8_t>& out) const;

private:
    std::vector<uint8_t> m_data;
    std::vector<Entry> m_entries;
    bool m_open = false;
};

} // namespace UiLib
