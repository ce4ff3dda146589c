/*
 * Fills the emulator's registry template, creates its services and imports the result.
 * RegisterEmulator fixes the order: PrepareInstallReg reads, fills, checks and writes the template
 * before anything on the machine changes. CreateEmulatorServices then runs sc and asks the service
 * manager which services exist. Last, the old registry trees are deleted and regedit imports the
 * filled file. Each tool runs through RunTool with a bound and is logged.
 */
#include "emulator/Registration.h"
#include "stage/EmulatorComponent.h"
#include "emulator/InstallRules.h"
#include "log/SetupLog.h"
#include "sys/AnsiText.h"
#include "sys/Files.h"
#include "sys/Libraries.h"
#include "sys/Process.h"
#include "sys/Registry.h"
#include "sys/Wow64.h"

#include <windows.h>

#include <cwchar>

namespace {

void Log(const std::wstring& text) { SetupLog::Write(L"emulator", text); }

// Adapts IsDBCSLeadByte to the function pointer the template filler takes.
bool AnsiLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }

// Text for the 8-bit template; characters the ANSI code page lacks are logged,
// since they leave a path the emulator cannot find.
std::string ToAnsi(const std::wstring& text) {
    bool lossy = false;
    // A lossy result is still used; only the log records it.
    std::string out = sys::ToCodePage(text, CP_ACP, &lossy);
    if (lossy) Log(L"not representable in the ANSI code page: " + text);
    return out;
}

std::wstring FromAnsi(const std::string& text) {
    // The first call only measures; an n of zero or less gives an empty result.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

// The system's tools by their full paths: the elevated setup never runs a
// regedit.exe or sc.exe that its own or the current folder offers.
std::wstring ServiceTool() { return sys::SystemFolder() + L"\\sc.exe"; }
std::wstring RegistryEditor() { return sys::WindowsFolder() + L"\\regedit.exe"; }

bool RunTool(const std::wstring& program, const std::wstring& commandLine, DWORD boundMs) {
    DWORD code = 0, startError = 0;
    const sys::RunOutcome outcome = sys::RunAndWait(program, commandLine, L"", boundMs, &code, &startError);
    Log(commandLine + L": " + sys::DescribeRun(outcome, code, startError));
    // True when the tool ended within boundMs; its exit code is logged, not judged.
    return outcome == sys::RunOutcome::Ended;
}

}  // namespace

std::wstring PrepareInstallReg(const std::wstring& templatePath, const std::wstring& guid,
                               const std::wstring& rootPath, const std::wstring& dataRootPath,
                               bool packageVerified) {
    // Refused by its size before a byte of it is read.
    const int64_t size = sys::FileSize(templatePath);
    std::string why;
    // Empty text with packageVerified set judges the size alone, so a file over the bound is
    // refused before it is read.
    if (!TemplateAcceptable(size, {}, true, &why)) {
        Log(L"registry template " + templatePath + L" refused: " + FromAnsi(why) + L"; nothing is imported");
        return {};
    }
    std::string bytes;
    if (!sys::ReadWholeFile(templatePath, bytes, kMaxTemplateBytes)) {
        Log(L"registry template cannot be read: " + templatePath + L" (error " + std::to_wstring(GetLastError()) +
            L")");
        return {};
    }
    if (bytes.empty()) {
        Log(L"registry template is empty: " + templatePath);
        return {};
    }
    TemplateValues values;
    values.guid = ToAnsi(guid);
    // Example: C:\Prog becomes C:\\Prog before conversion.
    values.rootPath = ToAnsi(DoubleBackslashes(rootPath));
    values.dataRootPath = ToAnsi(DoubleBackslashes(dataRootPath));
    values.wow64 = sys::IsWow64();
    const std::string filled = FillInstallTemplate(bytes, values, AnsiLeadByte);
    // The scan runs on the filled text, since the inserted values are part of what regedit
    // imports.
    if (!TemplateAcceptable(size, filled, packageVerified, &why)) {
        Log(L"registry template " + templatePath + L" of a package no signed hash vouched for refused: " + FromAnsi(why) +
            L"; nothing is imported");
        return {};
    }
    const std::wstring out = FilledTemplatePath(templatePath);
    if (!sys::WriteFileStaged(out, filled)) {
        Log(L"cannot write " + out);
        return {};
    }
    Log(L"registry file written: " + out);
    return out;
}

std::wstring NewGuidString() {
    GUID g;
    // Without a new GUID, every such run writes the same fixed one.
    if (FAILED(CoCreateGuid(&g))) return emulator::kFallbackGuid;
    wchar_t text[40];
    // Data4's eight bytes split two and six, giving the 36-character 8-4-4-4-12 form, which the
    // 40-character buffer holds with its terminator.
    std::swprintf(text, 40, L"%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

namespace {

bool ServiceExists(SC_HANDLE manager, const wchar_t* name) {
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
    if (!service) return false;
    CloseServiceHandle(service);
    return true;
}

}  // namespace

bool CreateEmulatorServices(const std::wstring& programFolder) {
    using namespace emulator;
    // The sc results are ignored: existence in the service manager afterwards is the test, so a
    // service that was already there counts as created.
    for (const ServiceCommand& command : kServiceCommands)
        RunTool(ServiceTool(), ServiceCreateCommand(command, programFolder), kServiceToolBoundMs);
    RunTool(ServiceTool(),
            ServiceCreateCommand(sys::IsWow64() ? kHypervisorCommand64 : kHypervisorCommand32, programFolder),
            kServiceToolBoundMs);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        Log(L"cannot open the service manager (error " + std::to_wstring(GetLastError()) + L")");
        return false;
    }
    bool all = true;
    for (const wchar_t* name : kServiceNames) {
        const bool there = ServiceExists(manager, name);
        Log(std::wstring(L"service ") + name + (there ? L" created" : L" missing after sc create"));
        // The loop goes on past a missing service so that each one is logged.
        all = all && there;
    }
    CloseServiceHandle(manager);
    return all;
}

bool RegisterEmulator(const std::wstring& programFolder, bool packageVerified) {
    using namespace emulator;
    // On 64-bit Windows the system's own regedit and sc are wanted, not the
    // 32-bit copies redirection would pick.
    sys::FsRedirectionOff redirectionOff;

    const std::wstring file =
        PrepareInstallReg(programFolder + L"\\" + kInstallTemplate, NewGuidString(), programFolder,
                          programFolder + L"\\" + kDataRootName, packageVerified);
    if (file.empty()) {
        Log(L"no registry file to import; the existing registration is left as it is");
        return false;
    }
    // A failure here returns before the registry trees are touched.
    if (!CreateEmulatorServices(programFolder)) return false;

    Log(L"registry import starts: " + file);
    // Both views' trees are deleted first so the import replaces them rather than merging with
    // them. A tree that cannot be removed is only logged, and the import still runs.
    for (const wchar_t* tree : {kRegistryTree, kRegistryTreeWow64})
        Log(std::wstring(L"registry tree ") + tree +
            (sys::RegistryDeleteTree(HKEY_LOCAL_MACHINE, tree) ? L" is gone" : L" could not be removed"));
    // The quotes keep spaces in the path whole, and /s imports without prompts.
    const bool imported = RunTool(RegistryEditor(), L"regedit.exe /s \"" + file + L"\"", kRegeditBoundMs);
    Log(imported ? L"registry import ended" : L"registry import failed");
    return imported;
}
