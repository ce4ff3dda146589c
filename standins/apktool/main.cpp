// aapt.exe stand-in: `aapt d[ump] badging FILE.apk` prints what the setup reads
// from an APK, UTF-8 bytes straight to the standard output handle.
#include "ApkReader.h"
#include "CommandLine.h"
#include "Files.h"
#include "Handle.h"

#include <windows.h>

#include <string>

namespace {

// Presents an open file as a ByteSource for ReadApk. The size is read once at construction, and a
// size that cannot be read counts as 0, so then no read of one byte or more succeeds.
class FileSource : public apkread::ByteSource {
public:
    explicit FileSource(HANDLE file) : m_file(file) {
        LARGE_INTEGER size;
        m_size = GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    }
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* out, size_t length) const override {
        // Written as a subtraction so offset + length cannot overflow. With size 100, offset 90
        // and length 20, the read fails because 20 > 10.
        if (offset > m_size || length > m_size - offset) return false;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN)) return false;
        char* p = static_cast<char*>(out);
        while (length) {
            // Each ReadFile asks for at most 1 GiB so the count fits a DWORD. A call that returns
            // 0 bytes before length is met fails the read instead of returning short data.
            const DWORD want = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
            DWORD got = 0;
            if (!ReadFile(m_file, p, want, &got, nullptr) || got == 0) return false;
            p += got;
            length -= got;
        }
        return true;
    }

private:
    HANDLE m_file;
    uint64_t m_size = 0;
};

// Raw bytes, no console code-page conversion: callers redirect to a file and read UTF-8.
void WriteAll(DWORD which, const std::string& text) {
    // Without a usable handle, or after a failed write, it returns silently; partial writes resume
    // where they stopped.
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    const char* p = text.data();
    size_t left = text.size();
    while (left) {
        DWORD wrote = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(left), &wrote, nullptr) || wrote == 0) return;
        p += wrote;
        left -= wrote;
    }
}

int Fail(const std::string& message) {
    WriteAll(STD_ERROR_HANDLE, "ERROR: " + message + "\n");
    return 1;
}

}  // namespace

int main() {
    const apktool::Command cmd = apktool::ParseCommand(GetCommandLineW());
    if (cmd.kind != apktool::Command::Badging)
        return Fail(cmd.error + "\nusage: aapt d[ump] badging FILE.apk");

    standin::Handle file(CreateFileW(cmd.apkPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Read right after CreateFileW, before Narrow makes further API calls that could overwrite the
    // last error.
    const DWORD openError = GetLastError();
    const std::string shown = standin::Narrow(cmd.apkPath);
    if (!file) return Fail("cannot open '" + shown + "' (error " + std::to_string(openError) + ")");
    apkread::ApkInfo info;
    std::string error;
    const bool ok = apkread::ReadApk(FileSource(file.get()), info, error);
    // Closes the APK before the output is written.
    file.reset();
    if (!ok) return Fail("dump failed for '" + shown + "': " + error);
    WriteAll(STD_OUTPUT_HANDLE, apkread::FormatBadging(info));
    return 0;
}
