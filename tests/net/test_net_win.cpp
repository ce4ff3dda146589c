// The HTTP client, signs and the application-information request against the
// local distribution server (started around this program by run_with_server.sh).
#include <winsock2.h>  // before anything that pulls in windows.h, or mingw warns

#include "net/AppInfo.h"
#include "net/HttpClient.h"
#include "net/MD5Checksum.h"
#include "net/PackageCheck.h"
#include "net/UrlParts.h"
#include "sys/Handles.h"
#include "log/SetupLog.h"

#include "support/ServerControl.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace testsupport;

namespace {
// A loopback port whose connections are never accepted: its listen queue is
// full, so the system drops every further attempt to connect.
class NeverAccepting {
public:
    // Binding to port zero on loopback lets the system pick a free port, which getsockname then
    // reports. A backlog of zero and three non-blocking connects are meant to fill the listen
    // queue. The sleep gives those connects time to settle before a test dials the port.
    NeverAccepting() {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener_, 0);
        int size = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // The connects are non-blocking, so the constructor does not wait for them to be accepted.
        // Their results are not checked.
        for (SOCKET& s : fill_) {
            s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            u_long nonBlocking = 1;
            ioctlsocket(s, FIONBIO, &nonBlocking);
            connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        }
        Sleep(200);
    }
    // The fill sockets are closed before the listener, and the port stops answering when the
    // object goes out of scope.
    ~NeverAccepting() {
        for (SOCKET s : fill_) closesocket(s);
        closesocket(listener_);
    }
    std::wstring Url(const wchar_t* path) const { return L"http://127.0.0.1:" + std::to_wstring(port_) + path; }

private:
    SOCKET listener_ = INVALID_SOCKET;
    SOCKET fill_[3] = {};
    int port_ = 0;
};

// Milliseconds a call takes.
template <typename F>
unsigned long Timed(F&& f) {
    // The subtraction is done in DWORD, so the difference stays correct even if the tick counter
    // wraps between the two reads.
    const DWORD start = GetTickCount();
    f();
    return GetTickCount() - start;
}

// A fresh folder per test, with the support log in it.
class ServerTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, named net_tests_<suite>_<test>, and a log file
    // deleted beforehand, so Log() shows only this test's lines. The test names are ASCII, so
    // widening char by char keeps them intact. reset=1 clears faults that an earlier test left on
    // the server.
    void SetUp() override {
        ASSERT_FALSE(ServerUrl().empty()) << "run through tests/net/run_with_server.sh";
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        folder_ = std::wstring(temp) + L"net_tests_" + std::wstring(name.begin(), name.end());
        // SHCreateDirectoryExW also creates any missing parent folders. If the folder already
        // exists the call fails, and its result is ignored.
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
        // Files written under ServerRoot are served at ServerUrl()/files/<name>, so a test can
        // change a file's content and fetch it again.
        WriteFile(ServerRoot() + L"\\" + name, bytes);
        return ServerUrl() + L"/files/" + name;
    }
    std::string Log() const { return ReadFile(log_); }

    std::wstring folder_;
    std::wstring log_;
};

// Deterministic bytes that change from one 256-byte block to the next and include zeros. For
// example, i=0 gives 0, i=1 gives 7, and i=256 gives (1792+1)&0xFF = 1.
std::string Binary(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

}  // namespace

TEST(UrlParts, SplitsLikeTheRequestNeedsIt) {
    struct Case {
        std::wstring url;
        int scheme;
        std::wstring host;
        int port;
        std::wstring path;
        std::wstring extra;
    };
    // The long query, path and host check that no part of the URL is cut to a fixed buffer.
    const std::wstring longQuery = L"?sig=" + std::wstring(600, L'q');
    const std::wstring longPath = L"/" + std::wstring(1000, L'p');
    const std::wstring longHost(300, L'h');
    const Case cases[] = {
        {L"http://127.0.0.1:18080/api.php?op=getaginfo&id=1", INTERNET_SCHEME_HTTP, L"127.0.0.1", 18080,
         L"/api.php", L"?op=getaginfo&id=1"},
        {L"http://example.com/files/a.png", INTERNET_SCHEME_HTTP, L"example.com", 80, L"/files/a.png", L""},
        {L"https://example.com/soft/aapt.rar", INTERNET_SCHEME_HTTPS, L"example.com", 443, L"/soft/aapt.rar",
         L""},
        {L"https://example.com:8443/x", INTERNET_SCHEME_HTTPS, L"example.com", 8443, L"/x", L""},
        {L"http://h/page#top", INTERNET_SCHEME_HTTP, L"h", 80, L"/page", L"#top"},
        // Escapes stay as the URL has them; raw characters go out as UTF-8 escapes.
        {L"http://h/my%20icon.png?q=%41", INTERNET_SCHEME_HTTP, L"h", 80, L"/my%20icon.png", L"?q=%41"},
        {L"http://h/i/%E5%9B%BE%E6%A0%87.png", INTERNET_SCHEME_HTTP, L"h", 80, L"/i/%E5%9B%BE%E6%A0%87.png", L""},
        {L"http://h/i/\u56FE\u6807 1.png?n=\u56FE", INTERNET_SCHEME_HTTP, L"h", 80,
         L"/i/%E5%9B%BE%E6%A0%87%201.png", L"?n=%E5%9B%BE"},
        // Parts of any length the URL limit allows.
        {L"http://h/a.apk" + longQuery, INTERNET_SCHEME_HTTP, L"h", 80, L"/a.apk", longQuery},
        {L"http://h" + longPath, INTERNET_SCHEME_HTTP, L"h", 80, longPath, L""},
        {L"http://" + longHost + L"/x", INTERNET_SCHEME_HTTP, longHost, 80, L"/x", L""},
    };
    // Failure messages show only the first 80 narrow characters of the URL, so the long cases do
    // not flood the output.
    for (const Case& c : cases) {
        UrlParts parts(c.url);
        const std::string url = Narrow(c.url).substr(0, 80);
        EXPECT_EQ(parts.scheme, c.scheme) << url;
        EXPECT_EQ(parts.host, c.host) << url;
        EXPECT_EQ(parts.port, c.port) << url;
        EXPECT_EQ(parts.path, c.path) << url;
        EXPECT_EQ(parts.extra, c.extra) << url;
    }
    const std::wstring atLimit = L"http://h/p?" + std::wstring(kMaxUrlLength - 11, L'q');
    ASSERT_EQ(atLimit.size(), kMaxUrlLength);
    EXPECT_EQ(UrlParts(atLimit).extra.size(), kMaxUrlLength - 10);
}

TEST(UrlParts, UnsplittableUrlLeavesEverythingEmptyAndSaysSo) {
    const std::wstring cases[] = {
        L"no url at all",
        L"http://h/p?" + std::wstring(kMaxUrlLength - 10, L'q'),  // one over the limit
    };
    // A URL that cannot be split leaves every field empty or zero and prints an error line, which
    // stdout capture compares exactly.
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
    // The expected bytes depend on the code page used for conversion, so the test runs only under
    // 1252.
    if (GetACP() != 1252) GTEST_SKIP() << "expected values are for code page 1252, this is " << GetACP();
    EXPECT_EQ(CMD5Checksum::DigestText(L"\u00E9"), DigestBytes("\xE9"));
    EXPECT_EQ(CMD5Checksum::DigestText(L"a\u5929"), DigestBytes("a?"));  // the code page's default character
}

using GetContentTest = ServerTest;

TEST_F(GetContentTest, FetchesTheSignedApplicationInformation) {
    // The sign is the digest text of the id followed by the fixed digits 482916, the same scheme
    // every later signed request uses.
    const std::wstring url = ServerUrl() + L"/api.php?op=getaginfo&player=new&id=12345&sign=" +
                             CMD5Checksum::DigestText(L"12345482916");
    std::wstring content;
    ASSERT_TRUE(GetContent(url, content, 20480));
    // rfind with a start of 0 checks that the reply begins with "success".
    EXPECT_EQ(content.rfind(L"success", 0), 0u) << Narrow(content);
    EXPECT_NE(content.find(L"#name:\u9752\u86D9\u5FEB\u9012 \u7535\u8111\u7248"), std::wstring::npos);
    // Stats returns what the server recorded for a path, including the request headers it
    // received.
    EXPECT_NE(Stats(L"/api.php").find(L"[\"User-Agent\", \"GetContent\"]"), std::wstring::npos);

    // The server checks the sign: a wrong one gets no "success".
    ASSERT_TRUE(GetContent(ServerUrl() + L"/api.php?op=getaginfo&player=new&id=12345&sign=0123", content, 20480));
    EXPECT_EQ(content.find(L"success"), std::wstring::npos) << Narrow(content);

    EXPECT_NE(Log().find(Narrow(url)), std::string::npos) << "each request is logged with its URL";
}

TEST_F(GetContentTest, ErrorStatusIsNoAnswer) {
    Serve(L"page.txt", "success#name:Error Page Game#apk:http://h/a.apk");
    struct Case { const wchar_t* what; const wchar_t* fault; const wchar_t* path; };
    const Case cases[] = {
        {L"404 page", L"", L"/files/missing.txt"},
        {L"404 with a normal body", L"path=/files/page.txt&as_status=404", L"/files/page.txt"},
        {L"500 with a normal body", L"path=/files/page.txt&as_status=500", L"/files/page.txt"},
    };
    for (const Case& c : cases) {
        // The first case needs no fault: the path simply does not exist.
        if (*c.fault) Control(c.fault);
        // The value is set beforehand so the test can show that a refused answer leaves the output
        // untouched.
        std::wstring content = L"before";
        EXPECT_FALSE(GetContent(ServerUrl() + c.path, content, 20480)) << Narrow(c.what);
        EXPECT_EQ(content, L"before") << Narrow(c.what);
    }
    EXPECT_NE(Log().find("status 500"), std::string::npos) << Log();
}

TEST_F(GetContentTest, ReplyInSeveralPiecesIsReadWhole) {
    std::string text;
    // Builds at least 3000 bytes of numbered lines, so the reply cannot arrive in a single piece.
    for (int i = 0; text.size() < 3000; ++i) text += "line " + std::to_string(i) + "\n";
    const std::wstring url = Serve(L"pieces.txt", text);
    for (const wchar_t* framing : {L"", L"&chunked=1"}) {
        // Each round resets the server and sets the throttle again, first with a content length
        // and then with chunked framing, so GetContent must join both kinds of pieces.
        Control(std::wstring(L"reset=1&path=/files/pieces.txt&throttle=20000") + framing);  // ~1000 bytes every 50 ms
        std::wstring content;
        ASSERT_TRUE(GetContent(url, content, 20480)) << Narrow(framing);
        EXPECT_EQ(content, std::wstring(text.begin(), text.end())) << Narrow(framing);
    }
}

TEST_F(GetContentTest, CapacityLimitsTheReply) {
    const std::wstring url = Serve(L"long.txt", std::string(30000, 'x'));
    std::wstring content;
    // A 30000-byte reply with a capacity of 20480 still counts as success and returns exactly the
    // capacity.
    ASSERT_TRUE(GetContent(url, content, 20480));
    EXPECT_EQ(content.size(), 20480u);
}

TEST_F(GetContentTest, LongQueryGoesOutWhole) {
    const std::wstring query = L"sig=" + std::wstring(600, L'q') + L"&n=\u56FE";
    // The query holds 600 characters plus a raw CJK character, so it must go out whole and escaped
    // as UTF-8.
    const std::wstring url = Serve(L"signed.txt", "signed") + L"?" + query;
    std::wstring content;
    ASSERT_TRUE(GetContent(url, content, 20480));
    EXPECT_EQ(content, L"signed");
    EXPECT_NE(Stats(L"/files/signed.txt").find(L"\"target\": \"/files/signed.txt?sig=" + std::wstring(600, L'q') +
                                                L"&n=%E5%9B%BE\""),
              std::wstring::npos);
}

// The server marks these answers cacheable; WinINet would keep them, and hand
// the kept copy out again, unless told not to.
TEST_F(GetContentTest, NothingIsTakenFromOrLeftInTheWebCache) {
    // With no buffer, the call fails with ERROR_INSUFFICIENT_BUFFER only when an entry exists for
    // the URL. Any other error means there is no entry.
    auto inCache = [](const std::wstring& url) {
        DWORD size = 0;
        GetUrlCacheEntryInfoW(url.c_str(), nullptr, &size);
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    };
    const std::wstring plain = Serve(L"cached.txt", "first");
    const std::wstring fetched = Serve(L"fetched.txt", "x");
    const std::wstring posted = Serve(L"posted.txt", "y");
    for (const wchar_t* path : {L"/files/cached.txt", L"/files/fetched.txt", L"/files/posted.txt"})
        Control(std::wstring(L"path=") + path + L"&cacheable=1");

    // A plain WinINet fetch leaves an entry: the check can see one.
    InternetHandle root(InternetOpenW(L"probe", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    InternetHandle request(InternetOpenUrlW(root.get(), plain.c_str(), nullptr, 0, 0, 0));
    char buffer[64];
    DWORD got = 0;
    while (InternetReadFile(request.get(), buffer, sizeof(buffer), &got) && got > 0) {}
    request.reset();
    ASSERT_TRUE(inCache(plain));

    std::wstring content;
    // Both client calls fetch files marked cacheable. Neither may leave an entry behind.
    ASSERT_TRUE(GetContent(fetched, content, 20480));
    ASSERT_TRUE(HttpPost(posted, File(L"posted.txt")));
    EXPECT_FALSE(inCache(fetched));
    EXPECT_FALSE(inCache(posted));

    // The kept copy of the first file is not what we get once the file changed.
    Serve(L"cached.txt", "second");
    ASSERT_TRUE(GetContent(plain, content, 20480));
    EXPECT_EQ(content, L"second");
}

using HttpPostTest = ServerTest;

TEST_F(HttpPostTest, WholeBodyLandsAtTheTarget) {
    // 100000 bytes take several reads, so joining pieces and writing zero bytes are both
    // exercised.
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

// An answer whose body runs past its announced length leaves bytes on the
// connection; whatever is fetched next from that server must not read them.
TEST_F(HttpPostTest, NothingIsReadFromAConnectionLeftWithBytes) {
    // The first file is larger, so its extra bytes would be enough to corrupt the second download.
    const std::string first = Binary(60000), second = std::string(50000, 'b');
    const std::wstring firstUrl = Serve(L"first.bin", first), secondUrl = Serve(L"second.bin", second);
    Control(L"path=/files/first.bin&announce_less=20000");
    // The first download's result is ignored. What matters is that its left-over bytes never reach
    // the request that follows.
    HttpPost(firstUrl, File(L"first.bin"));
    ASSERT_TRUE(HttpPost(secondUrl, File(L"second.bin")));
    EXPECT_TRUE(ReadFile(File(L"second.bin")) == second) << "the second file took the first one's tail";
    std::wstring content;
    Control(L"path=/files/first.bin&announce_less=20000");
    HttpPost(firstUrl, File(L"first.bin"));
    // The capacity of 60000 is above the second file's 50000 bytes, so any left-over tail would
    // show up as extra length instead of being cut off.
    ASSERT_TRUE(GetContent(secondUrl, content, 60000));
    EXPECT_EQ(content.size(), second.size());
}

TEST_F(HttpPostTest, EscapedPathAndQueryReachTheServer) {
    const std::string bytes = "icon bytes";
    // The file is served under a name with a space and requested as %20. Stats is then looked up
    // by the decoded path.
    Serve(L"my icon.bin", bytes);
    ASSERT_TRUE(HttpPost(ServerUrl() + L"/files/my%20icon.bin?a=1&b=2", File(L"icon.bin")));
    EXPECT_EQ(ReadFile(File(L"icon.bin")), bytes);
    // The query stays on the request line (servers ignore a GET's body); no body goes out.
    const std::wstring stats = Stats(L"/files/my icon.bin");
    EXPECT_NE(stats.find(L"\"target\": \"/files/my%20icon.bin?a=1&b=2\""), std::wstring::npos) << Narrow(stats);
    EXPECT_NE(stats.find(L"\"body\": \"\""), std::wstring::npos) << Narrow(stats);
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
        // The 404 case asks for a name that is never served. The other cases serve 60000 bytes and
        // add a fault.
        std::wstring url = ServerUrl() + L"/files/" + (*c.file ? c.file : L"never-there.bin");
        if (*c.file) Serve(c.file, Binary(60000));
        if (*c.fault) Control(c.fault);
        const std::wstring target = File(c.target);
        // Something stale at the target must not pass for a download either.
        if (std::wstring(c.target).find(L'\\') == std::wstring::npos) WriteFile(target, "stale");

        // Failure must also remove the stale file, so that nothing at the target passes for a
        // finished download.
        EXPECT_FALSE(HttpPost(url, target)) << what;
        EXPECT_FALSE(Exists(target)) << what;
        EXPECT_FALSE(Exists(target + L".part")) << what;
    }
    // The log must name the missing file and give its status.
    const std::string log = Log();
    EXPECT_NE(log.find("never-there.bin"), std::string::npos);
    EXPECT_NE(log.find("status 404"), std::string::npos) << log;
}

TEST_F(HttpPostTest, NoServerSendsNothing) {
    const std::wstring target = File(L"x.bin");
    WriteFile(target, "stale");
    // ClosedPort gives a port that refuses connections. Even then, the stale target must be gone
    // afterwards.
    EXPECT_FALSE(HttpPost(L"http://127.0.0.1:" + std::to_wstring(ClosedPort()) + L"/files/x.bin", target));
    EXPECT_FALSE(Exists(target));
    ::testing::internal::CaptureStdout();
    // An unsplittable URL fails before any connection is attempted and prints the same line as
    // UrlParts.
    EXPECT_FALSE(HttpPost(L"not a url", target));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error:InternetCrackUrl failed!/n");
    EXPECT_FALSE(Exists(target));
}

TEST_F(HttpPostTest, NonAsciiNamesGoOutAsUtf8Escapes) {
    const std::string bytes = "icon";
    Serve(L"\u56FE\u6807.png", bytes);
    const std::wstring escaped = L"/files/%E5%9B%BE%E6%A0%87.png";
    // The raw and the escaped path must both reach the server as the same UTF-8 escaped target.
    // The target is deleted first, so each success is a fresh download.
    for (const std::wstring& path : {std::wstring(L"/files/\u56FE\u6807.png"), escaped}) {
        const std::wstring target = File(L"icon.png");
        DeleteFileW(target.c_str());
        ASSERT_TRUE(HttpPost(ServerUrl() + path, target)) << Narrow(path);
        EXPECT_EQ(ReadFile(target), bytes);
        EXPECT_NE(Stats(L"/files/\u56FE\u6807.png").find(L"\"target\": \"" + escaped + L"\""), std::wstring::npos)
            << Narrow(path);
    }
}

// Package downloads give up after a while without a byte, however the
// connection stalls, but not while bytes keep coming.
TEST_F(HttpPostTest, TransferGivesUpOnlyWithoutBytes) {
    // The code comments state the first two fields: the first is WinINet's own time-outs and the
    // second is the idle limit between bytes.
    const RequestLimits idleOnly{60000, 1500, 0};    // WinINet's own time-outs far away
    const RequestLimits wininetOnly{1500, 0, 0};     // nothing but WinINet's time-outs
    NeverAccepting blackhole;
    // 8 bytes served at 2 bytes/s take about 4 s in total, well over the 1500 ms idle limit. A
    // byte still arrives every 0.5 s, so the download must succeed.
    Serve(L"slow.bin", "12345678");
    Serve(L"stall.bin", Binary(5000));
    struct Case {
        const wchar_t* what;
        std::wstring url;
        const wchar_t* fault;
        RequestLimits limits;
        bool ok;
        int status;  // 0: given up before an answer
        unsigned long atMostMs;
    };
    // status 0 means the call gave up before it had a status. The stall that WinINet's receive
    // time-out ends has already seen 200.
    const Case cases[] = {
        {L"never accepted", blackhole.Url(L"/files/slow.bin"), L"", idleOnly, false, 0, 6000},
        {L"silent", ServerUrl() + L"/files/stall.bin", L"path=/files/stall.bin&silent=1", idleOnly, false, 0, 6000},
        {L"stalls mid-body", ServerUrl() + L"/files/stall.bin", L"path=/files/stall.bin&stall=1&stall_after=1000",
         idleOnly, false, 0, 6000},
        {L"steady at 2 bytes/s", ServerUrl() + L"/files/slow.bin", L"path=/files/slow.bin&throttle=2", idleOnly,
         true, 200, 12000},
        {L"stall ended by WinINet's receive time-out", ServerUrl() + L"/files/stall.bin",
         L"path=/files/stall.bin&stall=1&stall_after=1000", wininetOnly, false, 200, 6000},
    };
    for (const Case& c : cases) {
        Control(L"reset=1");
        if (*c.fault) Control(c.fault);
        const std::wstring target = File(L"download.bin");
        // status starts at -1, so a call that never sets it fails the comparison.
        int status = -1;
        bool ok = false;
        // Timed measures the whole call, connection and every read included, and compares it with
        // the case's bound.
        const unsigned long ms = Timed([&] { ok = HttpPost(c.url, target, &status, c.limits); });
        EXPECT_EQ(ok, c.ok) << Narrow(c.what);
        EXPECT_EQ(Exists(target), c.ok) << Narrow(c.what);
        EXPECT_EQ(status, c.status) << Narrow(c.what);
        EXPECT_LE(ms, c.atMostMs) << Narrow(c.what);
    }
}

// A download given up on keeps its thread until its current read returns; by
// then the next attempt at the same file has begun, and nothing of the old
// one may reach it.
TEST_F(HttpPostTest, RequestLeftBehindNeverTouchesTheNextAttempt) {
    const std::string bytes = Binary(60000);
    const std::wstring url = Serve(L"retry.bin", bytes);
    const std::wstring target = File(L"retry.bin");
    // At 20000 bytes/s the 60000-byte body takes about 3 s. count=1 limits the throttle to the
    // first request, so the retry is answered at full speed.
    Control(L"path=/files/retry.bin&throttle=20000&count=1");  // 3 s for the whole body
    int status = -1;
    // The third limit of 1000 ms ends this attempt long before the body is complete.
    EXPECT_FALSE(HttpPost(url, target, &status, RequestLimits{60000, 0, 1000}));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(target + L".part"));

    ASSERT_TRUE(HttpPost(url, target));
    // The wait lets the throttled first reply deliver more data after the retry has finished. The
    // target must still hold only the retry's bytes.
    Sleep(1000);  // the first answer's next piece came after it was given up
    EXPECT_TRUE(ReadFile(target) == bytes);
    EXPECT_FALSE(Exists(target + L".part"));
    // Exactly two requests: the abandoned one and the retry.
    EXPECT_EQ(Hits(L"/files/retry.bin"), 2);
}

// The application-information request end to end, with the icon folder under
// the prefix's Program Files.
class AppInfoTest : public ServerTest {
protected:
    // The folder that AppInfo is expected to use for icons: apkico under the Program Files folder.
    static std::wstring IconFolder() {
        wchar_t programFiles[MAX_PATH] = {};
        SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE);
        return std::wstring(programFiles) + L"\\apkico";
    }
    void SetUp() override {
        ServerTest::SetUp();
        // These are all the icon names the tests fetch, including the query-derived and unsafe
        // ones, so each test's fetch is a real one and not a leftover.
        for (const wchar_t* name : {L"12345.png", L"q4343.png_size=72", L"a:b.png", L"\u56FE\u6807.png",
                                    L"%E5%9B%BE%E6%A0%872.png"})
            DeleteFileW((IconFolder() + L"\\" + name).c_str());
    }
};

TEST_F(AppInfoTest, FillsTheContextAndFetchesTheIcon) {
    AppInfo ctx;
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
    // Bytes 1 to 3 of a PNG file read "PNG", which shows the file holds the picture and not an
    // error page.
    EXPECT_EQ(icon.compare(1, 3, "PNG"), 0);

    // The request as sent: the signed URL of id 12345 and nothing else.
    const std::wstring stats = Stats(L"/api.php");
    EXPECT_NE(stats.find(L"\"target\": \"/api.php?op=getaginfo&player=new&id=12345&sign=" +
                         CMD5Checksum::DigestText(L"12345482916") + L"\""),
              std::wstring::npos)
        << Narrow(stats);

    // The server gives every package's hash; the icon matched its own.
    EXPECT_EQ(ctx.IconSha256, FileSha256Text(ServerRoot() + L"\\icons\\12345.png"));
    // SHA-256 in hex is 64 characters.
    EXPECT_EQ(ctx.IconSha256.size(), 64u);

    // An icon left by an earlier run is used when it matches the reply's hash,
    // and fetched anew when it does not.
    struct Case { const char* what; std::string left; int fetches; };
    // A matching leftover must cause no request. A different leftover must cause one fetch and be
    // replaced. The hit count is taken before each case.
    const Case cases[] = {{"the same picture", icon, 0}, {"another picture", "kept", 1}};
    for (const Case& c : cases) {
        WriteFile(ctx.IconPath, c.left);
        const int hits = Hits(L"/files/icons/12345.png");
        AppInfo again;
        again.AppId = L"12345";
        RequestAppInfoFrom(again, ServerUrl());
        EXPECT_EQ(ReadFile(again.IconPath), icon) << c.what;
        EXPECT_EQ(Hits(L"/files/icons/12345.png"), hits + c.fetches) << c.what;
    }
}

TEST_F(AppInfoTest, BuiltWithAKeyAnUnsignedReplyIsNoAnswer) {
    // A build key given as a hex string and passed as is. The server's reply carries no signature
    // for it.
    const std::wstring key =
        L"04803cd2cc68f6e994f6fe5237c06dc0d2a9e534eab30f9e1f01f43a373730ade752072a8ef17a688b0d3a6c514b0c8fbc117f2d"
        L"700c46e9598147d7b564d9c750";
    const int iconHits = Hits(L"/files/icons/12345.png");
    AppInfo ctx;
    ctx.AppId = L"12345";
    // Called with a key, the client must ignore an unsigned reply entirely: no fields are filled
    // and no icon is fetched.
    RequestAppInfoFrom(ctx, ServerUrl(), kBeforeWindowLimits, ReplyKey(key, L"7"));
    EXPECT_TRUE(ctx.ApkUrl.empty());
    EXPECT_TRUE(ctx.AppName.empty());
    EXPECT_TRUE(ctx.PlayerSha256.empty());
    EXPECT_FALSE(ctx.ReplySigned);
    EXPECT_EQ(Hits(L"/files/icons/12345.png"), iconHits) << "nothing of the reply is used";
    // The request names the build's key and a nonce of its own, after the usual parameters.
    const std::wstring target = L"/api.php?op=getaginfo&player=new&id=12345&sign=" +
                                CMD5Checksum::DigestText(L"12345482916") + L"&key=7&nonce=";
    const std::wstring stats = Stats(L"/api.php");
    const std::wstring::size_type at = stats.find(target);
    ASSERT_NE(at, std::wstring::npos) << Narrow(stats);
    // 65 characters are taken after the target. The first non-hex character must be at index 64,
    // so the nonce is exactly 64 hex digits, followed by the quote that closes the recorded
    // target.
    const std::wstring nonce = stats.substr(at + target.size(), 65);
    EXPECT_EQ(nonce.find_first_not_of(L"0123456789abcdef"), 64u) << Narrow(nonce);
}

TEST_F(AppInfoTest, IconNameKeepsTheQueryInAStorableForm) {
    AppInfo ctx;
    ctx.AppId = L"4343";
    RequestAppInfoFrom(ctx, ServerUrl());
    // The icon URL carries a query. The file name stored on disk replaces its '?' with '_'.
    EXPECT_EQ(ctx.IconUrl, ServerUrl() + L"/files/icons/q4343.png?size=72");
    EXPECT_EQ(ctx.IconPath, IconFolder() + L"\\q4343.png_size=72");
    EXPECT_TRUE(Exists(ctx.IconPath));
    EXPECT_EQ(ctx.ShortName, L"Query");
}

TEST_F(AppInfoTest, UnsafeIconNameFetchesNoIcon) {
    AppInfo ctx;
    ctx.AppId = L"4242";
    RequestAppInfoFrom(ctx, ServerUrl());
    // The name and the package URL are still filled. Only the icon is skipped, because its name
    // contains ':'.
    EXPECT_EQ(ctx.AppName, L"IconOutsideItsFolder");
    EXPECT_EQ(ctx.ShortName, L"IconOutsideItsFolder");
    EXPECT_FALSE(ctx.ApkUrl.empty());
    EXPECT_TRUE(ctx.IconPath.empty());
    // No request reaches the server for that name.
    EXPECT_EQ(Hits(L"/files/icons/a:b.png"), 0);
}

TEST_F(AppInfoTest, FailedRequestLeavesTheContextEmpty) {
    struct Case { const wchar_t* what; std::wstring id; std::wstring server; std::wstring expectedId; };
    // The empty id is replaced by 9693 before the request is sent. AppId keeps the id that was
    // asked for, even when nothing else is filled.
    const Case cases[] = {
        {L"unknown id", L"777", ServerUrl(), L"777"},
        {L"empty id asks for the default one", L"", ServerUrl(), L"9693"},
        {L"no server", L"12345", L"http://127.0.0.1:" + std::to_wstring(ClosedPort()), L"12345"},
    };
    for (const Case& c : cases) {
        AppInfo ctx;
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

TEST_F(AppInfoTest, IconsNamedInChineseAreFetched) {
    struct Case { const wchar_t* id; const wchar_t* iconName; const wchar_t* servedAs; };
    // The icon file keeps the name exactly as the reply gives it, so the escaped name stays
    // escaped on disk while the server finds the decoded file.
    const Case cases[] = {
        {L"5001", L"\u56FE\u6807.png", L"icons/\u56FE\u6807.png"},                // raw in the reply
        {L"5002", L"%E5%9B%BE%E6%A0%872.png", L"icons/\u56FE\u68072.png"},  // escaped in the reply
    };
    for (const Case& c : cases) {
        AppInfo ctx;
        ctx.AppId = c.id;
        RequestAppInfoFrom(ctx, ServerUrl());
        EXPECT_EQ(ctx.IconPath, IconFolder() + L"\\" + c.iconName) << Narrow(c.id);
        std::wstring served = ServerRoot() + L"/" + c.servedAs;
        // ServerRoot is a Windows path, so the separators in the served name are changed to
        // backslashes before the file is read.
        for (wchar_t& ch : served)
            if (ch == L'/') ch = L'\\';
        const std::string icon = ReadFile(ctx.IconPath);
        EXPECT_EQ(icon.compare(1, 3, "PNG"), 0) << Narrow(c.id);
        EXPECT_TRUE(icon == ReadFile(served)) << Narrow(c.id);
        EXPECT_EQ(Hits(std::wstring(L"/files/") + c.servedAs), 1) << Narrow(c.id);
    }
}

TEST_F(AppInfoTest, IdStaysOneValueOfTheQuery) {
    AppInfo ctx;
    ctx.AppId = L"1&id=1001";
    // The id must not be able to add a second id parameter. '&' and '=' go out as %26 and %3D,
    // while the sign is computed over the raw id.
    RequestAppInfoFrom(ctx, ServerUrl());
    EXPECT_TRUE(ctx.ApkUrl.empty());
    EXPECT_NE(Stats(L"/api.php").find(L"id=1%26id%3D1001&sign=" + CMD5Checksum::DigestText(L"1&id=1001482916") +
                                      L"\""),
              std::wstring::npos)
        << Narrow(Stats(L"/api.php"));
}

// Whatever the server does, each of the two requests ends within its limit,
// and a bad answer is never taken for the application's information. (An id
// of its own: GUI tests running meanwhile fetch 12345's icon into the same folder.)
TEST_F(AppInfoTest, BadOrStalledAnswersCountAsNoAnswerWithinTheLimit) {
    // 3000 ms each for the three limits. The bound adds 4000 ms to the 3000 ms limit for a slow
    // machine.
    const RequestLimits limits{3000, 3000, 3000};  // the real ones, scaled down
    const unsigned long bound = 3000 + 4000;        // the limit, and room for a busy machine
    NeverAccepting blackhole;
    const std::wstring nobody = L"http://127.0.0.1:" + std::to_wstring(ClosedPort());
    const std::wstring blackholeServer = blackhole.Url(L"");
    // Cuts fall inside the name, the last value: used anyway, they would give a whole-looking answer.
    std::wstring reply;
    // An unfaulted fetch of the reply measures its length, so the cuts below can fall a fixed
    // distance before its end.
    ASSERT_TRUE(GetContent(ServerUrl() + L"/api.php?op=getaginfo&player=new&id=5100&sign=" +
                               CMD5Checksum::DigestText(L"5100482916"),
                           reply, 20480));
    // The UTF-8 byte length of the reply, without the terminator that the -1 length counts, minus
    // 5. For example, a 120-byte reply gives a cut of 115, inside the name field.
    const std::wstring cut = std::to_wstring(WideCharToMultiByte(CP_UTF8, 0, reply.c_str(), -1, nullptr, 0,
                                                                 nullptr, nullptr) - 1 - 5);
    struct Case {
        const wchar_t* what;
        const std::wstring* server;  // null: the local server
        std::wstring fault;
        bool nameKnown;              // the information arrived; the fault hit the icon
    };
    // The first nine faults hit the information request itself. The last four hit only the icon,
    // so the name must still arrive.
    const Case cases[] = {
        {L"silent server", nullptr, L"path=/api.php&silent=1", false},
        {L"headers, then silence", nullptr, L"path=/api.php&stall=1", false},
        {L"trickle of a byte a second", nullptr, L"path=/api.php&throttle=1", false},
        {L"connection never accepted", &blackholeServer, L"", false},
        {L"connection refused", &nobody, L"", false},
        {L"cut short of its length", nullptr, L"path=/api.php&drop_after=" + cut, false},
        {L"reset in the body", nullptr, L"path=/api.php&abort_after=" + cut, false},
        {L"404 with a normal body", nullptr, L"path=/api.php&as_status=404", false},
        {L"500 with a normal body", nullptr, L"path=/api.php&as_status=500", false},
        {L"silent icon", nullptr, L"path=/files/icons/5100.png&silent=1", true},
        {L"icon trickle", nullptr, L"path=/files/icons/5100.png&throttle=1", true},
        {L"icon cut short", nullptr, L"path=/files/icons/5100.png&drop_after=100", true},
        {L"icon 404 with its body", nullptr, L"path=/files/icons/5100.png&as_status=404", true},
    };
    for (const Case& c : cases) {
        const std::string what = Narrow(c.what);
        Control(L"reset=1");
        if (!c.fault.empty()) Control(c.fault);
        // The icon is removed before each case, so the checks afterwards see only what this
        // attempt left.
        DeleteFileW((IconFolder() + L"\\5100.png").c_str());
        AppInfo ctx;
        ctx.AppId = L"5100";
        // A null server means the local one.
        const unsigned long ms = Timed([&] { RequestAppInfoFrom(ctx, c.server ? *c.server : ServerUrl(), limits); });
        EXPECT_LE(ms, bound) << what;
        if (c.nameKnown) {
            EXPECT_EQ(ctx.AppName, L"\u7EB8\u9E22\u98DE\u884C \u7535\u8111\u7248") << what;
            EXPECT_FALSE(ctx.ApkUrl.empty()) << what;
        } else {
            EXPECT_TRUE(ctx.ApkUrl.empty() && ctx.AppName.empty() && ctx.IconUrl.empty() && ctx.PlayerUrl.empty() &&
                        ctx.NetFxUrl.empty())
                << what << ": name \"" << Narrow(ctx.AppName) << "\"";
        }
        // Whatever happens, neither a finished icon nor a partial file may be left.
        EXPECT_FALSE(Exists(IconFolder() + L"\\5100.png")) << what;
        EXPECT_FALSE(Exists(IconFolder() + L"\\5100.png.part")) << what;
    }
}
