// A packaging tool that prints the start of its output and then never ends.
// It leaves its process id in hung.pid beside itself, for the test to check
// that it was ended.
#include <windows.h>

#include <string>

int main() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring pidFile = path;
    pidFile = pidFile.substr(0, pidFile.find_last_of(L'\\') + 1) + L"hung.pid";
    HANDLE file = CreateFileW(pidFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string pid = std::to_string(GetCurrentProcessId());
    DWORD wrote = 0;
    WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &wrote, nullptr);
    CloseHandle(file);

    const char text[] =
        "package: name='com.example.hung' versionCode='1' versionName='1.0'\n"
        "launchable-activity: name='com.example.hung.Main'  label='' icon=''\n";
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, sizeof(text) - 1, &wrote, nullptr);
    Sleep(INFINITE);
    return 0;
}
