#pragma once
// Platform-free rules of the emulator's target folder: the setup's own record
// of what it unpacked there, and which folder a new installation may take.
#include <string>
#include <vector>

// In the target folder, beside the package's files: what the setup unpacked
// there. It is written before the registration, so a folder that carries it
// and no mark is a finished installation of ours, whether or not the
// machine kept the registry's writes.
constexpr const wchar_t* kUnpackedRecord = L"setup.files";

struct UnpackedRecord {
    std::string packageSha256;        // 64 lower-case hex digits
    std::vector<std::wstring> files;  // below the target folder, backslashes, no folders
};

// UTF-8 text: "sha256 HEX", then "file PATH" for each file; a final "end"
// line, so that a record cut short is no record.
std::string UnpackedRecordText(const UnpackedRecord& record);
// False for anything else: a line of another kind, a path that leaves the
// folder, no hash, no end.
bool ParseUnpackedRecord(const std::string& text, UnpackedRecord& record);

// True when path is folder itself or lies below it (no case, either slash, a
// trailing backslash or not).
bool PathWithin(const std::wstring& folder, const std::wstring& path);

// What is found at a target folder's place.
struct TargetFacts {
    bool exists = false;
    bool isFolder = false;
    bool empty = false;       // a folder with nothing in it
    bool marked = false;      // the unfinished mark is there
    bool markHeld = false;    // and a live run holds it open
    bool recorded = false;    // the setup's record is there and reads
    bool complete = false;    // and every file it lists is there
    bool registered = false;  // the emulator's registration points into it
};

enum class TargetFinding {
    Missing,     // nothing there: made, with its mark
    Empty,       // an empty folder (a run stopped before its mark, or anyone's): taken
    Unfinished,  // marked by a stopped run: cleared and taken
    InUse,       // marked by a run that is still at work: never touched
    Orphaned,    // our own finished installation that no registration points into: cleared and taken
    Incomplete,  // our own installation with files missing (registered or not): cleared and taken
    Taken,       // anything else: someone else's
};

TargetFinding JudgeTarget(const TargetFacts& facts);
const wchar_t* TargetFindingName(TargetFinding finding);
