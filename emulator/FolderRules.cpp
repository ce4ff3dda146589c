/*
 * Rules for emulator target folders: the record of unpacked files with its writer and strict
 * parser, a case-insensitive test of whether a path lies in a folder, and the mapping from a
 * target folder's facts to a finding and its log name. Only the parser checks the hash and the
 * paths.
 */
#include "emulator/FolderRules.h"
#include "sys/Utf8.h"

namespace {

// Only lower-case hex digits are accepted, so an upper-case hash fails.
bool IsHex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A relative path that stays in its folder.
bool PlainRelative(const std::wstring& path) {
    // Rejects absolute and drive paths and any empty, "." or ".." segment, so "a//b" and "a\" fail
    // as well as "..\x".
    if (path.empty() || path[0] == L'\\' || path[0] == L'/' || path.find(L':') != std::wstring::npos) return false;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find_first_of(L"\\/", begin);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring part = path.substr(begin, end - begin);
        if (part.empty() || part == L"." || part == L"..") return false;
        begin = end + 1;
    }
    return true;
}

wchar_t Folded(wchar_t c) {
    if (c == L'/') return L'\\';
    return c >= L'A' && c <= L'Z' ? wchar_t(c + 32) : c;
}

}  // namespace

std::string UnpackedRecordText(const UnpackedRecord& record) {
    std::string text = "sha256 " + record.packageSha256 + "\n";
    for (const std::wstring& file : record.files) text += "file " + sys::WideToUtf8(file) + "\n";
    return text + "end\n";
}

bool ParseUnpackedRecord(const std::string& text, UnpackedRecord& record) {
    record = {};
    bool ended = false;
    size_t begin = 0;
    // Each line must end with '\n', so a CRLF line never equals "end". The "sha256" line must come
    // first and only once, and "file" lines follow it. Nothing may follow "end", and empty text
    // fails.
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) return false;  // cut short
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (ended) return false;
        if (line.rfind("sha256 ", 0) == 0 && record.packageSha256.empty()) {
            record.packageSha256 = line.substr(7);
            if (!IsHex64(record.packageSha256)) return false;
        } else if (line.rfind("file ", 0) == 0 && !record.packageSha256.empty()) {
            const std::wstring path = sys::Utf8ToWide(line.substr(5));
            if (!PlainRelative(path)) return false;
            record.files.push_back(path);
        } else if (line == "end" && !record.packageSha256.empty()) {
            ended = true;
        } else {
            return false;
        }
    }
    return ended;
}

bool PathWithin(const std::wstring& folder, const std::wstring& path) {
    std::wstring f = folder;
    while (!f.empty() && (f.back() == L'\\' || f.back() == L'/')) f.pop_back();
    // Trailing separators of the folder are ignored, and a match must end at a separator or at the
    // path's end: "C:\Game\" holds "c:/game/x" but not "C:\Gamer".
    if (f.empty() || path.size() < f.size()) return false;
    for (size_t i = 0; i < f.size(); ++i)
        if (Folded(f[i]) != Folded(path[i])) return false;
    return path.size() == f.size() || path[f.size()] == L'\\' || path[f.size()] == L'/';
}

TargetFinding JudgeTarget(const TargetFacts& facts) {
    if (!facts.exists) return TargetFinding::Missing;
    if (!facts.isFolder) return TargetFinding::Taken;
    // The checks run in order, so a marked folder is judged by its mark even when it is empty. A
    // non-empty folder with no record, or with a complete and registered one, counts as Taken.
    if (facts.marked) return facts.markHeld ? TargetFinding::InUse : TargetFinding::Unfinished;
    if (facts.empty) return TargetFinding::Empty;
    if (facts.recorded && !facts.complete) return TargetFinding::Incomplete;
    if (facts.recorded && !facts.registered) return TargetFinding::Orphaned;
    return TargetFinding::Taken;
}

const wchar_t* TargetFindingName(TargetFinding finding) {
    switch (finding) {
    case TargetFinding::Missing: return L"missing";
    case TargetFinding::Empty: return L"empty";
    case TargetFinding::Unfinished: return L"left unfinished by a stopped run";
    case TargetFinding::InUse: return L"in use by another run";
    case TargetFinding::Orphaned: return L"our own installation, registered nowhere";
    case TargetFinding::Incomplete: return L"our own installation, files missing";
    case TargetFinding::Taken: return L"taken";
    }
    return L"?";
}
