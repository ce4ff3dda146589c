// The HTTP client, signs and the application-information request against the
// local distribution server (started around this program by run_with_server.sh).
#include <winsock2.h>  // before anything that pulls in windows.h, or mingw warns

#include "net/AppInfo.h"
#include "net/HttpClient.h"
#include "net/MD5Checksum.h"
#include "net/UrlParts.h"
#include "sys/Handles.h"
#include "log/SetupLog.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::wstring Env(const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? value : L"";
}

std::wstring ServerUrl() { return Env(L"DISTSERVER_URL"); }

// The server's file root as Wine sees it: the Unix root is drive Z:.
std::wstring ServerRoot() {
    std::wstring path = L"Z:" + Env(L"DISTSERVER_ROOT");
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::string ReadFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Sets fault switches on the server (see tools/distserver/server.py).
void Control(const std::wstring& query) {
    std::wstring reply;
    ASSERT_TRUE(GetContent(ServerUrl() + L"/__control?" + query, reply, 20480)) << Narrow(query);
}

// What the server recorded for a path: {"hits": N, "last": {...}}.
std::wstring Stats(const std::wstring& path) {
    std::wstring reply;
    EXPECT_TRUE(GetContent(ServerUrl() + L"/__stats?path=" + path, reply, 20480));
    return reply;
}

int Hits(const std::wstring& path) {
    std::wstring stats = Stats(path);
    std::wstring::size_type at = stats.find(L"\"hits\": ");
    return at == std::wstring::npos ? -1 : _wtoi(stats.c_str() + at + 8);
}

// A loopback port nobody listens on.
int ClosedPort() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int size = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(s);
    return ntohs(address.sin_port);
}

// A fresh folder per test, with the support log in it.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ServerUrl().empty()) << "run through tests/net/run_with_server.sh";
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        folder_ = std::wstring(temp) + L"net_tests_" + std::wstring(name.begin(), name.end());
        SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
        log_ = folder_ + L"\\setup.log";
        DeleteFileW(log_.c_str());
        SetupLog::Open(log_);
        Control(L"reset=1");
    }
    void TearDown() override { SetupLog::Open(L""); }

    std::wstring File(const std::wstring& name) const { return folder_ + L"\\" + name; }
    // Puts a file on the server and gives its URL.
    std::wstring Serve(const std::wstring& name, const std::string& bytes) const {
        WriteFile(ServerRoot() + L"\\" + name, bytes);
        return ServerUrl() + L"/files/" + name;
    }
    std::string Log() const { return ReadFile(log_); }

    std::wstring folder_;
    std::wstring log_;
};

std::string Binary(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

}  // namespace

TEST(UrlParts, SplitsLikeTheRequestNeedsIt) {
    struct Case {
        const wchar_t* url;
        int scheme;
        const wchar_t* host;
        int port;
        const wchar_t* path;
        const wchar_t* extra;
    };
    const Case cases[] = {
        {L"http://127.0.0.1:18080/api.php?op=getaginfo&id=1", INTERNET_SCHEME_HTTP, L"127.0.0.1", 18080,
         L"/api.php", L"?op=getaginfo&id=1"},
        {L"http://example.com/files/a.png", INTERNET_SCHEME_HTTP, L"example.com", 80, L"/files/a.png", L""},
        {L"https://example.com/soft/aapt.rar", INTERNET_SCHEME_HTTPS, L"example.com", 443, L"/soft/aapt.rar",
         L""},
        {L"https://example.com:8443/x", INTERNET_SCHEME_HTTPS, L"example.com", 8443, L"/x", L""},
        {L"http://h/my%20icon.png?q=%41", INTERNET_SCHEME_HTTP, L"h", 80, L"/my icon.png", L"?q=A"},
        {L"http://h/page#top", INTERNET_SCHEME_HTTP, L"h", 80, L"/page", L"#top"},
    };
    for (const Case& c : cases) {
        UrlParts parts(c.url);
        const std::string url = Narrow(c.url);
        EXPECT_EQ(parts.scheme, c.scheme) << url;
        EXPECT_EQ(parts.host, c.host) << url;
        EXPECT_EQ(parts.port, c.port) << url;
        EXPECT_EQ(parts.path, c.path) << url;
        EXPECT_EQ(parts.extra, c.extra) << url;
    }
}

TEST(UrlParts, UnsplittableUrlLeavesEverythingEmptyAndSaysSo) {
    const std::wstring cases[] = {
        L"no url at all",
        L"http://" + std::wstring(300, L'h') + L"/x",
        L"http://h/" + std::wstring(300, L'p'),
        L"http://h/p?" + std::wstring(300, L'q'),
    };
    for (const std::wstring& url : cases) {
        ::testing::internal::CaptureStdout();
        UrlParts parts(url);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(parts.scheme, 0) << Narrow(url);
        EXPECT_EQ(parts.port, 0) << Narrow(url);
        EXPECT_TRUE(parts.host.empty() && parts.path.empty() && parts.extra.empty()) << Narrow(url);
        EXPECT_EQ(out, "Error:InternetCrackUrl failed!/n") << Narrow(url);
    }
}

TEST(DigestText, ReproducesTheRfcSuiteAndDigestsAnyLength) {
    EXPECT_EQ(CMD5Checksum::DigestText(L""), L"d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(CMD5Checksum::DigestText(L"abc"), L"900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CMD5Checksum::DigestText(L"message digest"), L"f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(CMD5Checksum::DigestText(
                  L"12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              L"57edf4a22be3c955ac49da2e2107b67a");
    // Far past any fixed working buffer.
    EXPECT_EQ(CMD5Checksum::DigestText(std::wstring(100000, L'a')), DigestBytes(std::string(100000, 'a')));
}

TEST(DigestText, TextOutsideTheCodePageIsDigestedAfterConversion) {
    if (GetACP() != 1252) GTEST_SKIP() << "expected values are for code page 1252, this is " << GetACP();
    EXPECT_EQ(CMD5Checksum::DigestText(L"\u00E9"), DigestBytes("\xE9"));
    EXPECT_EQ(CMD5Checksum::DigestText(L"a\u5929"), DigestBytes("a?"));  // the code page's default character
}

using GetContentTest = ServerTest;

TEST_F(GetContentTest, FetchesTheSignedApplicationInformation) {
    const std::wstring url = ServerUrl() + L"/api.php?op=getaginfo&player=new&id=12345&sign=" +
                             CMD5Checksum::DigestText(L"12345482916");
    std::wstring content;
    ASSERT_TRUE(GetContent(url, content, 20480));
    EXPECT_EQ(content.rfind(L"success", 0), 0u) << Narrow(content);
    EXPECT_NE(content.find(L"#name:\u9752\u86D9\u5FEB\u9012 \u7535\u8111\u7248"), std::wstring::npos);
    EXPECT_NE(Stats(L"/api.php").find(L"[\"User-Agent\", \"GetContent\"]"), std::wstring::npos);

    // The server checks the sign: a wrong one gets no "success".
    ASSERT_TRUE(GetContent(ServerUrl() + L"/api.php?op=getaginfo&player=new&id=12345&sign=0123", content, 20480));
    EXPECT_EQ(content.find(L"success"), std::wstring::npos) << Narrow(content);

    EXPECT_NE(Log().find(Narrow(url)), std::string::npos) << "each request is logged with its URL";
}

TEST_F(GetContentTest, ErrorPageIsABody) {
    std::wstring content;
    ASSERT_TRUE(GetContent(ServerUrl() + L"/files/missing.txt", content, 20480));
    EXPECT_NE(content.find(L"404"), std::wstring::npos) << Narrow(content);
}

TEST_F(GetContentTest, ReplyInSeveralPiecesIsReadWhole) {
    std::string text;
    for (int i = 0; text.size() < 3000; ++i) text += "line " + std::to_string(i) + "\n";
    const std::wstring url = Serve(L"pieces.txt", text);
    Control(L"path=/files/pieces.txt&throttle=20000");  // about 1000 bytes every 50 ms

    std::wstring content;
    ASSERT_TRUE(GetContent(url, content, 20480));
    EXPECT_EQ(content, std::wstring(text.begin(), text.end()));
}

TEST_F(GetContentTest, CapacityLimitsTheReply) {
    const std::wstring url = Serve(L"long.txt", std::string(30000, 'x'));
    std::wstring content;
    ASSERT_TRUE(GetContent(url, content, 20480));
    EXPECT_EQ(content.size(), 20480u);
}

TEST_F(GetContentTest, NoServerLeavesContentUntouched) {
    std::wstring content = L"before";
    EXPECT_FALSE(GetContent(L"http://127.0.0.1:" + std::to_wstring(ClosedPort()) + L"/api.php", content, 20480));
    EXPECT_EQ(content, L"before");
}

using HttpPostTest = ServerTest;

TEST_F(HttpPostTest, WholeBodyLandsAtTheTarget) {
    const std::string bytes = Binary(100000);  // several reads, zero bytes included
    const std::wstring url = Serve(L"whole.bin", bytes);
    const std::wstring target = File(L"whole.bin");
    ASSERT_TRUE(HttpPost(url, target));
    EXPECT_TRUE(ReadFile(target) == bytes);
    EXPECT_FALSE(Exists(target + L".part"));

    // The request as the server saw it: agent, the two headers in order, no body.
    const std::wstring stats = Stats(L"/files/whole.bin");
    EXPECT_NE(stats.find(L"[\"User-Agent\", \"HttpPost\"]"), std::wstring::npos) << Narrow(stats);
    const std::wstring::size_type type = stats.find(L"[\"Content-Type\", \"application/x-www-form-urlencoded\"]");
    const std::wstring::size_type accept = stats.find(L"[\"Accept\", \"*/*\"]");
    ASSERT_NE(type, std::wstring::npos) << Narrow(stats);
    ASSERT_NE(accept, std::wstring::npos) << Narrow(stats);
    EXPECT_LT(type, accept);
    EXPECT_NE(stats.find(L"\"body\": \"\""), std::wstring::npos) << Narrow(stats);

    // A target already there is replaced.
    WriteFile(target, "old");
    ASSERT_TRUE(HttpPost(url, target));
    EXPECT_TRUE(ReadFile(target) == bytes);
}

TEST_F(HttpPostTest, EscapedPathAndQueryReachTheServer) {
    const std::string bytes = "icon bytes";
    Serve(L"my icon.bin", bytes);
    ASSERT_TRUE(HttpPost(ServerUrl() + L"/files/my%20icon.bin?a=1&b=2", File(L"icon.bin")));
    EXPECT_EQ(ReadFile(File(L"icon.bin")), bytes);
    // The query goes out as the form body, not on the request line.
    const std::wstring stats = Stats(L"/files/my icon.bin");
    EXPECT_NE(stats.find(L"\"body\": \"a=1&b=2\""), std::wstring::npos) << Narrow(stats);
}

TEST_F(HttpPostTest, FailureLeavesNoFile) {
    struct Case {
        const wchar_t* what;
        const wchar_t* file;      // served file, empty: none
        const wchar_t* fault;     // control query, empty: none
        const wchar_t* target;    // relative to the test folder
    };
    const Case cases[] = {
        {L"404", L"", L"", L"a.bin"},
        {L"500", L"b.bin", L"path=/files/b.bin&status=500", L"b.bin"},
        {L"dropped after 1000 bytes", L"c.bin", L"path=/files/c.bin&drop_after=1000", L"c.bin"},
        {L"reset after 30000 bytes", L"d.bin", L"path=/files/d.bin&abort_after=30000", L"d.bin"},
        {L"missing folder", L"e.bin", L"", L"no such folder\\e.bin"},
    };
    for (const Case& c : cases) {
        const std::string what = Narrow(c.what);
        std::wstring url = ServerUrl() + L"/files/" + (*c.file ? c.file : L"never-there.bin");
        if (*c.file) Serve(c.file, Binary(60000));
        if (*c.fault) Control(c.fault);
        const std::wstring target = File(c.target);
        // Something stale at the target must not pass for a download either.
        if (std::wstring(c.target).find(L'\\') == std::wstring::npos) WriteFile(target, "stale");

        EXPECT_FALSE(HttpPost(url, target)) << what;
        EXPECT_FALSE(Exists(target)) << what;
        EXPECT_FALSE(Exists(target + L".part")) << what;
    }
    const std::string log = Log();
    EXPECT_NE(log.find("never-there.bin"), std::string::npos);
    EXPECT_NE(log.find("status 404"), std::string::npos) << log;
}

TEST_F(HttpPostTest, NoServerSendsNothing) {
    const std::wstring target = File(L"x.bin");
    WriteFile(target, "stale");
    EXPECT_FALSE(HttpPost(L"http://127.0.0.1:" + std::to_wstring(ClosedPort()) + L"/files/x.bin", target));
    EXPECT_FALSE(Exists(target));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(HttpPost(L"not a url", target));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error:InternetCrackUrl failed!/n");
    EXPECT_FALSE(Exists(target));
}

// The application-information request end to end, with the icon folder under
// the prefix's Program Files.
class AppInfoTest : public ServerTest {
protected:
    static std::wstring IconFolder() {
        wchar_t programFiles[MAX_PATH] = {};
        SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE);
        return std::wstring(programFiles) + L"\\apkico";
    }
    void SetUp() override {
        ServerTest::SetUp();
        for (const wchar_t* name : {L"12345.png", L"q4343.png", L"a:b.png"})
            DeleteFileW((IconFolder() + L"\\" + name).c_str());
    }
};

TEST_F(AppInfoTest, FillsTheContextAndFetchesTheIcon) {
    InstallContext ctx;
    ctx.AppId = L"12345";
    RequestAppInfoFrom(ctx, ServerUrl());

    const std::wstring files = ServerUrl() + L"/files/";
    EXPECT_EQ(ctx.AppName, L"\u9752\u86D9\u5FEB\u9012 \u7535\u8111\u7248");
    EXPECT_EQ(ctx.ShortName, L"\u9752\u86D9\u5FEB\u9012");
    EXPECT_EQ(ctx.ApkUrl, files + L"apk/12345.apk");
    EXPECT_EQ(ctx.PlayerUrl, files + L"player/player.rar");
    EXPECT_EQ(ctx.NetFxUrl, files + L"netfx/NetFx20SP2_x86.rar");
    EXPECT_EQ(ctx.IconUrl, files + L"icons/12345.png");
    EXPECT_EQ(ctx.IconFolder, IconFolder());
    EXPECT_EQ(ctx.IconPath, IconFolder() + L"\\12345.png");
    const std::string icon = ReadFile(ctx.IconPath);
    EXPECT_EQ(icon, ReadFile(ServerRoot() + L"\\icons\\12345.png"));
    EXPECT_EQ(icon.compare(1, 3, "PNG"), 0);

    // The request as sent: the signed URL of id 12345 and nothing else.
    const std::wstring stats = Stats(L"/api.php");
    EXPECT_NE(stats.find(L"\"target\": \"/api.php?op=getaginfo&player=new&id=12345&sign=" +
                         CMD5Checksum::DigestText(L"12345482916") + L"\""),
              std::wstring::npos)
        << Narrow(stats);

    // An icon left by an earlier run is used as it is.
    WriteFile(ctx.IconPath, "kept");
    const int hits = Hits(L"/files/icons/12345.png");
    InstallContext again;
    again.AppId = L"12345";
    RequestAppInfoFrom(again, ServerUrl());
    EXPECT_EQ(ReadFile(again.IconPath), "kept");
    EXPECT_EQ(Hits(L"/files/icons/12345.png"), hits);
}

TEST_F(AppInfoTest, IconNameKeepsTheQueryInAStorableForm) {
    InstallContext ctx;
    ctx.AppId = L"4343";
    RequestAppInfoFrom(ctx, ServerUrl());
    EXPECT_EQ(ctx.IconUrl, ServerUrl() + L"/files/icons/q4343.png?size=72");
    EXPECT_EQ(ctx.IconPath, IconFolder() + L"\\q4343.png_size=72");
    EXPECT_TRUE(Exists(ctx.IconPath));
    EXPECT_EQ(ctx.ShortName, L"Query");
}

TEST_F(AppInfoTest, UnsafeIconNameFetchesNoIcon) {
    InstallContext ctx;
    ctx.AppId = L"4242";
    RequestAppInfoFrom(ctx, ServerUrl());
    EXPECT_EQ(ctx.AppName, L"IconOutsideItsFolder");
    EXPECT_EQ(ctx.ShortName, L"IconOutsideItsFolder");
    EXPECT_FALSE(ctx.ApkUrl.empty());
    EXPECT_TRUE(ctx.IconPath.empty());
    EXPECT_EQ(Hits(L"/files/icons/a:b.png"), 0);
}

TEST_F(AppInfoTest, FailedRequestLeavesTheContextEmpty) {
    struct Case { const wchar_t* what; std::wstring id; std::wstring server; std::wstring expectedId; };
    const Case cases[] = {
        {L"unknown id", L"777", ServerUrl(), L"777"},
        {L"empty id asks for the default one", L"", ServerUrl(), L"9693"},
        {L"no server", L"12345", L"http://127.0.0.1:" + std::to_wstring(ClosedPort()), L"12345"},
    };
    for (const Case& c : cases) {
        InstallContext ctx;
        ctx.AppId = c.id;
        RequestAppInfoFrom(ctx, c.server);
        const std::string what = Narrow(c.what);
        EXPECT_EQ(ctx.AppId, c.expectedId) << what;
        EXPECT_TRUE(ctx.ApkUrl.empty() && ctx.AppName.empty() && ctx.IconUrl.empty()) << what;
        EXPECT_TRUE(ctx.IconFolder.empty() && ctx.IconPath.empty()) << what;
    }
    // The default id went out signed.
    EXPECT_NE(Stats(L"/api.php").find(L"id=9693&sign=" + CMD5Checksum::DigestText(L"9693482916")),
              std::wstring::npos);
}
