// spawn.exe APP CMDLINE OUT ERR: starts APP with exactly CMDLINE as its command
// line (as the setup does with CreateProcessW), standard output and error
// redirected to the files OUT and ERR; exits with APP's exit code, 124 when it
// hangs for a minute.
#include <windows.h>

#include <string>

namespace {

HANDLE OpenForChild(const wchar_t* path) {
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    HANDLE out = OpenForChild(argv[3]);
    HANDLE err = OpenForChild(argv[4]);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) return 3;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    std::wstring cmdline = argv[2];  // CreateProcessW may write into it
    if (!CreateProcessW(argv[1], &cmdline[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 4;
    CloseHandle(out);
    CloseHandle(err);
    DWORD code = 124;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 124);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
