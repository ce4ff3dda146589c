#pragma once
// The emulator's target folder: which one an installation takes, the mark it
// carries until the commit, and the record of what was unpacked into it.
#include "emulator/FolderRules.h"
#include "sys/Handles.h"

#include <string>

// Marks a target folder whose installation has not reached its commit (the
// registry import). The run at work holds it open without delete sharing, so
// another run can tell a live run's folder from a stopped run's leftover,
// which is ours to clear.
constexpr const wchar_t* kUnfinishedMark = L"setup.unfinished";

// A target folder taken by this run: it exists, carries the mark and the run
// holds the mark, from its first moment to the commit.
class TargetFolder {
public:
    const std::wstring& Path() const { return path_; }
    bool Taken() const { return !path_.empty(); }
    // The commit: the mark goes. False (logged) when it cannot be removed.
    bool Commit();
    // Gives the folder up: it is removed with everything in it, the mark last.
    void Remove();

private:
    friend class TargetChooser;
    std::wstring path_;
    FileHandle mark_;
};

// Takes the target folder on drive ("C:"): drive + "\ProgramData\BSplayer",
// or drive + "\ProgramData\MyGame\BSplayer" when the first is someone else's
// (after a pause of 3 s and a failed attempt to delete it as a file). A
// folder that is missing is made, an empty one taken, one a stopped run left
// marked, or one of our own that no registration points into or that misses
// files, is cleared and taken; one another live run holds is never touched. False when neither
// place can be taken; *error receives the system's code when one is known.
bool TakeTargetFolder(const std::wstring& drive, TargetFolder& target, unsigned long* error);

// What is at the folder's place, for the choice above.
TargetFacts ReadTargetFacts(const std::wstring& folder);

// Records every file now below the folder (the mark aside) with the package's
// SHA-256 in kUnpackedRecord, written to disk before it returns.
bool WriteUnpackedRecord(const std::wstring& folder, const std::wstring& packageSha256);

// The record of the folder that holds path (path itself or a folder above
// it); *folder receives where it was found. False when none is found or it
// does not read.
bool FindUnpackedRecord(const std::wstring& path, UnpackedRecord& record, std::wstring* folder);

// The first file of the record that is not in the folder; empty when none is missing.
std::wstring MissingRecorded(const std::wstring& folder, const UnpackedRecord& record);

// True when the folder or one above it carries kUnfinishedMark.
bool InUnfinishedFolder(const std::wstring& folder);

// True when the emulator's registration (a folder value of either of its
// keys) points into the folder.
bool RegisteredWithin(const std::wstring& folder);
