#pragma once
// Reading a zip file's directory without unpacking anything: a file cut short
// or overwritten loses its end record or points past its own bytes.
// Platform-free.
#include <cstdint>
#include <string>

struct ZipDirectory {
    uint64_t offset = 0;  // where the central directory starts
    uint64_t size = 0;
    uint32_t entries = 0;
};

// How many bytes at a file's end hold the end record: the record and the
// longest comment it may carry.
constexpr uint64_t kZipTailBytes = 22 + 0xFFFF;

// Finds the end record in tail, the last bytes of a file of fileSize bytes.
// False, with the reason, when there is none or it points outside the file.
bool FindZipDirectory(const std::string& tail, uint64_t fileSize, ZipDirectory& dir, std::string* why);

// Walks the central directory (its bytes as read from the file): every
// record whole, as many as the end record says, each entry's data before the
// directory.
bool CheckZipDirectory(const std::string& directory, const ZipDirectory& dir, std::string* why);
