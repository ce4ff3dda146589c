/*
 * Checks a downloaded package against a SHA-256 hex string. FileSha256Text hashes the file through
 * sys and writes the digest with HexText, and CheckPackageFile compares that text and deletes the
 * file on any mismatch or read failure.
 */
#include "net/PackageCheck.h"
#include "log/SetupLog.h"
#include "net/SignedReply.h"
#include "sys/Crypto.h"
#include "sys/Files.h"

#include <windows.h>

std::wstring FileSha256Text(const std::wstring& path) {
    sys::Sha256Digest digest;
    unsigned long error = 0;
    if (!sys::Sha256OfFile(path, &digest, &error)) {
        SetupLog::Write(L"hash", L"cannot hash " + path + L" (error " + std::to_wstring(error) + L")");
        return {};
    }
    return HexText(digest.data(), digest.size());
}

PackageCheck CheckPackageFile(const std::wstring& path, const std::wstring& expectedSha256) {
    if (expectedSha256.empty()) return PackageCheck::NoHash;
    const std::wstring actual = FileSha256Text(path);
    // The comparison is exact, so expectedSha256 must be in HexText's lower-case form. An empty
    // actual never matches.
    if (!actual.empty() && actual == expectedSha256) {
        SetupLog::Write(L"hash", path + L" matches its hash");
        return PackageCheck::Matches;
    }
    SetupLog::Write(L"hash", path + L" is " + (actual.empty() ? L"unreadable" : actual) + L", expected " +
                                 expectedSha256 + L": deleted");
    // Read-only or not: a copy left behind would be taken as downloaded again.
    unsigned long error = 0;
    if (!sys::DeleteFileEvenReadOnly(path, &error))
        SetupLog::Write(L"hash", L"cannot delete " + path + L" (error " + std::to_wstring(error) + L")");
    return PackageCheck::Damaged;
}
