// Download jobs as the setup runs them: its engine binding, the engine's
// acquisition from the distribution server and the job loop, with the engine
// DLL from its package, against the local server that run_with_server.sh
// starts around us. DOWNLOAD_ENGINE_STALL_MS is short here, so a stalled
// connection is resumed within seconds.
#include <winsock2.h>  // before windows.h

#include "download/DownloadEngine.h"
#include "download/DownloadThread.h"
#include "log/SetupLog.h"
#include "net/HttpClient.h"
#include "net/PackageFetch.h"
#include "net/PackageCheck.h"
#include "support/RecordingHost.h"

#include "support/ServerControl.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

using namespace testsupport;

namespace {
std::wstring PackageUrl() { return ServerUrl() + L"/download/xlsdk.rar"; }
// Fills the buffer from a linear congruential sequence with a fixed seed and keeps the top byte of
// each 32-bit state, because the low bits of such a generator repeat quickly. A given size always
// yields the same bytes, so a download can be compared byte for byte with what was served.
std::string Bytes(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Gives a per-test folder: temp\download_tests\<suite>_<test>\<what>. The test name is widened one
// char at a time, which holds for the ASCII names gtest uses. SHCreateDirectoryExW also creates
// missing parents, and its result is ignored, so a folder left by an earlier run is reused. With
// what = L"" or L"save\\" the path ends in a backslash, so callers append a file name directly.
std::wstring TestFolder(const wchar_t* what) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    const std::wstring folder =
        std::wstring(temp) + L"download_tests\\" + std::wstring(name.begin(), name.end()) + L"\\" + what;
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return folder;
}
// What the server recorded about a path.
struct RequestRecord {
    int hits = -1;
    long long rangeStart = -1;  // of the last request; -1 without a range
};

// Reads the stats text by plain search, not by a JSON parser. The offset 8 skips `"hits": ` and 17
// skips `["Range", "bytes=`, leaving the number. Only the first Range header in the text is read.
// A field stays -1 when its key is absent. clear is passed on to Stats.
RequestRecord StatsOf(const std::wstring& path, bool clear = false) {
    const std::wstring json = testsupport::Stats(path, clear);
    RequestRecord stats;
    size_t at = json.find(L"\"hits\": ");
    if (at != std::wstring::npos) stats.hits = _wtoi(json.c_str() + at + 8);
    at = json.find(L"[\"Range\", \"bytes=");
    if (at != std::wstring::npos) stats.rangeStart = _wtoi64(json.c_str() + at + 17);
    return stats;
}

// A host that comes up on `port` and answers every request with 404.
class ErrorHost {
public:
    // Listens on loopback only, with a backlog of 4. If bind or listen fails, listening_ stays
    // false and Serve returns at once. The thread is started either way, so the destructor always
    // has a thread to join.
    explicit ErrorHost(int port) {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(port));
        listening_ = bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                     listen(listener_, 4) == 0;
        thread_ = std::thread([this] { Serve(); });
    }
    // stop_ is set first. Serve sees it within one 100 ms select timeout. The thread is joined
    // before closesocket, so Serve never polls a closed socket.
    ~ErrorHost() {
        stop_ = true;
        thread_.join();
        closesocket(listener_);
    }
    bool listening() const { return listening_; }
    int answered() const { return answered_; }

private:
    // select waits at most 100 ms, so stop_ is checked regularly. The request is read only up to
    // the end of its headers, or until the peer closes, and its content is ignored. The 404 goes
    // out with Connection: close. The send side is shut down before closing so the client receives
    // the whole answer. answered_ counts each client answered.
    void Serve() {
        while (!stop_ && listening_) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(listener_, &ready);
            timeval wait = {0, 100000};
            if (select(0, &ready, nullptr, nullptr, &wait) != 1) continue;
            SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) continue;
            std::string request;
            char buffer[1024];
            int got = 0;
            while (request.find("\r\n\r\n") == std::string::npos &&
                   (got = recv(client, buffer, sizeof buffer, 0)) > 0)
                request.append(buffer, got);
            const char answer[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(client, answer, sizeof answer - 1, 0);
            shutdown(client, SD_SEND);
            closesocket(client);
            ++answered_;
        }
    }

    SOCKET listener_ = INVALID_SOCKET;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

// ---------------------------------------------------------------- the engine

// The engine folder all job tests share: fetched once, loaded once.
std::wstring SharedAppData() {
    // Carries no test name, so every job test and the binding test share one unpacked engine
    // folder.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"download_tests\\appdata";
}

// Loaded and initialised on first use, as the first job of a run does it.
DllJobEngine& JobsEngine() {
    // A function-local static, so it is constructed once per process. ready becomes true only when
    // Load ends Done and Init returns 0. After a failure the next call tries again. The local host
    // only absorbs Load's events.
    static DllJobEngine engine(EngineSource{SharedAppData(), PackageUrl()});
    if (!engine.ready) {
        RecordingHost host;
        engine.ready = engine.Load(host).outcome == Outcome::Done && engine.Init() == 0;
    }
    return engine;
}

int Count(const std::vector<std::wstring>& events, const std::wstring& event) {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

// The shares a job reported, as done of total.
std::vector<std::pair<uint64_t, uint64_t>> Shares(const std::vector<std::wstring>& events) {
    std::vector<std::pair<uint64_t, uint64_t>> values;
    for (const std::wstring& e : events) {
        if (e.rfind(L"share:", 0) != 0) continue;
        const size_t slash = e.find(L'/');
        values.emplace_back(std::stoull(e.substr(6, slash - 6)), std::stoull(e.substr(slash + 1)));
    }
    return values;
}

class ServerTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body. WSAStartup is paired with WSACleanup in
    // TearDown so ErrorHost can open sockets. reset=1 clears faults left by an earlier test. The
    // log is deleted before opening, so Log() holds only this test's lines.
    void SetUp() override {
        ASSERT_FALSE(ServerUrl().empty()) << "run through tests/net/run_with_server.sh";
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        Control(L"reset=1");
        log_ = TestFolder(L"") + L"setup.log";
        DeleteFileW(log_.c_str());
        SetupLog::Open(log_);
    }
    void TearDown() override {
        Control(L"reset=1");  // releases held answers
        SetupLog::Open(L"");
        WSACleanup();
    }
    std::string Log() const { return ReadFile(log_); }

    std::wstring log_;
};

// One job of the setup, started as the install flow starts it.
class JobTest : public ServerTest {
protected:
    // save_ ends in a backslash, so Target is save_ plus the file name. DownloadRunning is set to
    // 1 as the flow does when it starts a job; the tests expect the job to set it back to 0.
    void SetUp() override {
        ServerTest::SetUp();
        save_ = TestFolder(L"save\\");
        host_->context.TempFolder = save_;
        host_->context.DownloadRunning = 1;
    }

    // Puts a file on the server; gives its URL.
    std::wstring Serve(const std::wstring& name, const std::string& bytes) {
        WriteFile(ServerRoot() + L"\\" + name, bytes);
        return ServerUrl() + L"/files/" + name;
    }
    // The job copies the current host_ and points running into that host's context. A test that
    // replaces host_ must therefore build its job afterwards.
    DownloadJob Job(const std::wstring& name) {
        DownloadJob job;
        job.host = host_;
        job.url = ServerUrl() + L"/files/" + name;
        job.fileName = name;
        job.saveFolder = save_;
        job.completionMessage = ProgressMessage::PlayerDownloaded;
        job.package = Package::Player;
        job.running = &host_->context.DownloadRunning;
        return job;
    }
    std::wstring Target(const std::wstring& name) const { return save_ + name; }

    // Shared because the job, and any worker thread running it, keep the host alive alongside the
    // test.
    std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
    std::wstring save_;
};

}  // namespace

// First in the file: nothing may be bound before it runs.
TEST(EngineBinding, RefusesAnIncompleteLibraryAndKeepsTheOneItBound) {
    // A path that cannot load binds nothing, so Init still answers -1. The binding holds for the
    // whole process, which is why this test must come before any other that loads the engine.
    EXPECT_FALSE(DownloadEngine::Load(L"C:\\no such folder\\download_engine.dll"));
    EXPECT_EQ(DownloadEngine::Init(0), -1) << "nothing bound yet";

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring lacking = self;
    // lacking_engine.dll is expected beside the test executable.
    lacking = lacking.substr(0, lacking.rfind(L'\\')) + L"\\lacking_engine.dll";
    ASSERT_TRUE(Exists(lacking));
    EXPECT_FALSE(DownloadEngine::Load(lacking));
    EXPECT_EQ(GetModuleHandleW(L"lacking_engine.dll"), nullptr) << "a library without every entry is freed";

    RecordingHost host;
    std::wstring folder;
    // The engine's files stay held from the check until Load has mapped the library, so nothing in
    // the folder can change between the two steps.
    sys::HeldFiles hold;  // as the download thread loads it: held from the check on
    ASSERT_EQ(EnsureDownloadEngine(host, &folder, EngineSource{SharedAppData(), PackageUrl()}, &hold).outcome,
              Outcome::Done);
    ASSERT_TRUE(DownloadEngine::Load(folder + L"\\download_engine.dll"));
    hold.Release();
    // Once a library is bound, a later Load returns true even for a path that does not exist.
    EXPECT_TRUE(DownloadEngine::Load(L"C:\\no such folder\\download_engine.dll")) << "bound stays bound";
    EXPECT_EQ(DownloadEngine::Init(0), 0);
}

using EngineAcquisition = ServerTest;

// Each step applies its change, then ensures the engine. hits counts package requests since the
// counter was cleared above. A complete folder costs no request. A missing, replaced or extra file
// costs one, and the extra version.dll is gone afterwards. So the counts run 1, 1, 2, 3, 4, 4.
TEST_F(EngineAcquisition, FetchedOnFirstUseAndAgainWhenAFileIsMissingOrNotAsUnpacked) {
    const std::wstring appData = TestFolder(L"appdata");
    RemoveTree(appData + L"\\xlsdk");
    const std::wstring engineFolder = appData + L"\\xlsdk";
    const EngineSource source{appData, PackageUrl()};
    StatsOf(L"/download/xlsdk.rar", true);
    RecordingHost host;

    struct Step {
        const char* what;
        void (*change)(const std::wstring& engineFolder);  // before the step, or null
        int hits;                                          // package requests so far
    };
    const Step steps[] = {
        {"first use", nullptr, 1},
        {"complete engine", nullptr, 1},
        {"only zlib1.dll missing", [](const std::wstring& f) { DeleteFileW((f + L"\\zlib1.dll").c_str()); }, 2},
        // Any program of the user can write there, and an elevated setup loads from it.
        {"download_engine.dll replaced",
         [](const std::wstring& f) { WriteFile(f + L"\\download_engine.dll", "MZ another library"); }, 3},
        {"a library planted beside the engine", [](const std::wstring& f) { WriteFile(f + L"\\version.dll", "MZ"); },
         4},
        {"unchanged again", nullptr, 4},
    };
    for (const Step& s : steps) {
        if (s.change) s.change(engineFolder);
        // PATH is read before each call, so a change made by any single step is caught.
        const std::wstring pathBefore = Env(L"PATH");
        std::wstring folder;
        ASSERT_EQ(EnsureDownloadEngine(host, &folder, source).outcome, Outcome::Done) << s.what;
        EXPECT_EQ(folder, engineFolder) << s.what;
        EXPECT_EQ(StatsOf(L"/download/xlsdk.rar").hits, s.hits) << s.what;
        EXPECT_TRUE(CheckEngineFiles(appData)) << s.what;
        EXPECT_FALSE(Exists(appData + L"\\xlsdk.rar")) << s.what << ": the package is deleted after unpacking";
        EXPECT_EQ(Env(L"PATH"), pathBefore) << s.what << ": the engine's folder never goes on PATH";
        EXPECT_FALSE(Exists(engineFolder + L"\\version.dll")) << s.what << ": only the package's files stay";
    }
    // After the replaced-engine step the library is back to the package's content.
    EXPECT_NE(ReadFile(engineFolder + L"\\download_engine.dll"), "MZ another library");
    EXPECT_TRUE(host.Events().empty()) << "nothing to say while the host answers";
}

// From the start of the check until the engine is loaded nothing of its folder
// can be swapped; afterwards the folder is its user's again.
TEST_F(EngineAcquisition, HeldFromItsCheckNoFileOfTheEngineCanBeSwapped) {
    const std::wstring appData = TestFolder(L"appdata");
    const EngineSource source{appData, PackageUrl()};
    RecordingHost host;
    std::wstring folder;
    // The first call only makes sure the engine is unpacked; the held call below then finds it
    // complete.
    ASSERT_EQ(EnsureDownloadEngine(host, &folder, source).outcome, Outcome::Done);
    const std::wstring engine = folder + L"\\download_engine.dll";
    const std::wstring evil = appData + L"\\evil.dll";
    WriteFile(evil, "MZ another library");

    sys::HeldFiles hold;
    ASSERT_EQ(EnsureDownloadEngine(host, &folder, source, &hold).outcome, Outcome::Done) << "as recorded";
    // A held, complete engine folder gives seven handles.
    EXPECT_EQ(hold.Count(), 7u) << "six libraries and the readme";
    struct Attack { const char* what; std::function<bool()> tried; };
    const Attack attacks[] = {
        {"moved over the engine", [&] { return MoveFileExW(evil.c_str(), engine.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; }},
        {"moved over its companion",
         [&] { return MoveFileExW(evil.c_str(), (folder + L"\\dl_peer_id.dll").c_str(), MOVEFILE_REPLACE_EXISTING) != 0; }},
        {"opened for writing",
         [&] {
             HANDLE h = CreateFileW(engine.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
             if (h == INVALID_HANDLE_VALUE) return false;
             CloseHandle(h);
             return true;
         }},
        {"renamed away", [&] { return MoveFileW(engine.c_str(), (engine + L".old").c_str()) != 0; }},
        {"deleted", [&] { return DeleteFileW(engine.c_str()) != 0; }},
    };
    // Each attempt must fail while the files are held. A failed move leaves the library unchanged,
    // which the next line checks.
    for (const Attack& a : attacks) EXPECT_FALSE(a.tried()) << a.what;
    EXPECT_NE(ReadFile(engine), "MZ another library");
    hold.Release();
    // After Release the first move succeeds, so this test's engine folder holds the other library
    // from here on.
    EXPECT_TRUE(attacks[0].tried()) << "let go, the folder is its user's again";
}

TEST_F(EngineAcquisition, APackageThatFailsItsHashIsNeverUnpacked) {
    const std::wstring appData = TestFolder(L"appdata");
    const std::wstring engineFolder = appData + L"\\xlsdk";
    const EngineSource source{appData, PackageUrl()};
    // The expected hash comes from the package file the server hands out. bad changes only the
    // first hex digit, to '1' if it was '0' and otherwise to '0', so it differs from good in
    // exactly one place.
    const std::wstring good = FileSha256Text(BuildPath(L"STANDIN_PACKAGES") + L"\\xlsdk.rar");
    ASSERT_EQ(good.size(), 64u);
    std::wstring bad = good;
    bad[0] = bad[0] == L'0' ? L'1' : L'0';
    struct Case { const char* what; std::wstring hash; bool ok; int hits; };
    const Case cases[] = {
        {"one digit off: deleted and reported, the flow decides about another fetch", bad, false, 1},
        {"matching", good, true, 1},
    };
    // Each case starts from an empty engine folder and cleared stats, so each fetches the package
    // exactly once. On a mismatch the report names the damage, no engine file is present, and the
    // downloaded package is deleted as well.
    for (const Case& c : cases) {
        RemoveTree(engineFolder);
        StatsOf(L"/download/xlsdk.rar", true);
        RecordingHost host;
        host.context.EngineSha256 = c.hash;
        std::wstring folder;
        EXPECT_EQ(ReportText(EnsureDownloadEngine(host, &folder, source)),
                  c.ok ? L"Done" : L"PackageDamaged(Engine,Hash)") << c.what;
        EXPECT_EQ(StatsOf(L"/download/xlsdk.rar").hits, c.hits) << c.what;
        EXPECT_EQ(CheckEngineFiles(appData), c.ok) << c.what;
        EXPECT_FALSE(Exists(appData + L"\\xlsdk.rar")) << c.what;
    }
}

TEST_F(EngineAcquisition, CountsDownWhileTheHostIsDownAndGivesUpOnErrorAnswers) {
    const std::wstring appData = TestFolder(L"appdata");
    RemoveTree(appData + L"\\xlsdk");
    const int port = ClosedPort();
    // A local engine whose package URL points at a port with nothing on it, so ready starts false
    // and this test does not disturb the shared engine.
    DllJobEngine engine(EngineSource{appData, L"http://127.0.0.1:" + std::to_wstring(port) + L"/download/xlsdk.rar"});
    auto host = std::make_shared<RecordingHost>();
    DownloadJob job;
    job.host = host;
    job.url = ServerUrl() + L"/files/never.bin";
    job.fileName = L"never.bin";
    job.saveFolder = TestFolder(L"save\\");

    // Starts as Complete, so the Refused checked below can only come from the job.
    JobOutcome outcome = JobOutcome::Complete;
    std::thread worker([&] { outcome = RunDownloadJob(job, engine); });
    // Two whole rounds of the countdown while nothing listens.
    const std::wstring again = L"status:迅雷库下载失败，3秒后重试";
    // Polls up to 50 times 200 ms, about 10 s, until the first countdown text has appeared twice.
    for (int i = 0; i < 50 && Count(host->Events(), again) < 2; ++i) Sleep(200);
    const std::vector<std::wstring> round = {
        L"status:正在获取软件信息...", again, L"status:迅雷库下载失败，2秒后重试",
        L"status:迅雷库下载失败，1秒后重试", L"status:正在获取软件信息...", again};
    std::vector<std::wstring> events = host->Events();
    // Only the first six events are compared: one full countdown and the start of the next.
    events.resize(std::min(events.size(), round.size()));
    EXPECT_EQ(events, round);

    // Then the host comes up and answers with an error: three in a row end it.
    ErrorHost errors(port);
    ASSERT_TRUE(errors.listening());
    worker.join();
    EXPECT_EQ(outcome, JobOutcome::Refused);
    EXPECT_EQ(errors.answered(), 3);
    EXPECT_EQ(host->Events().back(), L"finished:2601 EngineUnavailable");
    EXPECT_FALSE(Exists(appData + L"\\xlsdk.rar"));
    EXPECT_FALSE(engine.ready);
}

// The packages fetched through HttpPost wait out an outage as the engine
// does, counting down, and give up once nothing answered for the limit.
TEST_F(EngineAcquisition, CountdownEndsAfterTheOutageLimitWithoutAnAnswer) {
    const std::wstring file = TestFolder(L"fetch") + L"\\xlsdk.rar";
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(ClosedPort()) + L"/download/xlsdk.rar";
    RecordingHost host;
    // DWORD subtraction of GetTickCount values stays right even if the counter wraps in between.
    const DWORD started = GetTickCount();
    const StatusLine status = [&host](const std::wstring& text) { host.SetStatus(text); };
    EXPECT_EQ(FetchWithCountdown(status, url, file, CountdownTexts{L"迅雷库下载失败", L"正在获取软件信息..."}, 5000),
              FetchOutcome::Unreachable);
    const DWORD took = GetTickCount() - started;
    EXPECT_GE(took, 5000u);
    // The limit is 5000 ms, so the fetch may end no earlier than that and no later than 9500 ms,
    // which allows one countdown past the limit.
    EXPECT_LT(took, 5000u + 4500u) << "one countdown at most past the limit";
    EXPECT_GE(Count(host.Events(), L"status:迅雷库下载失败，1秒后重试"), 1);
    EXPECT_FALSE(Exists(file));
    EXPECT_NE(Log().find("no answer for"), std::string::npos);
}

using DownloadJobTest = JobTest;

// The job reports how far it is within its own share as the bytes arrive;
// the flow turns that into the bar.
TEST_F(DownloadJobTest, WholeFileOnAWorkerThreadReportsItsShareAsItGrows) {
    // 3 MiB against a 1 MiB/s throttle takes about three seconds, giving several share reports.
    const std::string bytes = Bytes(3 << 20);
    const std::wstring url = Serve(L"player.rar", bytes);
    // About three polls' worth at this rate.
    Control(L"path=/files/player.rar&throttle=1048576");
    ThreadDownloadLauncher launcher(JobsEngine());
    // Cleared first, so the check after StartDownload shows that StartDownload itself set the flag
    // to 1.
    host_->context.DownloadRunning = 0;
    std::wstring local;
    StartDownload(host_, Package::Player, url, &host_->context.DownloadRunning, ProgressMessage::PlayerDownloaded,
                  &local, launcher);
    EXPECT_EQ(host_->context.DownloadRunning, 1);
    EXPECT_EQ(local, Target(L"player.rar"));

    ASSERT_TRUE(host_->WaitFor(L"finished:4724 Done", 60000));
    EXPECT_TRUE(ReadFile(local) == bytes);
    EXPECT_FALSE(Exists(local + L".dltemp"));

    const std::vector<std::wstring> events = host_->Events();
    const auto shares = Shares(events);
    ASSERT_GE(shares.size(), 3u);
    for (const auto& share : shares) EXPECT_EQ(share.second, bytes.size());
    // Pairs sort by done and then by total. With every total equal, this checks that done never
    // went down.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back().first, bytes.size());
    EXPECT_LT(shares[shares.size() / 2].first, bytes.size()) << "the share grew during the job";
    EXPECT_GE(Count(events, L"status:已下载 3.00MB/3.00MB"), 1);
    int speeds = 0;
    for (const std::wstring& e : events) speeds += e.rfind(L"speed:下载速度 ", 0) == 0;
    EXPECT_GE(speeds, 2);
    // The speed label goes before the next stage starts.
    ASSERT_GE(events.size(), 2u);
    // The last event is the finished one, so hidespeed must come right before it.
    EXPECT_EQ(events[events.size() - 2], L"hidespeed");
    EXPECT_EQ(host_->context.DownloadRunning, 0);
    EXPECT_NE(Log().find("new task"), std::string::npos);
}

TEST_F(DownloadJobTest, EndingsAgainstTheServer) {
    struct Case {
        const char* what;
        const wchar_t* name;
        size_t size;              // served bytes; npos: not served
        const wchar_t* fault;     // switches on the file's path, or empty
        JobOutcome outcome;
        int hits;
        long long minRangeStart;  // of the last request, -1: no range
    };
    // Marks a case whose file is never written to the server.
    const size_t none = std::string::npos;
    const Case cases[] = {
        {"served whole", L"whole.apk", 1 << 20, L"", JobOutcome::Complete, 1, -1},
        {"empty file", L"empty.apk", 0, L"", JobOutcome::Complete, 1, -1},
        // Resumed from where it broke off: under 1 MiB is fetched again.
        {"dropped half-way", L"dropped.apk", 4 << 20, L"drop_after=2097152&count=1", JobOutcome::Complete, 2,
         (2 << 20) - (1 << 20)},
        {"stalled half-way", L"stalled.apk", 4 << 20, L"stall=1&stall_after=2097152&count=1", JobOutcome::Complete,
         2, (2 << 20) - (1 << 20)},
        {"not on the server", L"missing.apk", none, L"", JobOutcome::Failed, 1, -1},
        {"server error", L"broken.apk", 1 << 20, L"status=500", JobOutcome::Failed, 1, -1},
    };
    for (const Case& c : cases) {
        // A fresh host per case keeps each case's events separate. Job below is called after this,
        // so it uses the new host.
        host_ = std::make_shared<RecordingHost>();
        host_->context.DownloadRunning = 1;
        const std::string bytes = c.size == none ? std::string() : Bytes(c.size);
        if (c.size != none) Serve(c.name, bytes);
        const std::wstring path = std::wstring(L"/files/") + c.name;
        // Faults are sent only for cases that have one; the stats for the path are cleared after,
        // so hits counts only this job's requests.
        if (*c.fault) Control(L"path=" + path + L"&" + c.fault);
        StatsOf(path, true);

        EXPECT_EQ(RunDownloadJob(Job(c.name), JobsEngine()), c.outcome) << c.what;

        const RequestRecord stats = StatsOf(path);
        EXPECT_EQ(stats.hits, c.hits) << c.what;
        // For the two resumed cases the break comes at 2 MiB, so the last request must start at or
        // after (2 << 20) - (1 << 20) = 1 MiB.
        if (c.minRangeStart >= 0) {
            EXPECT_GE(stats.rangeStart, c.minRangeStart) << c.what;
        }
        const std::vector<std::wstring> events = host_->Events();
        if (c.outcome == JobOutcome::Complete) {
            EXPECT_TRUE(ReadFile(Target(c.name)) == bytes) << c.what;
            EXPECT_TRUE(Exists(Target(c.name))) << c.what;
            EXPECT_EQ(events.back(), L"finished:4724 Done") << c.what;
        } else {
            EXPECT_FALSE(Exists(Target(c.name))) << c.what << ": nothing under the target name";
            EXPECT_EQ(events.back(), L"finished:4724 DownloadFailed") << c.what;
        }
        EXPECT_EQ(host_->context.DownloadRunning, 0) << c.what;
    }
}

TEST_F(DownloadJobTest, AmountIsShownBeforeTheFirstByteArrives) {
    const std::string bytes = Bytes(1 << 20);
    Serve(L"held.apk", bytes);
    // The answer's headers go out, then the body is held back.
    Control(L"path=/files/held.apk&stall=1&stall_after=0&count=1");
    // Starts as Abandoned, so Complete below can only come from the job.
    JobOutcome outcome = JobOutcome::Abandoned;
    const DownloadJob job = Job(L"held.apk");
    std::thread worker([&] { outcome = RunDownloadJob(job, JobsEngine()); });
    const bool shown = host_->WaitFor(L"status:已下载 0B/1.00MB", 15000);
    // Releases the held answer, so the job can finish and the join below returns.
    Control(L"path=/files/held.apk&reset=1");
    worker.join();
    EXPECT_TRUE(shown);
    EXPECT_EQ(outcome, JobOutcome::Complete);
    EXPECT_TRUE(ReadFile(Target(L"held.apk")) == bytes);
}

TEST_F(DownloadJobTest, UnfinishedDownloadOfAnEarlierJobIsContinued) {
    const std::string bytes = Bytes(2 << 20);
    Serve(L"resume.apk", bytes);
    // An earlier job stopped half-way: its task gone, its unfinished file kept.
    Control(L"path=/files/resume.apk&throttle=524288&count=1");
    const DownloadJob first = Job(L"resume.apk");
    uint32_t id = 0;
    ASSERT_TRUE(JobsEngine().StartTask(first, &id));
    TaskSample sample;
    // Polls up to 100 times 50 ms, about five seconds, until at least 512 KiB have arrived, and
    // stops early if Query fails.
    for (int i = 0; i < 100 && JobsEngine().Query(id, sample) && sample.downloaded < (512u << 10); ++i) Sleep(50);
    // Deletes only the task; the unfinished file must remain, as the asserts that follow require.
    JobsEngine().DeleteTask(id);
    ASSERT_GE(sample.downloaded, 512u << 10);
    ASSERT_LT(sample.downloaded, 2u << 20);
    ASSERT_NE(DownloadEngine::IsTempfileExist(Target(L"resume.apk")), 0);

    StatsOf(L"/files/resume.apk", true);
    EXPECT_EQ(RunDownloadJob(Job(L"resume.apk"), JobsEngine()), JobOutcome::Complete);
    EXPECT_TRUE(ReadFile(Target(L"resume.apk")) == bytes);
    // A resumed request starts at or after the 512 KiB that were already on disk.
    EXPECT_GE(StatsOf(L"/files/resume.apk").rangeStart, static_cast<long long>(512u << 10));
    EXPECT_NE(Log().find("continued task"), std::string::npos) << Log();
}

// The real engine's report reaches the window: waiting while the server is
// gone, then on from the last byte.
TEST_F(DownloadJobTest, ServerGoneAWhileShowsWaitingAndContinues) {
    const std::string bytes = Bytes(2 << 20);
    Serve(L"outage.rar", bytes);
    // The connection is dropped after 1 MiB.
    Control(L"path=/files/outage.rar&drop_after=1048576&count=1&outage=3");
    StatsOf(L"/files/outage.rar", true);
    EXPECT_EQ(RunDownloadJob(Job(L"outage.rar"), JobsEngine()), JobOutcome::Complete);
    EXPECT_TRUE(ReadFile(Target(L"outage.rar")) == bytes);
    const std::vector<std::wstring> events = host_->Events();
    const auto waiting = std::find(events.begin(), events.end(), std::wstring(L"status:") + kJobWaitingText);
    ASSERT_NE(waiting, events.end());
    // The full-size status is searched only after the waiting status, so the download must finish
    // after the wait.
    EXPECT_NE(std::find(waiting, events.end(), std::wstring(L"status:已下载 2.00MB/2.00MB")), events.end());
    // Exactly 1048576 shows that the job did not re-fetch any byte it already had.
    EXPECT_EQ(StatsOf(L"/files/outage.rar").rangeStart, 1048576) << "continued from the last byte";
}
