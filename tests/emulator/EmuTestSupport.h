/*
 * Helpers the emulator tests share to set up and inspect a Wine machine: file, folder and HKLM
 * registry wrappers, service-manager queries, capture of a child process's output, and a polling
 * wait that the service checks build on. RemoveEmulator combines the service removal under test
 * with DeleteEmulatorKeys and folder deletion, leaving a machine with no emulator; suites call it
 * before and after they run. LogFile points the code's support log at a fixed file while a test
 * runs, and hands back only the text added since the previous Take.
 */
#pragma once
// Shared by the emulator tests under Wine: registry and folder set-up, the
// emulator's services, and a clean machine between suites.
#include "stage/EmulatorComponent.h"
#include "emulator/EmulatorInstall.h"
#include "log/SetupLog.h"
#include "support/FakeStageHost.h"
#include "sys/Handles.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace emutest {

// Returns empty both when the variable is unset and when its value needs 1024 or more characters.
// On too small a buffer GetEnvironmentVariableW returns the size it needs, which is then 1024 or
// more, so the n < 1024 test rejects it.
inline std::wstring Env(const wchar_t* name) {
    wchar_t buf[1024] = {};
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

// Any result other than INVALID_FILE_ATTRIBUTES counts, so folders and files both return true; a
// path that cannot be queried at all reads as absent.
inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Errors go into a local error_code instead of being thrown, so clearing a path that does not
// exist is a quiet no-op for the test.
inline void RemoveTree(const std::wstring& path) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path), ignored);
}

inline void MakeFolders(const std::wstring& path) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path), ignored);
}

// Truncates any existing file. Returns false when the stream could not open or write, for example
// when a folder stands at the path.
inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

// A missing or unreadable file gives an empty string, the same as an empty file.
inline std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls every 100 ms and checks once more after the deadline. With timeoutMs 250, done() runs at
// 0, 100, 200 and 300 ms before false is returned; a timeout of 0 still checks once.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0;; waited += 100) {
        if (done()) return true;
        if (waited >= timeoutMs) return false;
        Sleep(100);
    }
}

// HKLM values in the view the 32-bit setup reads (of a list, the first).
inline void SetValue(const std::wstring& key, const std::wstring& name, const std::wstring& data) {
    RegKey k;
    // Creates the key if needed, in the default view of this process. The results are not checked,
    // so a failed write shows up only when a test reads the value back.
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr);
    // The size is in bytes and includes the terminating null: a 5-character value writes (5 + 1) *
    // 2 = 12 bytes.
    RegSetValueExW(k.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

inline std::wstring GetValue(const std::wstring& key, const std::wstring& name) {
    wchar_t buf[600] = {};
    // One character is held back from the 600, so the text read always ends in a null.
    DWORD bytes = sizeof buf - sizeof(wchar_t);
    // "(none)" stands for a missing value and for any failed read, including data too large for
    // the buffer, so tests compare against it directly.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ, nullptr, buf,
                     &bytes) !=
        ERROR_SUCCESS)
        return L"(none)";
    return buf;
}

// Both views: the package's template writes the 64-bit one too.
inline void DeleteEmulatorKeys() {
    // View 0 is the process's default view and KEY_WOW64_64KEY is the native one; a view whose
    // SOFTWARE key cannot be opened is skipped.
    for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_64KEY)}) {
        RegKey software;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | view, software.put()) != ERROR_SUCCESS)
            continue;
        // RegDeleteTreeW removes a key with all its subkeys. A key that is missing only makes the
        // call fail, which is ignored. The Wow6432Node path reaches the redirected copy from the
        // native view.
        for (const wchar_t* k : {L"BlueStacks", L"BlueStacks_china_gmgr", L"Wow6432Node\\BlueStacks"})
            RegDeleteTreeW(software.get(), k);
    }
}

inline SC_HANDLE Manager() {
    // Opened on the first call and kept for the whole test process; every service helper here
    // shares this one handle.
    static SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return manager;
}

// 0 when the service cannot be opened (not installed).
inline DWORD ServiceState(const std::wstring& name) {
    ServiceHandle s(OpenServiceW(Manager(), name.c_str(), SERVICE_QUERY_STATUS));
    SERVICE_STATUS status = {};
    // A failed status query also gives 0, so callers waiting for a removal treat it like a missing
    // service. No SERVICE_* state has the value 0.
    return s && QueryServiceStatus(s.get(), &status) ? status.dwCurrentState : 0;
}

inline bool StartAndWaitRunning(const std::wstring& name) {
    ServiceHandle s(OpenServiceW(Manager(), name.c_str(), SERVICE_START));
    // Returns false at once when the service cannot be opened or refuses to start; otherwise it
    // polls for up to 10 s for SERVICE_RUNNING.
    if (!s || !StartServiceW(s.get(), 0, nullptr)) return false;
    return WaitFor([&] { return ServiceState(name) == SERVICE_RUNNING; }, 10000);
}

// What the program prints (standard output), run hidden and waited for.
inline std::string CaptureOutput(const std::wstring& commandLine) {
    // The handles are inheritable, so the child can write into the pipe.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return {};
    // Only the write end may pass to the child; the read end stays with this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may modify the command-line buffer, so a writable, null-terminated copy is
    // passed.
    std::vector<wchar_t> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back(0);
    BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    // The parent's copy of the write end is closed right after the launch. Otherwise ReadFile
    // would never see the end of the pipe, which stays open while any writer handle exists.
    CloseHandle(writeEnd);
    std::string out;
    if (ok) {
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
        // The output is read to its end before the wait, so a child with much output cannot block
        // on a full pipe. The wait is capped at 30 s.
        WaitForSingleObject(pi.hProcess, 30000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(readEnd);
    return out;
}

// No emulator on the machine: services, registry and the install folders gone.
inline void RemoveEmulator() {
    // The FakeStageHost takes the status events the removal reports, and the test discards it
    // afterwards.
    FakeStageHost quiet;
    RemoveEmulatorServices(quiet, 10000);
    // The service manager may still be deleting a service when the removal returns, so each known
    // name is polled until it no longer opens, for up to 10 s per name.
    for (const wchar_t* name : emulator::kServiceNames)
        WaitFor([&] { return ServiceState(name) == 0; }, 10000);
    DeleteEmulatorKeys();
    // These are the three install places the tests use; RemoveTree ignores any that are absent.
    RemoveTree(L"C:\\ProgramData\\BSplayer");
    RemoveTree(L"C:\\ProgramData\\MyGame");
    RemoveTree(L"C:\\ProgramData\\BlueStacks");
}


// The support log of the code under test, written to a file the test reads.
class LogFile {
public:
    // Creates the folder and deletes any log from an earlier run, so the first Take starts from an
    // empty file.
    LogFile() : path_(L"C:\\emutest\\setup.log") {
        MakeFolders(L"C:\\emutest");
        DeleteFileW(path_.c_str());
        SetupLog::Open(path_);
    }
    ~LogFile() { SetupLog::Open(L""); }
    // What was logged since the last call.
    std::string Take() {
        std::string all = ReadBytes(path_);
        // seen_ is the byte count already returned. std::min guards against a file that shrank or
        // was replaced, which then yields an empty string instead of an out-of-range throw. For
        // example, with 120 bytes seen and a 200-byte file, bytes 120 to 199 are returned.
        std::string fresh = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return fresh;
    }

private:
    std::wstring path_;
    // The file's length at the previous Take; 0 makes the first Take return everything.
    size_t seen_ = 0;
};

// Used to print wide strings in gtest messages and to search the UTF-8 log for wide command lines.
inline std::string Utf8(const std::wstring& w) {
    // The first call only sizes the result. Empty input or a failed conversion gives 0 and so an
    // empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace emutest
