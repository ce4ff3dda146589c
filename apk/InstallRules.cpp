/*
 * String rules of the installation that need no platform calls: the second download copy's name, a
 * shortcut's launcher form, each form's arguments, and which folder entries count as shortcuts.
 */
#include "apk/InstallRules.h"
#include "stage/EmulatorComponent.h"

namespace {
// The same value as the Windows constant, so this file can test attributes without including
// Windows headers.
constexpr uint32_t kDirectoryAttribute = 0x10;  // FILE_ATTRIBUTE_DIRECTORY
}

std::wstring SecondDownloadName(const std::wstring& path) {
    const std::wstring::size_type nameStart = path.find_last_of(L"\\/");
    const std::wstring::size_type first = nameStart == std::wstring::npos ? 0 : nameStart + 1;
    const std::wstring::size_type dot = path.rfind(L'.');
    // A dot that opens the name (".apk") is not an extension: no base name before it.
    const bool hasExtension = dot != std::wstring::npos && dot > first;
    std::wstring result = path;
    result.insert(hasExtension ? dot : path.size(), L"(1)");
    return result;
}

LauncherForm LauncherFormOf(const std::wstring& args) {
    // Each marker is matched with its trailing blank, so "-pkg" alone does not count as the
    // current form.
    const bool current = args.find(L"-p ") != std::wstring::npos || args.find(L"-a ") != std::wstring::npos;
    return current ? LauncherForm::Current : LauncherForm::Old;
}

std::wstring RunArgumentsFor(LauncherForm form, const std::wstring& packageName, const std::wstring& activity) {
    if (form == LauncherForm::Old) return emulator::RunAppArgumentsOld(packageName, activity);
    return emulator::RunAppArguments(packageName, activity);
}

bool IsShortcutCandidate(const std::wstring& name, uint32_t attributes) {
    if (name == L"." || name == L"..") return false;
    return (attributes & kDirectoryAttribute) == 0;
}
