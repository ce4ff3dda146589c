#pragma once
#include <cstdint>
#include <string>

// Platform-free rules of the APK installation.

// Where the download engine keeps a second copy when the first name was
// taken: "(1)" goes before the file name's extension (game.apk ->
// game(1).apk), or at the end of a name without one.
std::wstring SecondDownloadName(const std::wstring& path);

// The launcher's command-line forms.
enum class LauncherForm { Current, Old };

// Arguments of an emulator shortcut that uses neither "-p " nor "-a " are
// the old form.
LauncherForm LauncherFormOf(const std::wstring& shortcutArguments);

// The launcher arguments that start packageName/activity in that form.
std::wstring RunArgumentsFor(LauncherForm form, const std::wstring& packageName, const std::wstring& activity);

// Whether an entry of the emulator's shortcut folder is one to examine: not
// "." or ".." (skipped by name; a listing does not promise them first) and
// not a folder.
bool IsShortcutCandidate(const std::wstring& name, uint32_t attributes);
