#pragma once
#include <string>

namespace sys {

// Full path of the running executable.
std::wstring ModulePath();

// The user's temporary folder, ending with a backslash.
std::wstring TempFolder();

// A special folder's file-system path (CSIDL_*), without a trailing
// backslash; empty when it cannot be resolved.
std::wstring SpecialFolderPath(int csidl);

// Process environment variable; empty when it is not set.
std::wstring EnvironmentVariable(const std::wstring& name);

}  // namespace sys
