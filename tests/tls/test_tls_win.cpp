// https against the local distribution server (three of them, started around
// this program by run_with_tls_servers.sh, the tests' authority trusted on the
// machine): the setup's own requests and the download engine take a good
// certificate and refuse one from an unknown authority, one for another host
// name and an expired one, as they would a broken connection.
#include "download/DownloadEngine.h"
#include "log/SetupLog.h"
#include "net/AppInfo.h"
#include "net/HttpClient.h"
#include "support/WinTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testsupport::Env;
using testsupport::Exists;
using testsupport::Narrow;
using testsupport::ReadFile;
using testsupport::WriteFile;
// Big enough to take several reads and engine polls' worth of pieces.
std::string Payload() {
    // Each byte mixes its index with the index's thousands, so the 256-byte pattern shifts every
    // thousand bytes and a piece delivered out of place fails the comparison: byte 1000 is (31000
    // + 1) & 0xFF = 25, not the 24 it would be without the second term.
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + i / 1000) & 0xFF);
    return bytes;
}

struct Certificate {
    const char* name;
    std::wstring server;  // scheme, host and port
    bool accepted;
};

// The wrong-host case reuses the good server's port and changes only the host, so the same good
// certificate is refused for its name alone.
std::vector<Certificate> Certificates() {
    const std::wstring good = Env(L"TLS_GOOD_PORT");
    return {
        {"good", L"https://localhost:" + good, true},
        {"unknown authority", L"https://localhost:" + Env(L"TLS_UNKNOWN_PORT"), false},
        // The certificate names localhost only.
        {"wrong host name", L"https://127.0.0.1:" + good, false},
        {"expired", L"https://localhost:" + Env(L"TLS_EXPIRED_PORT"), false},
    };
}

class Tls : public ::testing::Test {
protected:
    void SetUp() override {
        // The ports come from the environment the wrapper script sets; without them every case
        // would fail on a connection, not on a certificate.
        ASSERT_FALSE(Env(L"TLS_GOOD_PORT").empty()) << "run through tests/tls/run_with_tls_servers.sh";
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"tls_tests";
        SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
        SetupLog::Open(folder_ + L"\\setup.log");
        // The payload is written into the servers' served folder on each run, so the
        // "/files/payload.bin" requests below fetch exactly these bytes.
        WriteFile(testsupport::WinPath(Env(L"TLS_ROOT")) + L"\\payload.bin", Payload());
    }
    void TearDown() override { SetupLog::Open(L""); }
    std::wstring File(const std::wstring& name) const { return folder_ + L"\\" + name; }

    std::wstring folder_;
};

TEST_F(Tls, SetupRequestsTakeOnlyATrustedCurrentCertificateForTheirHost) {
    for (const Certificate& c : Certificates()) {
        SCOPED_TRACE(c.name);
        // The information request and the icon it names.
        AppInfo ctx;
        ctx.AppId = L"12345";
        wchar_t programFiles[MAX_PATH] = {};
        SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE);
        // A stale icon from an earlier case is removed first, so a refused case cannot pass on a
        // file an accepted one left behind.
        DeleteFileW((std::wstring(programFiles) + L"\\apkico\\12345.png").c_str());
        RequestAppInfoFrom(ctx, c.server);
        if (c.accepted) {
            EXPECT_EQ(ctx.ApkUrl, c.server + L"/download/games/frogexpress.apk");
            // Bytes 1 to 3 of a PNG file are the letters "PNG", so this checks the downloaded icon
            // is a real PNG and not an error page.
            EXPECT_EQ(ReadFile(ctx.IconPath).compare(1, 3, "PNG"), 0) << Narrow(ctx.IconPath);
        } else {
            EXPECT_TRUE(ctx.ApkUrl.empty()) << Narrow(ctx.ApkUrl);
            EXPECT_TRUE(ctx.AppName.empty());
        }

        // A package download.
        const std::wstring target = File(L"payload.bin");
        DeleteFileW(target.c_str());
        // Status starts at -1, so the 0 expected on refusal shows the call wrote it rather than
        // left it alone.
        int status = -1;
        EXPECT_EQ(HttpPost(c.server + L"/files/payload.bin", target, &status), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(status, 200);
            EXPECT_TRUE(ReadFile(target) == Payload());
        } else {
            EXPECT_EQ(status, 0) << "no answer is read over a refused connection";
            // A refused download must leave neither the target nor its partial ".part" file
            // behind.
            EXPECT_FALSE(Exists(target));
            EXPECT_FALSE(Exists(target + L".part"));
        }
    }
}

TEST_F(Tls, EngineDownloadsOnlyOverATrustedCurrentCertificateForTheirHost) {
    // The engine library comes from the unpacked folder named by XLSDK_UNPACKED; Load and Init run
    // once for all four cases.
    ASSERT_TRUE(DownloadEngine::Load(testsupport::WinPath(Env(L"XLSDK_UNPACKED")) + L"\\xlsdk\\download_engine.dll"));
    ASSERT_EQ(DownloadEngine::Init(0), 0);
    for (const Certificate& c : Certificates()) {
        SCOPED_TRACE(c.name);
        const std::wstring name = L"engine.bin";
        const std::wstring target = File(name);
        DeleteFileW(target.c_str());
        uint32_t task = 0;
        ASSERT_EQ(DownloadEngine::CreateNewTask((c.server + L"/files/payload.bin").c_str(), L"", L"task-1",
                                                (folder_ + L"\\").c_str(), name.c_str(), &task),
                  0);
        ASSERT_EQ(DownloadEngine::StartTask(task), 0);
        EngineTaskInfo info = {};
        // The poll ends at either of the two end states the checks below tell apart, or after
        // 60000 ms; the unsigned subtraction of tick counts stays right across a wrap.
        const DWORD start = GetTickCount();
        do {
            Sleep(100);
            // The record is cleared before each query, so no field from the previous poll survives
            // a query that leaves it unset.
            info = EngineTaskInfo();
            ASSERT_EQ(DownloadEngine::QueryTaskInfo(task, &info), 0);
        } while (info.state != 11 && info.state != 12 && GetTickCount() - start < 60000);
        // The task is deleted before the checks, so a failing case does not leave it alive into
        // the next one, which reuses the same file name.
        DownloadEngine::DeleteTask(task);
        if (c.accepted) {
            EXPECT_EQ(info.state, 11);
            EXPECT_TRUE(ReadFile(target) == Payload());
        } else {
            EXPECT_EQ(info.state, 12);
            EXPECT_EQ(info.downloaded, 0u);
            EXPECT_FALSE(Exists(target));
        }
    }
}

}  // namespace
