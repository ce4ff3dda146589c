#pragma once
// Text and files as the stand-ins handle them: UTF-8 and wide text, files
// read whole, written staged or appended a line at a time, folders made with
// their parents.
#include <string>

namespace standin {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& text);  // to UTF-8

// Folder of the running executable, without a trailing backslash.
std::wstring ModuleFolder();

bool FolderExists(const std::wstring& path);
// Makes `folder` and its missing parents.
bool MakeFolders(const std::wstring& folder);

// The whole file (at most 256 MiB); false when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);
// Writes a temporary file beside `path` and moves it over `path`, so readers
// see the old file or the new one, never a part.
bool WriteStaged(const std::wstring& path, const std::string& bytes);
// Appends one line ("\r\n" added) in a single write; makes missing folders.
bool AppendLine(const std::wstring& path, const std::string& utf8Line);

}  // namespace standin
