// The download engine DLL, loaded from its unpacked package the way the setup
// loads it (LoadLibraryW, GetProcAddress by plain name, __stdcall), against
// the local distribution server that run_with_server.sh starts around us.
// DOWNLOAD_ENGINE_STALL_MS is short here, so stalls resume within seconds.
#include <winsock2.h>  // before windows.h

#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>
#include <shlobj.h>

#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------- environment

std::wstring Env(const wchar_t* name) {
    // Returns an empty string both when the variable is missing (GetEnvironmentVariableW gives 0)
    // and when it does not fit, since the call then returns the size it needs, which is at least
    // 2048 here.
    wchar_t value[2048] = {};
    DWORD n = GetEnvironmentVariableW(name, value, 2048);
    return n > 0 && n < 2048 ? value : L"";
}

// A Unix path as Wine sees it: the Unix root is drive Z:.
std::wstring FromUnix(const std::wstring& path) {
    // Prefixes the drive and flips every slash, so "/tmp/run" becomes "Z:\tmp\run".
    std::wstring out = L"Z:" + path;
    std::replace(out.begin(), out.end(), L'/', L'\\');
    return out;
}

// Every helper below rereads the environment on each call rather than caching, so these are cheap
// one-line lookups that tests call freely.
std::wstring ServerUrl() { return Env(L"DISTSERVER_URL"); }
std::wstring ServerRoot() { return FromUnix(Env(L"DISTSERVER_ROOT")); }
// The package as built, and the folder it was unpacked into (xlsdk\).
std::wstring PackageFile() { return FromUnix(Env(L"XLSDK_PACKAGE")); }
// The engine and its companion DLLs live in the xlsdk subfolder of the unpacked tree, not at its
// top.
std::wstring PackageDir() { return FromUnix(Env(L"XLSDK_UNPACKED")) + L"\\xlsdk"; }
// _wtoi gives 0 for a missing or non-numeric variable, so an unset stall limit reads as zero
// milliseconds.
DWORD StallMs() { return static_cast<DWORD>(_wtoi(Env(L"DOWNLOAD_ENGINE_STALL_MS").c_str())); }
DWORD OutageMs() { return static_cast<DWORD>(_wtoi(Env(L"DOWNLOAD_ENGINE_OUTAGE_MS").c_str())); }

// Narrows for the engine's char API and for gtest messages: each character at or above 0x80
// becomes '?', so L"é.bin" turns into "?.bin".
std::string Ansi(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, which
// the tests treat as a mismatch or as missing.
std::string ReadFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so serving a shorter version under the same name leaves no tail of the old one.
void WriteFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Deterministic filler: the same size and seed always give the same bytes, so a test can compare a
// download against a freshly built copy, and separate seeds make the "before" and "after" versions
// of a file.
std::string Bytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes the high byte of each generator step.
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

// A plain GET of the server's control and statistics pages.
std::string HttpGet(const std::wstring& url) {
    std::string body;
    // A direct connection, so no proxy setting of the machine sits between the tests and the local
    // server; any failure returns an empty body.
    HINTERNET session = InternetOpenW(L"engine-tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!session) return body;
    // RELOAD with NO_CACHE_WRITE makes every statistics read reach the server instead of a cached
    // copy, which matters because the same stats URL is read several times per test.
    HINTERNET request = InternetOpenUrlW(session, url.c_str(), nullptr, 0,
                                         INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD, 0);
    if (request) {
        char buffer[4096];
        DWORD got = 0;
        while (InternetReadFile(request, buffer, sizeof(buffer), &got) && got > 0) body.append(buffer, got);
        InternetCloseHandle(request);
    }
    InternetCloseHandle(session);
    return body;
}

void Control(const std::wstring& query) {
    // The control page answers with a JSON object, so the absence of '{' means the server was
    // unreachable or rejected the query; the query is echoed in the failure.
    EXPECT_NE(HttpGet(ServerUrl() + L"/__control?" + query).find('{'), std::string::npos) << Ansi(query);
}

// What the server recorded about a path.
struct Stats {
    // Stays -1 when the page lacks the key, so a failed stats fetch cannot satisfy any expected
    // hit count.
    int hits = -1;
    bool ranged = false;
    uint64_t rangeStart = 0;  // of the last request
    bool ifRange = false;
};

// A substring scan, not a JSON parser: it relies on the server's exact spacing after the colon and
// inside header pairs.
Stats StatsOf(const std::wstring& path) {
    const std::string json = HttpGet(ServerUrl() + L"/__stats?path=" + path);
    Stats stats;
    size_t at = json.find("\"hits\": ");
    // Skips the 8 characters of "hits": plus its trailing space to reach the number.
    if (at != std::string::npos) stats.hits = atoi(json.c_str() + at + 8);
    // The search stops at the first header pair that matches, and 17 is the length of the matched
    // prefix up to the digits.
    at = json.find("[\"Range\", \"bytes=");
    if (at != std::string::npos) {
        stats.ranged = true;
        stats.rangeStart = _strtoui64(json.c_str() + at + 17, nullptr, 10);
    }
    // Only the presence of the header is recorded, never its value.
    stats.ifRange = json.find("[\"If-Range\", \"") != std::string::npos;
    return stats;
}

// ---------------------------------------------------------------- the engine

// The names the setup binds, in its order.
const char* const kExports[] = {
    "parse_url", "is_support_schema", "url_info_to_str", "parse_filename", "is_tempfile_exist",
    "delete_tempfile", "init", "uninit", "start_task", "stop_task", "create_new_task", "create_continued_task",
    "delete_task", "query_task_info", "set_proxy_info", "get_peer_id", "set_hub_proxy", "set_thunder_version",
    "set_product_flag", "set_cur_language", "verify_proxy", "set_speed_limit", "cancel_speed_limit",
    "set_res_use_strategy", "set_thread_num", "set_retry_strategy", "get_failure_detail", "notify_hub_deleted",
    "notify_hub_moved", "set_task_type", "update_datafile", "query_part_cid", "get_task_gcid", "register_client",
    "set_res_query_cid", "set_stat_ref_url", "set_report_strategy", "set_upload_speed_limit", "set_cookie",
    "set_complete_file_name", "set_file_name", "notify_del_uncomp_task", "set_product_identifier",
    "set_listen_port"};

// Values of the state field at offset 0 of the task record; WaitEnd and the tests stop polling on
// either one.
const int kFinished = 11;
const int kFailed = 12;

// The task record, read at the offsets callers use.
struct Info {
    // -1 until a successful Query fills it, so a record never read cannot pass as finished.
    int state = -1;
    int failure = 0, httpStatus = 0;
    // The tests read any positive value here as the engine waiting out an outage.
    int failedInRow = 0;  // non-zero: waiting for the network
    uint64_t total = 0, transferred = 0, downloaded = 0;
};

struct Engine {
    // Every entry point is __stdcall; a mismatched convention would unbalance the stack on each
    // call.
    typedef int(__stdcall* InitFn)(int);
    typedef int(__stdcall* VoidFn)();
    // Strings go in as pointer and length pairs: URL, referrer, task name, folder, file name, then
    // the out parameter for the new task id.
    typedef int(__stdcall* CreateFn)(const char*, int, const char*, int, const char*, int, const char*, int,
                                     const char*, int, uint32_t*);
    typedef int(__stdcall* TaskFn)(uint32_t);
    typedef int(__stdcall* TaskTypeFn)(uint32_t, int);
    typedef int(__stdcall* QueryFn)(uint32_t, void*);
    typedef int(__stdcall* PathFn)(const char*, int);
    typedef int(__stdcall* LimitFn)(uint32_t);

    // Null while the DLL is not loaded; the fixture's SetUp and TearDownTestSuite test it to
    // decide whether the engine is usable.
    HMODULE module = nullptr;
    InitFn init = nullptr;
    VoidFn uninit = nullptr;
    CreateFn createNew = nullptr, createContinued = nullptr;
    TaskFn start = nullptr, stop = nullptr, remove = nullptr;
    TaskTypeFn setTaskType = nullptr;
    QueryFn query = nullptr;
    PathFn tempExists = nullptr, supportsScheme = nullptr;
    LimitFn speedLimit = nullptr;

    // Loads by full path, so Windows resolves the companion DLLs from the same package folder.
    static std::wstring Path() { return PackageDir() + L"\\download_engine.dll"; }

    // Passes through void* because a FARPROC does not convert directly to these function-pointer
    // types; a missing export leaves the pointer null.
    template <typename T>
    void Bind(T* fn, const char* name) {
        *fn = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

    // Binds only the twelve entry points the tests call; the full exported list is checked
    // separately against kExports.
    bool Load() {
        module = LoadLibraryW(Path().c_str());
        if (!module) return false;
        Bind(&init, "init");
        Bind(&uninit, "uninit");
        Bind(&createNew, "create_new_task");
        Bind(&createContinued, "create_continued_task");
        Bind(&start, "start_task");
        Bind(&stop, "stop_task");
        Bind(&remove, "delete_task");
        Bind(&setTaskType, "set_task_type");
        Bind(&query, "query_task_info");
        Bind(&tempExists, "is_tempfile_exist");
        Bind(&supportsScheme, "is_support_schema");
        Bind(&speedLimit, "set_speed_limit");
        // The && chain short-circuits, so init(0) runs only once every pointer is bound, and the
        // load counts as good only if init returns 0.
        return init && uninit && createNew && createContinued && start && stop && remove && setTaskType && query &&
               tempExists && supportsScheme && speedLimit && init(0) == 0;
    }

    // uninit, then FreeLibrary; true when the module really left the process
    // (workers hold it while they run).
    bool Unload() {
        // uninit must come before FreeLibrary, while the code it calls is still mapped.
        uninit();
        FreeLibrary(module);
        module = nullptr;
        // Up to 100 polls of 50 ms, about five seconds, for running workers to drop their hold on
        // the module.
        for (int i = 0; i < 100; ++i) {
            if (!GetModuleHandleW(L"download_engine.dll")) return true;
            Sleep(50);
        }
        return false;
    }

    // The setup's call: URL, empty referrer, "task-1", folder with a trailing
    // backslash, file name. Continued tasks get NULL for the task name.
    int Create(bool continued, const std::string& url, const std::string& folder, const std::string& name,
               uint32_t* id) {
        // Both creation calls share one signature; only the task name differs: "task-1" with its
        // length 6 for new tasks, null with length 0 for continued ones.
        CreateFn fn = continued ? createContinued : createNew;
        const char* taskName = continued ? nullptr : "task-1";
        return fn(url.c_str(), static_cast<int>(url.size()), "", 0, taskName, continued ? 0 : 6, folder.c_str(),
                  static_cast<int>(folder.size()), name.c_str(), static_cast<int>(name.size()), id);
    }

    // Returns false when the engine rejects the id; on success it copies only the fields the tests
    // check.
    bool Query(uint32_t id, Info* info) {
        // 1096 bytes for the record plus 16 guard bytes behind it.
        unsigned char record[1096 + 16];
        std::memset(record, 0xEE, sizeof(record));  // a guard past the record's end
        // The guard fill must come first: zeroing the record afterwards leaves just the trailing
        // 16 bytes at 0xEE for the check below.
        std::memset(record, 0, 1096);
        if (query(id, record) != 0) return false;
        for (size_t i = 1096; i < sizeof(record); ++i)
            if (record[i] != 0xEE) ADD_FAILURE() << "the engine wrote past the 1096-byte record";
        // memcpy rather than a cast, since the 64-bit fields start at offset 28, which is not
        // 8-byte aligned.
        std::memcpy(&info->state, record, 4);
        std::memcpy(&info->failure, record + 4, 4);
        std::memcpy(&info->httpStatus, record + 8, 4);
        // Offsets 12 to 19 and 24 to 27 of the record are never read.
        std::memcpy(&info->failedInRow, record + 20, 4);
        std::memcpy(&info->total, record + 28, 8);
        std::memcpy(&info->transferred, record + 36, 8);
        std::memcpy(&info->downloaded, record + 44, 8);
        return true;
    }

    // Polls until the task finished or failed.
    Info WaitEnd(uint32_t id, DWORD timeoutMs = 30000) {
        Info info;
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        // Also stops as soon as Query fails, leaving the previous values in info.
        while (Query(id, &info) && info.state != kFinished && info.state != kFailed && GetTickCount64() < end)
            Sleep(20);
        return info;
    }

    // Polls until the task holds at least `bytes`.
    Info WaitHeld(uint32_t id, uint64_t bytes, DWORD timeoutMs = 30000) {
        Info info;
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        // Also gives up on a failed task, so a test waiting for bytes that will never come ends
        // without sitting out the full timeout.
        while (Query(id, &info) && info.downloaded < bytes && info.state != kFailed && GetTickCount64() < end)
            Sleep(10);
        return info;
    }
};

// A fresh save folder per test and the engine loaded for the whole run.
class EngineTest : public ::testing::Test {
protected:
    // One load for the whole suite; a failure prints the path that was tried.
    static void SetUpTestSuite() { ASSERT_TRUE(engine_.Load()) << Ansi(Engine::Path()); }
    static void TearDownTestSuite() {
        // Skips Unload when the module never loaded, or when a test already unloaded it and failed
        // to load it back.
        if (engine_.module) engine_.Unload();
    }

    void SetUp() override {
        ASSERT_FALSE(ServerUrl().empty()) << "run through tests/net/run_with_server.sh";
        ASSERT_TRUE(engine_.module) << "the engine did not load";
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test names give each test its own folder under the temp path; a '/' from a parameterized
        // name would otherwise nest folders.
        std::string name = std::string("engine_") + info->test_suite_name() + "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // Ends in a backslash, the form Create passes to the engine as the folder.
        folder_ = std::wstring(temp) + std::wstring(name.begin(), name.end()) + L"\\";
        // Creates any missing parents; a folder left from an earlier run is simply reused, which
        // is why some tests delete their target before starting.
        SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
        Control(L"reset=1");
        // Set again before every test because SpeedLimitHoldsTheRate lowers it and then clears it
        // with 0.
        engine_.speedLimit(4194303);  // what the setup passes
    }
    void TearDown() override {
        // Removes every task a test started and did not Forget, including those of a test that
        // stopped at a failed assertion.
        for (uint32_t id : tasks_) engine_.remove(id);
        Control(L"reset=1");  // releases stalled answers
    }

    // Puts a file on the server; gives its path there.
    std::wstring Serve(const std::wstring& name, const std::string& bytes) {
        // Writes straight into the server's document root, so the file is served as soon as this
        // returns.
        WriteFile(ServerRoot() + L"\\" + name, bytes);
        return L"/files/" + name;
    }
    std::string Url(const std::wstring& path) const { return Ansi(ServerUrl() + path); }
    std::wstring Target(const std::wstring& name) const { return folder_ + name; }

    // Create, set the task type to 0, then start, the order the calls are made in here; the id is
    // recorded so TearDown deletes the task even if the test aborts.
    uint32_t Start(const std::string& url, const std::wstring& name, bool continued = false) {
        uint32_t id = 0;
        EXPECT_EQ(engine_.Create(continued, url, Ansi(folder_), Ansi(name), &id), 0);
        EXPECT_EQ(engine_.setTaskType(id, 0), 0);
        EXPECT_EQ(engine_.start(id), 0);
        tasks_.push_back(id);
        return id;
    }
    // Deletes the task now and drops it from the list, so TearDown does not delete it a second
    // time.
    void Forget(uint32_t id) {
        engine_.remove(id);
        tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), id), tasks_.end());
    }
    // Passes the full path the download will end up at; the tests read 0 as no temporary data kept
    // and non-zero as data kept.
    int TempExists(const std::wstring& name) {
        const std::string path = Ansi(Target(name));
        return engine_.tempExists(path.c_str(), static_cast<int>(path.size()));
    }

    // Static so that a single loaded engine serves every test; tests that unload it must load it
    // back before they end.
    static Engine engine_;
    std::wstring folder_;
    std::vector<uint32_t> tasks_;
};

// The static member's single definition.
Engine EngineTest::engine_;

// ---------------------------------------------------------------- tests

TEST_F(EngineTest, ExportsExactlyTheBoundNamesUndecorated) {
    // Every name the setup binds must resolve under its plain, undecorated spelling.
    for (const char* name : kExports) EXPECT_NE(GetProcAddress(engine_.module, name), nullptr) << name;

    // Nothing else in the export table, decorated aliases included.
    const auto* base = reinterpret_cast<const unsigned char*>(engine_.module);
    // Walks the PE headers of the module's in-memory image from its base address: the DOS header,
    // then the NT headers at e_lfanew.
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    // The headers are read with the 32-bit layout, so the machine type is asserted first; a 64-bit
    // image would place the data directories at other offsets.
    ASSERT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    // AddressOfNames is an array of RVAs, each added to the base to reach a name string.
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::set<std::string> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        found.insert(reinterpret_cast<const char*>(base + names[i]));
    // Set equality fails on any extra name, such as a decorated _name@N alias, as well as on a
    // missing one.
    EXPECT_EQ(found, std::set<std::string>(std::begin(kExports), std::end(kExports)));
}

TEST_F(EngineTest, PackageCompanionsAreLoadableModules) {
    // Each companion must load on its own from the package folder, with its own dependencies
    // resolved; each is freed right after the check.
    for (const wchar_t* name : {L"atl71.dll", L"dl_peer_id.dll", L"msvcp71.dll", L"msvcr71.dll", L"zlib1.dll"}) {
        HMODULE module = LoadLibraryW((PackageDir() + L"\\" + name).c_str());
        EXPECT_NE(module, nullptr) << Ansi(name) << " error " << GetLastError();
        if (module) FreeLibrary(module);
    }
    // The package must also ship a readme with some content.
    EXPECT_FALSE(ReadFile(PackageDir() + L"\\readme.txt").empty());
}

TEST_F(EngineTest, RefusesWhatItCannotDownload) {
    const std::string folder = Ansi(folder_);
    struct Case {
        const char* what;
        std::string url, folder, name;
    };
    // Each case differs from a valid call in one argument only.
    const Case cases[] = {
        {"ftp URL", "ftp://127.0.0.1/a.bin", folder, "a.bin"},
        {"no URL", "", folder, "a.bin"},
        {"no folder", Url(L"/files/a.bin"), "", "a.bin"},
        {"no file name", Url(L"/files/a.bin"), folder, ""},
    };
    for (const Case& c : cases) {
        uint32_t id = 0;
        EXPECT_NE(engine_.Create(false, c.url, c.folder, c.name, &id), 0) << c.what;
    }
    Info info;
    // 0xFFFFFFF0 is an id no task in this run was given, so both the query and the start must be
    // refused.
    EXPECT_FALSE(engine_.Query(0xFFFFFFF0u, &info));
    EXPECT_NE(engine_.start(0xFFFFFFF0u), 0);
    // The lengths 11 and 9 are the exact lengths of the two URLs.
    EXPECT_NE(engine_.supportsScheme("https://h/x", 11), 0);
    EXPECT_EQ(engine_.supportsScheme("ftp://h/x", 9), 0);
}

// Whole downloads, compared byte for byte: the catalog's files and the
// packages the server serves under both of its package paths.
TEST_F(EngineTest, DownloadsWholeFiles) {
    const std::string package = ReadFile(PackageFile());
    ASSERT_FALSE(package.empty());
    struct Case {
        const wchar_t* name;
        std::wstring path;
        std::string bytes;
    };
    // Covers an empty file, a single byte, 5 MiB (5242880 bytes) of generated data and the package
    // under two server paths.
    const Case cases[] = {
        {L"empty.bin", Serve(L"empty.bin", ""), ""},
        {L"one.bin", Serve(L"one.bin", "x"), "x"},
        {L"data.bin", Serve(L"data.bin", Bytes(5 << 20, 1)), Bytes(5 << 20, 1)},
        {L"xlsdk.rar", L"/download/xlsdk.rar", package},
        {L"xlsdk-soft.rar", L"/soft/xlsdk.rar", package},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Ansi(c.path));
        const uint32_t id = Start(Url(c.path), c.name);
        const Info info = engine_.WaitEnd(id);
        // The total, held and transferred counts must all equal the file size; for the empty file
        // all three are 0.
        ASSERT_EQ(info.state, kFinished);
        EXPECT_EQ(info.total, c.bytes.size());
        EXPECT_EQ(info.downloaded, c.bytes.size());
        EXPECT_EQ(info.transferred, c.bytes.size());
        ASSERT_TRUE(Exists(Target(c.name)));
        EXPECT_TRUE(ReadFile(Target(c.name)) == c.bytes);
        // A finished task must leave neither of its side files behind.
        EXPECT_FALSE(Exists(Target(c.name) + L".dltemp"));
        EXPECT_FALSE(Exists(Target(c.name) + L".dlinfo"));
        EXPECT_EQ(TempExists(c.name), 0);
    }
}

TEST_F(EngineTest, ErrorStatusFailsAtOnceAndLeavesNoFile) {
    Serve(L"refused.bin", Bytes(100000, 2));
    struct Case {
        const wchar_t* path;
        const wchar_t* fault;  // empty: none
    };
    // An empty fault string means the path is requested without any injected error.
    const Case cases[] = {
        {L"/files/missing.bin", L""},
        {L"/files/refused.bin", L"path=/files/refused.bin&status=500"},
        {L"/download/missing.rar", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Ansi(c.path));
        // The first character of an empty fault is its terminating zero, so only faulted cases
        // call the server.
        if (*c.fault) Control(c.fault);
        const std::wstring name = L"target.bin";
        const uint32_t id = Start(Url(c.path), name);
        const Info info = engine_.WaitEnd(id);
        EXPECT_EQ(info.state, kFailed);
        // Exactly one request: the failure must come from the first answer, not from retries.
        EXPECT_EQ(StatsOf(c.path).hits, 1) << "an error status is not retried";
        EXPECT_FALSE(Exists(Target(name)));
        EXPECT_EQ(TempExists(name), 0);
        // Forgotten before the next case so the same target name starts from a fresh task.
        Forget(id);
    }
}

// A server that accepts the connection and never answers: no size yet, then
// a new connection once the stall limit passed.
TEST_F(EngineTest, TotalIsZeroUntilTheAnswerAndSilenceIsRetried) {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    // A raw listening socket stands in for the server, so the engine's request is accepted and
    // never answered.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the address lets bind choose a free port; getsockname then reads it back into the
    // URL.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int size = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/silent.bin";

    auto accept_within = [&](DWORD ms) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listener, &set);
        // Splits milliseconds into seconds and microseconds: 10000 becomes {10, 0} and 5300
        // becomes {5, 300000}.
        timeval wait = {static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
        // Winsock ignores select's first argument; the socket is accepted only when select reports
        // it ready before the timeout.
        return select(0, &set, nullptr, nullptr, &wait) == 1 ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    };
    const uint32_t id = Start(url, L"silent.bin");
    SOCKET first = accept_within(10000);
    ASSERT_NE(first, INVALID_SOCKET);
    // Gives the engine time to send its request before the record is checked for a size it cannot
    // know yet.
    Sleep(300);
    Info info;
    ASSERT_TRUE(engine_.Query(id, &info));
    EXPECT_NE(info.state, kFinished);
    EXPECT_NE(info.state, kFailed);
    EXPECT_EQ(info.total, 0u);
    EXPECT_EQ(info.downloaded, 0u);

    // The stall limit plus five seconds of slack for the engine to notice the silence and
    // reconnect.
    SOCKET second = accept_within(StallMs() + 5000);
    EXPECT_NE(second, INVALID_SOCKET) << "no new connection after the stall limit";
    Forget(id);
    if (second != INVALID_SOCKET) closesocket(second);
    closesocket(first);
    closesocket(listener);
    WSACleanup();
}

// Connections that end early are resumed where they stopped.
TEST_F(EngineTest, BrokenConnectionResumesWhereItStopped) {
    // kCut is 3 MiB, 3145728 bytes, the same figure each fault string below uses.
    const size_t kSize = 8 << 20, kCut = 3 << 20;
    const std::string bytes = Bytes(kSize, 3);
    struct Case {
        const wchar_t* fault;
        bool lossless;  // every byte sent arrives: the rest is asked for from (nearly) the cut
    };
    const Case cases[] = {
        {L"drop_after=3145728", true},             // closed
        {L"stall=1&stall_after=3145728", true},    // silent past the stall limit
        {L"abort_after=3145728", false},           // reset: what the socket held is lost with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Ansi(c.fault));
        const std::wstring path = Serve(L"broken.bin", bytes);
        // Fetching stats with clear=1 empties the server's record for the path, so the hit count
        // below covers this case only.
        StatsOf(path + L"&clear=1");
        // count=1 keeps the fault to the first answer, leaving the resume clean.
        Control(L"reset=1&path=" + path + L"&count=1&" + c.fault);
        const std::wstring name = L"broken.bin";
        const uint32_t id = Start(Url(path), name);
        const Info info = engine_.WaitEnd(id);
        ASSERT_EQ(info.state, kFinished);
        EXPECT_TRUE(ReadFile(Target(name)) == bytes);

        // Equal transferred and total counts mean no received byte was fetched a second time.
        EXPECT_EQ(info.transferred, info.total) << "nothing received is fetched again";
        const Stats stats = StatsOf(path);
        EXPECT_EQ(stats.hits, 2);
        if (c.lossless) {
            ASSERT_TRUE(stats.ranged) << "the second request asks for the rest only";
            EXPECT_TRUE(stats.ifRange);
            // A lossless cut resumes at most 1 MiB below 3145728; a start past the cut would skip
            // bytes.
            EXPECT_LE(stats.rangeStart, kCut);
            EXPECT_LT(kCut - stats.rangeStart, 1u << 20) << "bytes sent again";
        } else if (stats.ranged) {
            EXPECT_LE(stats.rangeStart, kCut);
        }
        Forget(id);
        Control(L"reset=1");
    }
}

// Attempts that bring data never count against the outage limit; the server
// gone for less than the limit is waited out and the download continues from
// its last byte; gone for longer, the task fails once the limit passed,
// keeping its bytes for a later continuation.
TEST_F(EngineTest, OutagesAreWaitedOutUpToTheLimit) {
    const DWORD limit = OutageMs();
    // Over 8 s: longer than the quick retries of a broken connection last.
    ASSERT_GE(limit, 9000u) << "DOWNLOAD_ENGINE_OUTAGE_MS";
    const size_t kSize = 2 << 20, kCut = 1 << 20;
    struct Case {
        const char* what;
        std::wstring fault;
        bool finishes;
        int hits;  // -1: not checked
    };
    // With 2 MiB cut every 300000 bytes, 2097152 / 300000 is about 7, so seven requests fetch the
    // file, each bringing data.
    const Case cases[] = {
        {"choppy, every answer brings data", L"drop_after=300000", true, 7},
        {"gone a while (longer than five quick retries)",
         L"drop_after=1048576&count=1&outage=" + std::to_wstring((limit - 1000) / 1000), true, 2},
        {"gone past the limit", L"drop_after=1048576&count=1&outage=" + std::to_wstring(limit * 2 / 1000), false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Bytes(kSize, 4);
        const std::wstring path = Serve(L"outage.bin", bytes);
        StatsOf(path + L"&clear=1");
        Control(L"reset=1&path=" + path + L"&" + c.fault);
        const std::wstring name = L"outage.bin";
        // Clears a finished file from an earlier case or run, so the existence check after a
        // failure means something.
        DeleteFileW(Target(name).c_str());
        const ULONGLONG started = GetTickCount64();
        const uint32_t id = Start(Url(path), name);
        // Waiting shows while the server is gone, and goes with the first byte.
        bool waited = false;
        Info info;
        // Three times the limit leaves room even for the case that has to run past the limit.
        const ULONGLONG end = started + limit * 3;
        while (engine_.Query(id, &info) && info.state != kFinished && info.state != kFailed &&
               GetTickCount64() < end) {
            // Counts as waiting only while the engine reports failures in a row and holds exactly
            // the 1 MiB sent before the outage.
            waited = waited || (info.failedInRow > 0 && info.downloaded == kCut);
            Sleep(50);
        }
        const ULONGLONG took = GetTickCount64() - started;
        if (c.hits >= 0) EXPECT_EQ(StatsOf(path).hits, c.hits);
        if (c.finishes) {
            ASSERT_EQ(info.state, kFinished) << "failure " << info.failure << ", status " << info.httpStatus;
            EXPECT_TRUE(ReadFile(Target(name)) == bytes);
            EXPECT_EQ(info.transferred, kSize) << "nothing fetched twice";
            EXPECT_EQ(info.failedInRow, 0);
            if (c.fault.find(L"outage") != std::wstring::npos) EXPECT_TRUE(waited);
        } else {
            ASSERT_EQ(info.state, kFailed);
            // The failure must come after the limit, yet less than six seconds past it.
            EXPECT_GE(took, limit);
            EXPECT_LT(took, limit + 6000) << "tried on well past the limit";
            EXPECT_TRUE(waited);
            EXPECT_FALSE(Exists(Target(name)));
            // A failed task keeps its partial data so a continued task can pick it up.
            EXPECT_NE(TempExists(name), 0) << "the bytes held stay for a later run";
        }
        Forget(id);
        Control(L"reset=1");
    }
}

// A server that contradicts itself ends the task after one start from zero:
// a length it never delivers with 416 on the resume, a whole answer to every
// resume of a body that always breaks off.
TEST_F(EngineTest, ServerThatLiesAboutTheLengthEndsTheTask) {
    const std::string bytes = Bytes(300000, 8);
    struct Case {
        const char* what;
        const wchar_t* fault;
    };
    // Each case breaks the same 300000-byte file in a different way; every one must end in
    // failure.
    const Case cases[] = {
        {"announces more than it sends, 416 on resume", L"announce_extra=100000"},
        {"breaks off, 416 on resume", L"drop_after=100000&refuse_ranges=1"},
        {"announces more than it sends, never a range", L"announce_extra=100000&as_status=200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = Serve(L"liar.bin", bytes);
        StatsOf(path + L"&clear=1");
        Control(L"reset=1&path=" + path + L"&" + c.fault);
        const uint32_t id = Start(Url(path), L"liar.bin");
        const Info info = engine_.WaitEnd(id, 20000);
        EXPECT_EQ(info.state, kFailed);
        // Allows a start from zero plus a few resumes, no more than four requests in all.
        EXPECT_LE(StatsOf(path).hits, 4) << "one start from zero, then the end";
        EXPECT_FALSE(Exists(Target(L"liar.bin")));
        Forget(id);
        Control(L"reset=1");
    }
}

// The server's file changed while the download was interrupted, and the
// resumed answer says so only by its validator: the file starts over rather
// than splicing two versions.
TEST_F(EngineTest, PartialAnswerOfAnotherVersionStartsTheFileOver) {
    // 256 KiB (262144 bytes) is held before the stall, and WaitHeld must see exactly that many.
    const size_t kSize = 1 << 20, kHeld = 256 << 10;
    const std::wstring name = L"version.bin";
    const std::string before = Bytes(kSize, 9), after = Bytes(kSize, 10);
    const std::wstring path = Serve(name, before);
    Control(L"path=" + path + L"&stall=1&stall_after=" + std::to_wstring(kHeld) + L"&count=1");
    const uint32_t id = Start(Url(path), name);
    ASSERT_EQ(engine_.WaitHeld(id, kHeld).downloaded, kHeld);
    // The new version is written while the answer is still stalled, so the resume sees the changed
    // file.
    Serve(name, after);
    // Released from the stall; the resume gets a 206 under another ETag.
    Control(L"reset=1&path=" + path + L"&other_etag=1");
    const Info info = engine_.WaitEnd(id);
    ASSERT_EQ(info.state, kFinished);
    EXPECT_TRUE(ReadFile(Target(name)) == after) << "two versions spliced";
}

// An answer whose body runs past its announced length leaves bytes on the
// connection; the next download from that server must not read them.
TEST_F(EngineTest, NoConnectionIsReusedAfterABodyOfAnotherLength) {
    const std::string first = Bytes(400000, 11), second = Bytes(300000, 12);
    const std::wstring firstPath = Serve(L"first.bin", first), secondPath = Serve(L"second.bin", second);
    // The first answer announces less than its 400000-byte body; its WaitEnd result is not
    // checked, only what the second download receives.
    Control(L"path=" + firstPath + L"&announce_less=100000");
    const uint32_t a = Start(Url(firstPath), L"first.bin");
    engine_.WaitEnd(a);
    const uint32_t b = Start(Url(secondPath), L"second.bin");
    const Info info = engine_.WaitEnd(b);
    ASSERT_EQ(info.state, kFinished);
    EXPECT_TRUE(ReadFile(Target(L"second.bin")) == second);
    // Exactly 300000 transferred bytes and a single request show no leftover bytes were read as
    // part of this answer.
    EXPECT_EQ(info.transferred, second.size()) << "the next download read the first one's tail";
    EXPECT_EQ(StatsOf(secondPath).hits, 1);
}

// A task continued after the engine was unloaded and loaded again resumes
// with a range, unless the server's file changed meanwhile.
TEST_F(EngineTest, ContinuedTaskResumesOnlyTheSameFile) {
    // 6 MiB file, cut after 2 MiB (2097152 bytes, the stall_after value).
    const size_t kSize = 6 << 20, kHeld = 2 << 20;
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "file changed" : "file unchanged");
        const std::wstring name = L"continued.bin";
        const std::string before = Bytes(kSize, 5), after = changed ? Bytes(kSize, 6) : before;
        const std::wstring path = Serve(name, before);
        DeleteFileW(Target(name).c_str());
        Control(L"path=" + path + L"&stall=1&stall_after=2097152&count=1");

        const uint32_t first = Start(Url(path), name);
        Info info = engine_.WaitHeld(first, kHeld);
        ASSERT_EQ(info.downloaded, kHeld);
        Forget(first);
        Control(L"reset=1");
        // The engine must really leave the process so the reload starts with no state in memory
        // and only the files on disk.
        ASSERT_TRUE(engine_.Unload()) << "the engine stayed loaded";
        EXPECT_TRUE(Exists(Target(name) + L".dltemp"));
        EXPECT_FALSE(Exists(Target(name)));

        if (changed) {
            // Twenty milliseconds guarantee a later modification time than the first copy,
            // whatever the file clock's step.
            Sleep(20);  // a later modification time, whatever the clock's step
            Serve(name, after);
        }
        ASSERT_TRUE(engine_.Load());
        EXPECT_NE(TempExists(name), 0);
        StatsOf(path + L"&clear=1");
        const uint32_t second = Start(Url(path), name, true);
        info = engine_.WaitEnd(second);
        ASSERT_EQ(info.state, kFinished);
        EXPECT_TRUE(ReadFile(Target(name)) == after);
        EXPECT_EQ(info.total, kSize);
        // Unchanged: 6 MiB - 2 MiB = 4194304 bytes fetched; changed: all 6291456 again.
        EXPECT_EQ(info.transferred, changed ? kSize : kSize - kHeld);

        const Stats stats = StatsOf(path);
        // One request in both variants, ranged from 2 MiB with If-Range, so when the file changed
        // the full content must come from that single answer.
        EXPECT_EQ(stats.hits, 1);
        EXPECT_TRUE(stats.ranged);
        EXPECT_EQ(stats.rangeStart, kHeld);
        EXPECT_TRUE(stats.ifRange);
        EXPECT_EQ(TempExists(name), 0);
        Forget(second);
    }
}

TEST_F(EngineTest, SpeedLimitHoldsTheRate) {
    const uint32_t kLimitKb = 512;
    // 2 MiB at 512 KiB/s takes four seconds.
    const size_t kSize = 2 << 20;  // four seconds' worth
    const std::string bytes = Bytes(kSize, 7);
    const std::wstring path = Serve(L"limited.bin", bytes);
    engine_.speedLimit(kLimitKb);

    const ULONGLONG started = GetTickCount64();
    const uint32_t id = Start(Url(path), L"limited.bin");
    // Callers poll from their own threads: figures only ever grow.
    std::atomic<bool> done(false);
    std::atomic<int> backwards(0);
    std::vector<std::thread> pollers;
    for (int i = 0; i < 3; ++i)
        pollers.emplace_back([&] {
            Info last, now;
            last.downloaded = last.transferred = 0;
            while (!done && engine_.Query(id, &now)) {
                // A figure that shrinks, or held bytes exceeding transferred bytes, counts as a
                // violation.
                if (now.downloaded < last.downloaded || now.transferred < last.transferred ||
                    now.downloaded > now.transferred)
                    backwards++;
                last = now;
                Sleep(1);
            }
        });
    // Halfway the rate is already held.
    Info info = engine_.WaitHeld(id, kSize / 2);
    const double halfSeconds = (GetTickCount64() - started) / 1000.0;
    info = engine_.WaitEnd(id, 60000);
    const double seconds = (GetTickCount64() - started) / 1000.0;
    // Stops the pollers before joining; until then they spin on Query.
    done = true;
    for (auto& t : pollers) t.join();
    // Clears the limit; the next test's SetUp sets the usual value again.
    engine_.speedLimit(0);

    ASSERT_EQ(info.state, kFinished);
    EXPECT_TRUE(ReadFile(Target(L"limited.bin")) == bytes);
    EXPECT_EQ(backwards, 0);
    const double limit = kLimitKb * 1024.0;
    // The halfway rate may exceed 512 KiB/s by 15 %, the whole run by 10 %.
    EXPECT_LE(kSize / 2 / halfSeconds, limit * 1.15);
    EXPECT_LE(kSize / seconds, limit * 1.1);
    // At least half the limit: the whole download takes no more than 8 s for its 2 MiB.
    EXPECT_GE(kSize / seconds, limit * 0.5) << "far below the limit";
}

}  // namespace
