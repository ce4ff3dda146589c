// Test helper for the relaunch hand-over, in two roles.
//
// argdump.exe
//     Appends "pid=N", "exe=<own path>" and "cmdline=<GetCommandLineW()>" (UTF-8, one
//     line each) to the file named by %ARGDUMP_OUT%, else to its own path + ".out",
//     and exits 0.
//     Copied over a hand-over TARGET, it shows how and whether TARGET was started.
//
// argdump.exe --launch [--hold MS]
//     Starts %ARGDUMP_CMDLINE% with CreateProcessW exactly as written (no quoting
//     layer of the Unix side in between), handles inherited. Each "{self}" in it is
//     replaced by the decimal value of an inheritable SYNCHRONIZE handle to this
//     process. Without --hold it waits for the child and exits with its exit code,
//     also written in decimal to the file named by %ARGDUMP_EXIT% when that is set
//     (Wine hands only its low byte on to the Unix side); with --hold it stays alive
//     MS milliseconds and exits 0 (a live predecessor).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { if (h_) CloseHandle(h_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HANDLE h_;
};

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr,
                        nullptr);
    return out;
}

std::wstring EnvVar(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(name, &value[0], n));
    return value;
}

std::wstring OwnPath() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
    return path;
}

int Record() {
    std::wstring self = OwnPath();
    std::wstring out = EnvVar(L"ARGDUMP_OUT");
    if (out.empty()) out = self + L".out";
    std::string text = "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
    text += "exe=" + Utf8(self) + "\n";
    text += "cmdline=" + Utf8(GetCommandLineW()) + "\n";
    // Several writers may append to one file; each record goes out in one write.
    Handle file(CreateFileW(out.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 1;
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return written == text.size() ? 0 : 1;
}

int Launch(long holdMs) {
    std::wstring cmd = EnvVar(L"ARGDUMP_CMDLINE");
    if (cmd.empty()) return 2;

    const std::wstring mark = L"{self}";
    const bool wantsSelf = cmd.find(mark) != std::wstring::npos;
    Handle self(wantsSelf ? OpenProcess(SYNCHRONIZE, TRUE, GetCurrentProcessId()) : nullptr);
    if (wantsSelf) {
        if (!self) return 3;
        std::wstring value = std::to_wstring(reinterpret_cast<uintptr_t>(self.get()));
        for (size_t at = cmd.find(mark); at != std::wstring::npos; at = cmd.find(mark, at + value.size()))
            cmd.replace(at, mark.size(), value);
    }

    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 4;
    Handle process(pi.hProcess);
    Handle thread(pi.hThread);

    if (holdMs >= 0) {
        Sleep(static_cast<DWORD>(holdMs));
        return 0;
    }
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    wchar_t exitFile[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ARGDUMP_EXIT", exitFile, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        Handle out(CreateFileW(exitFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        const std::string text = std::to_string(code);
        DWORD written = 0;
        if (out) WriteFile(out.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"--launch") {
        long hold = -1;
        if (argc >= 4 && std::wstring(argv[2]) == L"--hold") hold = std::wcstol(argv[3], nullptr, 10);
        return Launch(hold);
    }
    return Record();
}
