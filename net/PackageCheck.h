#pragma once
#include <string>

enum class PackageCheck {
    NoHash,   // the reply gave none: used as it is
    Matches,  // SHA-256 equals the hash from the reply
    Damaged,  // differs, or could not be read: the file has been deleted
};

// Checks the file at path against expectedSha256 (64 lower-case hex digits,
// or empty). A file that fails is deleted, so nothing can use it.
PackageCheck CheckPackageFile(const std::wstring& path, const std::wstring& expectedSha256);

// SHA-256 of a file as 64 lower-case hex digits; empty when it cannot be read
// (the error is logged).
std::wstring FileSha256Text(const std::wstring& path);
