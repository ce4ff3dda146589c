#pragma once
// Platform-free rules of the emulator installation: filling the registry
// template and the names derived from the program folder.
#include "stage/EmulatorComponent.h"

#include <cstdint>
#include <string>

// True when the byte starts a double-byte character of the ANSI code page
// (IsDBCSLeadByte on Windows; a fixed rule in the host tests).
using LeadByteRule = bool (*)(unsigned char);

// Every occurrence of `from` in the 8-bit text replaced by `to`. The search
// walks the text character by character, so a match never starts on the
// second byte of a double-byte character; replaced text is not searched again.
std::string ReplaceAllMbcs(const std::string& text, const std::string& from, const std::string& to,
                           LeadByteRule isLeadByte);

// The machine's values for the template, already 8-bit in the ANSI code page
// (paths with their backslashes doubled).
struct TemplateValues {
    std::string guid;
    std::string rootPath;
    std::string dataRootPath;
    bool wow64 = false;  // 64-bit Windows: the larger memory value
};

// The template with every placeholder replaced, in the emulator's order:
// GUID, root, data root, width, height, memory.
std::string FillInstallTemplate(const std::string& templateBytes, const TemplateValues& values,
                                LeadByteRule isLeadByte);

// "\" -> "\\", the escaping string data needs in registry files.
std::wstring DoubleBackslashes(const std::wstring& path);

// Where the filled-in template is written: "_NEW" before the last four
// characters ("...\Install.reg" -> "...\Install_NEW.reg").
std::wstring FilledTemplatePath(const std::wstring& templatePath);

// The "sc create" command line of one service for the program folder (no
// trailing backslash).
std::wstring ServiceCreateCommand(const emulator::ServiceCommand& command, const std::wstring& programFolder);

// The largest registry template that is read at all.
constexpr int64_t kMaxTemplateBytes = 1 << 20;

// True when every key the registry file names (to write or to delete) is one
// of the emulator's own: SOFTWARE\BlueStacks or SOFTWARE\BlueStacks_china_gmgr
// under HKEY_LOCAL_MACHINE, in either registry view, or a key below them.
// Otherwise *foreign receives the first other key. A file with NUL bytes (a
// UTF-16 file, which this reading cannot follow) is refused as a whole.
bool TemplateWritesOnlyOwnKeys(const std::string& regFile, std::string* foreign);

// Whether a registry template may be imported: at most kMaxTemplateBytes
// (templateBytes is the file's size, read before the file is), and, from a
// package no hash vouched for, writing only the emulator's own keys (checked
// on the filled-in text, which is what is imported). *why says what refused it.
bool TemplateAcceptable(int64_t templateBytes, const std::string& filled, bool packageVerified, std::string* why);
