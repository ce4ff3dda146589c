#pragma once
// What the emulator's tools share: where the data lives, their command lines,
// files written whole or appended line by line, and the launch record.
#include <windows.h>

#include <string>
#include <vector>

namespace emu {

// Closes a kernel handle once.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset(HANDLE h = nullptr) {
        if (h_) CloseHandle(h_);
        h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
    }

private:
    HANDLE h_ = nullptr;
};

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& text);  // to UTF-8

// Folder of the running executable, without a trailing backslash.
std::wstring ModuleFolder();

// The arguments of a command line, without the program name. A command line
// that starts with a blank has no program name (callers that pass an
// application name separately start it that way); otherwise the first token
// is the program. Quotes and backslashes follow the usual C runtime rules.
std::vector<std::wstring> CommandArgs(const std::wstring& commandLine);

// The data root, ending in a backslash: "DataDir" of the emulator's key (the
// China edition's key second), 32-bit view, when that folder exists; else the
// folder "BlueStacks\" beside the executable.
std::wstring DataRoot();

// The file launches, refusals and quits are recorded in (UTF-8 lines).
std::wstring LaunchLogPath();
// Appends "<local time>\t<line>" to the launch record.
void RecordLaunchEvent(const std::wstring& line);

bool ReadWholeFile(const std::wstring& path, std::string& bytes);
// Writes a temporary file beside `path` and moves it over `path`, so readers
// see the old file or the new one, never a part.
bool ReplaceFile(const std::wstring& path, const std::string& bytes);
// Appends one line ("\r\n" added) in a single write; makes missing folders.
bool AppendLine(const std::wstring& path, const std::string& utf8Line);
// Makes `folder` and its missing parents.
bool MakeFolders(const std::wstring& folder);

// A value of a settings file; `fallback` when the file or key is missing.
std::wstring SettingText(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                         const wchar_t* fallback = L"");
// A decimal number of seconds ("1.5"); 0 when missing or not a number.
double SettingSeconds(const std::wstring& file, const wchar_t* section, const wchar_t* key);
bool SettingFlag(const std::wstring& file, const wchar_t* section, const wchar_t* key);

}  // namespace emu
