#include "apk/ReadBadging.h"
#include "apk/FixedNames.h"
#include "apk/Utf8File.h"
#include "log/SetupLog.h"
#include "net/FileRecords.h"
#include "sys/Handles.h"
#include "sys/Process.h"

namespace {

// Runs the tool into the output file; false when its output is not to be used.
bool RunTool(const std::wstring& tool, const std::wstring& apkPath, const std::wstring& output, DWORD boundMs) {
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    // Shared: Wine starts a console host for the new console that inherits this
    // handle too and holds it for a moment after the tool has ended, which
    // would keep us from reading the output and the next run from creating it.
    FileHandle out(CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                               CREATE_ALWAYS, 0, nullptr));
    if (!out) {
        SetupLog::Write(L"aapt", L"cannot create " + output + L" (error " + std::to_wstring(GetLastError()) + L")");
        return false;
    }
    // The tool is the application name, so the command line holds only the arguments.
    PROCESS_INFORMATION pi = {};
    DWORD startError = 0;
    const bool started = sys::StartHiddenProcess(tool, L" d badging \"" + apkPath + L"\"", out.get(), pi, &startError);
    if (!started || startError != 0) SetupLog::Write(L"aapt", tool + L": " + sys::DescribeStart(started, startError));
    if (!started) return true;  // nothing written: the empty output says the rest
    Handle process(pi.hProcess), thread(pi.hThread);
    const sys::RunOutcome outcome = sys::WaitOrEnd(process.get(), boundMs);
    if (outcome == sys::RunOutcome::TimedOut) {
        SetupLog::Write(L"aapt", L"no end after " + std::to_wstring(boundMs / 1000) + L" s: ended, output dropped");
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    SetupLog::Write(L"aapt", L"ended with " + std::to_wstring(code));
    return true;
}

}  // namespace

ApkBadgingRecord ReadApkBadging(const std::wstring& apkPath, const std::wstring& toolFolder, DWORD boundMs) {
    ApkBadgingRecord record;
    if (apkPath.empty()) return record;
    record.SourceApk = apkPath;
    const std::wstring tool = toolFolder + kToolFile;
    const std::wstring output = toolFolder + kToolOutputFile;
    SetupLog::Write(L"aapt", L"badging of " + apkPath);
    {
        // The tool runs elevated from a folder its user can write: only as it
        // was unpacked, and held from that check until it has ended.
        sys::HeldFiles hold;
        const std::wstring folder = toolFolder.substr(0, toolFolder.size() - 1);
        if (!FolderMatchesRecord(folder, kToolOutputFile, &hold)) {
            SetupLog::Write(L"aapt", L"the tool's folder is not as its package left it: not run");
            return record;
        }
        if (!RunTool(tool, apkPath, output, boundMs)) return record;
    }

    const std::wstring text = ReadUtf8File(output);
    if (text.empty()) {
        SetupLog::Write(L"aapt", L"no output");
        return record;
    }
    const std::wstring refused = FillBadging(text, record);
    if (!refused.empty()) SetupLog::Write(L"aapt", refused);
    SetupLog::Write(L"aapt", L"package=" + record.PackageName + L" activity=" + record.LaunchableActivity +
                                 L" label=" + record.Label);
    return record;
}
