/*
 * Writes and reads Windows shell shortcuts through the shell's link object over COM.
 * CreateShortcut resolves and creates the target folder, saves the link inside a COM scope, and
 * after that scope closes reopens the saved file to overwrite one header byte on Windows versions
 * above 5. GetShortcutArguments loads a link read-only and copies out its arguments.
 */
#include "apk/ShellLink.h"
#include "log/SetupLog.h"
#include "sys/Files.h"
#include "sys/Handles.h"
#include "sys/Paths.h"

#include <shlobj.h>
#include <shobjidl.h>

namespace {

constexpr LONG kPatchedFlagsOffset = 21;  // second byte of the header's LinkFlags
constexpr BYTE kPatchedFlags = 0x22;      // RunAsUser and HasExpString, the rest of that byte cleared

DWORD WindowsMajorVersion() {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    // A failed call gives 0, which skips the byte patch.
    return GetVersionExW(&info) ? info.dwMajorVersion : 0;
}

// The shortcut's path; makes the subfolders on the way. Empty when the
// special folder cannot be resolved.
std::wstring ShortcutPath(int csidl, const std::wstring& subfolder, const std::wstring& name) {
    std::wstring path = sys::SpecialFolderPath(csidl);
    if (path.empty()) return {};
    if (!subfolder.empty()) {
        path += L"\\" + subfolder;
        // A folder that cannot be made shows up later as a failed save.
        sys::CreateFolderTree(path);
    }
    return path + L"\\" + name + L".lnk";
}

bool PatchFlagsByte(const std::wstring& path) {
    // Opened with no sharing, so the write fails when another process holds the file open.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD wrote = 0;
    // The seek must land exactly at the offset, and exactly one byte must be written, for the
    // patch to count.
    return SetFilePointer(file.get(), kPatchedFlagsOffset, nullptr, FILE_BEGIN) == DWORD(kPatchedFlagsOffset) &&
           WriteFile(file.get(), &kPatchedFlags, 1, &wrote, nullptr) && wrote == 1;
}

}  // namespace

bool CreateShortcut(const std::wstring& name, const std::wstring& target, const std::wstring& workingFolder,
                    const std::wstring& iconFile, int csidl, const std::wstring& subfolder,
                    const std::wstring& arguments, const std::wstring& description) {
    const std::wstring path = ShortcutPath(csidl, subfolder, name);
    if (path.empty()) {
        SetupLog::Write(L"shortcut", L"special folder " + std::to_wstring(csidl) + L" not found");
        return false;
    }
    {
        // The link objects and the COM apartment end with this block, before the file is reopened
        // for the patch.
        ComApartment com;
        if (!com.ok()) return false;
        ComPtr<IShellLinkW> link;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    link.put_void())))
            return false;
        // The setters' results are not checked; only the save decides success.
        link->SetPath(target.c_str());
        if (!arguments.empty()) link->SetArguments(arguments.c_str());
        link->SetDescription(description.c_str());
        link->SetWorkingDirectory(workingFolder.c_str());
        if (sys::PathExists(iconFile)) link->SetIconLocation(iconFile.c_str(), 0);
        ComPtr<IPersistFile> file;
        HRESULT hr = link->QueryInterface(IID_IPersistFile, file.put_void());
        // TRUE makes the saved path the link's current file; an existing file of that name is
        // overwritten.
        if (SUCCEEDED(hr)) hr = file->Save(path.c_str(), TRUE);
        if (FAILED(hr)) {
            SetupLog::Write(L"shortcut", L"cannot save " + path);
            return false;
        }
    }
    // A failed patch is only logged: the shortcut still counts as saved and true is returned.
    if (WindowsMajorVersion() > 5 && !PatchFlagsByte(path))
        SetupLog::Write(L"shortcut", L"saved, flags left as they are: " + path);
    SetupLog::Write(L"shortcut", L"saved " + path + L" -> " + target + L" " + arguments);
    return true;
}

bool GetShortcutArguments(const std::wstring& shortcutPath, std::wstring& arguments) {
    ComApartment com;
    if (!com.ok()) return false;
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) ||
        FAILED(file->Load(shortcutPath.c_str(), STGM_READ)))
        return false;
    // The arguments are read into a buffer of 1024 characters, zero-filled beforehand.
    wchar_t buffer[1024] = {};
    if (FAILED(link->GetArguments(buffer, 1024))) return false;
    arguments = buffer;
    return true;
}
