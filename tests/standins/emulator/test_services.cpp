// The emulator's services, created with the setup's own sc command lines and
// driven through the service manager.
#include "TestSupport.h"

#include <cwchar>

using namespace standin_test;

namespace {

// EMU_PKG_DIR comes from the environment; when it is unset or too long, Env gives an empty string
// and the result is just "\\Engine".
std::wstring Program() { return Env(L"EMU_PKG_DIR") + L"\\Engine"; }
// Tests write sections such as [BstHdUpdaterSvc] with StopSeconds or NeverStop here to change how
// a service stops, and delete the file to get the default back.
std::wstring SettingsFile() { return Program() + L"\\HD-Services.ini"; }

// Owns one service handle and closes it when it goes out of scope; copying is deleted so the
// handle is closed once. Callers test it with operator bool after OpenServiceW.
class ScHandle {
public:
    explicit ScHandle(SC_HANDLE h = nullptr) : h_(h) {}
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    ~ScHandle() {
        if (h_) CloseServiceHandle(h_);
    }
    SC_HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    SC_HANDLE h_;
};

// Opened once, on the first call, with full access, and reused by every helper for the rest of the
// run; SetUpTestSuite asserts it is not null before any test runs.
SC_HANDLE Manager() {
    static SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return manager;
}

// Returns false when the service cannot be opened, for example after it was deleted, or when the
// query fails.
bool Status(const wchar_t* name, SERVICE_STATUS_PROCESS& status) {
    ScHandle s(OpenServiceW(Manager(), name, SERVICE_QUERY_STATUS));
    DWORD needed = 0;
    return s && QueryServiceStatusEx(s.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                     &needed);
}

// 0 is not a SERVICE_* state, so callers read it as the service not existing or not being
// queryable.
DWORD State(const wchar_t* name) {
    SERVICE_STATUS_PROCESS status = {};
    return Status(name, status) ? status.dwCurrentState : 0;
}

bool WaitState(const wchar_t* name, DWORD state, DWORD timeoutMs) {
    return WaitFor([&] { return State(name) == state; }, timeoutMs);
}

// SERVICE_STOP access is enough for SERVICE_CONTROL_STOP, the only control the tests send. The
// result is not checked; callers wait for the state instead.
void Control(const wchar_t* name, DWORD control) {
    ScHandle s(OpenServiceW(Manager(), name, SERVICE_STOP));
    SERVICE_STATUS status;
    ControlService(s.get(), control, &status);
}

// Ends a service process that would not stop by itself.
void Kill(const wchar_t* name) {
    SERVICE_STATUS_PROCESS status = {};
    // A stopped service, or a kernel driver, reports process id 0 and has nothing to end.
    if (!Status(name, status) || status.dwProcessId == 0) return;
    HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId);
    if (!p) return;
    TerminateProcess(p, 1);
    WaitForSingleObject(p, 5000);
    CloseHandle(p);
}

// What the setup does with old services: stop, wait for STOPPED, delete.
void Remove(const wchar_t* name) {
    // State 0 means the service is absent, so only an existing service that is not yet stopped is
    // asked to stop. It gets 10 seconds before its process is ended.
    if (State(name) != 0 && State(name) != SERVICE_STOPPED) {
        Control(name, SERVICE_CONTROL_STOP);
        if (!WaitState(name, SERVICE_STOPPED, 10000)) Kill(name);
    }
    {
        ScHandle s(OpenServiceW(Manager(), name, DELETE));
        if (s) DeleteService(s.get());
    }
    // Waits until the name can no longer be opened, so a following sc create does not find it
    // still present.
    WaitFor([&] { return !ScHandle(OpenServiceW(Manager(), name, SERVICE_QUERY_STATUS)); }, 10000);
}

// BstHdAndroidSvc is listed before BstHdDrv, which it depends on, so loops over this list stop and
// remove it first.
const wchar_t* const kServices[] = {L"BstHdLogRotatorSvc", L"BstHdAndroidSvc", L"BstHdUpdaterSvc", L"BstHdDrv"};

// The setup's command lines, word for word, run the way WinExec runs them.
std::vector<std::wstring> SetupCommandLines() {
    const std::wstring p = Program();
    // Under WOW64 (a 32-bit test on a 64-bit system) the services name the amd64 driver file.
    const wchar_t* driver = IsWow64() ? L"HD-Hypervisor-amd64.sys" : L"HD-Hypervisor-x86.sys";
    return {
        L"sc create BstHdLogRotatorSvc binpath= \"" + p +
            L"\\HD-LogRotatorService.exe\" displayname= \"BlueStacks LogRotator Service\"",
        L"sc create BstHdAndroidSvc binpath= \"\"" + p +
            L"\\HD-Service.exe\" BstHdAndroidSvc Android\" displayname= \"BlueStacks Android Service\" depend= BstHdDrv",
        L"sc create BstHdUpdaterSvc binpath= \"" + p +
            L"\\HD-UpdaterService.exe\" displayname= \"BlueStacks Updater Service\"",
        L"sc create BstHdDrv binpath= \"" + p + L"\\" + driver +
            L"\" displayname= \"BlueStacks Hypervisor\" type= kernel",
    };
}

// An ASSERT inside a void helper returns only from this helper; the calling test goes on and fails
// at a later check.
void WriteSettings(const std::string& text) { ASSERT_TRUE(WriteBytes(SettingsFile(), text)); }

// Removes every double quote, so a path compares equal whether or not the stored binpath quotes
// the program.
std::wstring WithoutQuotes(std::wstring s) {
    std::wstring out;
    for (wchar_t c : s)
        if (c != L'"') out += c;
    return out;
}

// The first name of the stored dependency list (Wine's sc does not end the
// list with two NULs, so only the first name is reliable).
std::wstring FirstDependency(const wchar_t* name) {
    wchar_t data[256] = {};
    // Two wide characters at the end of the zero-filled buffer are never written, so the data
    // stays terminated even when the stored list is not. Read as a C string, it stops after the
    // first name.
    DWORD bytes = sizeof data - 2 * sizeof(wchar_t);
    std::wstring key = std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\") + name;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DependOnService", RRF_RT_REG_MULTI_SZ | RRF_NOEXPAND, nullptr,
                     data, &bytes) != ERROR_SUCCESS)
        return L"";
    return data;
}

// The suite creates the four services once from the setup command lines. Each test must end with
// every service stopped and the settings file gone, so the next test starts from the same state.
class Services : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(Manager(), nullptr);
        DeleteFileW(SettingsFile().c_str());
        for (const wchar_t* name : kServices) Remove(name);
        // sc create fails for a name that already exists, which is why the Remove loop runs first;
        // each command must exit with 0.
        for (const std::wstring& cmd : SetupCommandLines()) ASSERT_EQ(RunToEnd(L"", cmd), 0u) << Utf8(cmd);
    }
    static void TearDownTestSuite() {
        DeleteFileW(SettingsFile().c_str());
        for (const wchar_t* name : kServices) Remove(name);
    }
    // The settings file goes first, so a NeverStop or StopSeconds setting no longer holds. Every
    // running service is then asked to stop before any is waited for, so the stops overlap; one
    // not STOPPED after 10 seconds is killed.
    void TearDown() override {
        DeleteFileW(SettingsFile().c_str());
        for (const wchar_t* name : kServices)
            if (State(name) == SERVICE_RUNNING) Control(name, SERVICE_CONTROL_STOP);
        for (const wchar_t* name : kServices)
            if (State(name) != SERVICE_STOPPED && !WaitState(name, SERVICE_STOPPED, 10000)) Kill(name);
    }
};

TEST_F(Services, SetupCommandLinesCreateWhatTheyName) {
    const std::wstring p = Program();
    const wchar_t* driver = IsWow64() ? L"\\HD-Hypervisor-amd64.sys" : L"\\HD-Hypervisor-x86.sys";
    struct Case {
        const wchar_t* name;
        const wchar_t* display;
        DWORD type;
        std::wstring path;  // quotes aside
        const wchar_t* dependency;
    } cases[] = {
        {L"BstHdLogRotatorSvc", L"BlueStacks LogRotator Service", SERVICE_WIN32_OWN_PROCESS,
         p + L"\\HD-LogRotatorService.exe", L""},
        {L"BstHdAndroidSvc", L"BlueStacks Android Service", SERVICE_WIN32_OWN_PROCESS,
         p + L"\\HD-Service.exe BstHdAndroidSvc Android", L"BstHdDrv"},
        {L"BstHdUpdaterSvc", L"BlueStacks Updater Service", SERVICE_WIN32_OWN_PROCESS,
         p + L"\\HD-UpdaterService.exe", L""},
        {L"BstHdDrv", L"BlueStacks Hypervisor", SERVICE_KERNEL_DRIVER, p + driver, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        ScHandle s(OpenServiceW(Manager(), c.name, SERVICE_QUERY_CONFIG));
        ASSERT_TRUE(s);
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0;
        ASSERT_TRUE(QueryServiceConfigW(s.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                        static_cast<DWORD>(buffer.size()), &needed));
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        // The interactive flag is masked out so only the own-process or kernel-driver type is
        // compared.
        EXPECT_EQ(config->dwServiceType & ~SERVICE_INTERACTIVE_PROCESS, c.type);
        EXPECT_EQ(WithoutQuotes(config->lpBinaryPathName), c.path);
        EXPECT_STREQ(config->lpDisplayName, c.display);
        // Wine's QueryServiceConfigW leaves the dependencies out: read what the manager stored.
        EXPECT_EQ(FirstDependency(c.name), c.dependency);
    }
}

// Each service in turn must reach RUNNING with a process id and accept stop. It must log "name,
// tab, running, tab, command line", then stop on request, and its process must end. The driver is
// not started.
TEST_F(Services, EachServiceStartsRunsAndStopsOnRequest) {
    struct Case {
        const wchar_t* name;
        const char* commandLine;  // as the service logs it, quotes aside
    } cases[] = {
        {L"BstHdLogRotatorSvc", "\\HD-LogRotatorService.exe"},
        {L"BstHdAndroidSvc", "\\HD-Service.exe BstHdAndroidSvc Android"},
        {L"BstHdUpdaterSvc", "\\HD-UpdaterService.exe"},
    };
    const std::wstring log = Program() + L"\\BlueStacks\\UserData\\Logs\\services.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        // The log is deleted before each start, so the search finds only what this service wrote.
        DeleteFileW(log.c_str());
        {
            ScHandle s(OpenServiceW(Manager(), c.name, SERVICE_START));
            ASSERT_TRUE(StartServiceW(s.get(), 0, nullptr)) << GetLastError();
        }
        ASSERT_TRUE(WaitState(c.name, SERVICE_RUNNING, 10000)) << "state " << State(c.name);
        SERVICE_STATUS_PROCESS running = {};
        ASSERT_TRUE(Status(c.name, running));
        EXPECT_NE(running.dwProcessId, 0u);
        EXPECT_TRUE(running.dwControlsAccepted & SERVICE_ACCEPT_STOP);
        // Quotes are stripped from the log before the search, so the check holds whether the
        // program path was logged quoted or not.
        std::string line = Utf8(c.name) + "\trunning\t" + Utf8(Program()) + c.commandLine;
        std::string logged = ReadText(log);
        std::string unquoted;
        for (char ch : logged)
            if (ch != '"') unquoted += ch;
        EXPECT_NE(unquoted.find(line), std::string::npos) << logged;

        Control(c.name, SERVICE_CONTROL_STOP);
        ASSERT_TRUE(WaitState(c.name, SERVICE_STOPPED, 5000)) << "state " << State(c.name);
        // The program ends with its service.
        HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, running.dwProcessId);
        if (p) {
            EXPECT_EQ(WaitForSingleObject(p, 5000), WAIT_OBJECT_0);
            CloseHandle(p);
        }
    }
}

// StopSeconds=2 makes the updater take about two seconds to stop. It must report STOP_PENDING
// right away and again one second later, with a non-zero wait hint. STOPPED must come no sooner
// than 1.8 seconds after the request.
TEST_F(Services, SlowStopReportsPendingUntilItStops) {
    WriteSettings("[BstHdUpdaterSvc]\r\nStopSeconds=2\r\n");
    {
        ScHandle s(OpenServiceW(Manager(), L"BstHdUpdaterSvc", SERVICE_START));
        ASSERT_TRUE(StartServiceW(s.get(), 0, nullptr));
    }
    ASSERT_TRUE(WaitState(L"BstHdUpdaterSvc", SERVICE_RUNNING, 10000));
    ULONGLONG asked = GetTickCount64();
    Control(L"BstHdUpdaterSvc", SERVICE_CONTROL_STOP);
    // Checked as soon as Control returns, so the service must already report STOP_PENDING when it
    // answers the stop control.
    EXPECT_EQ(State(L"BstHdUpdaterSvc"), static_cast<DWORD>(SERVICE_STOP_PENDING));
    Sleep(1000);
    SERVICE_STATUS_PROCESS pending = {};
    ASSERT_TRUE(Status(L"BstHdUpdaterSvc", pending));
    EXPECT_EQ(pending.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_GT(pending.dwWaitHint, 0u);
    ASSERT_TRUE(WaitState(L"BstHdUpdaterSvc", SERVICE_STOPPED, 8000));
    EXPECT_GE(GetTickCount64() - asked, 1800u);
}

// NeverStop=1 keeps the service pending. Over three seconds its checkpoint must rise, and after
// the file is deleted it must reach STOPPED within five seconds while still pending.
TEST_F(Services, NeverStoppingServiceStaysPending) {
    WriteSettings("[BstHdLogRotatorSvc]\r\nNeverStop=1\r\n");
    {
        ScHandle s(OpenServiceW(Manager(), L"BstHdLogRotatorSvc", SERVICE_START));
        ASSERT_TRUE(StartServiceW(s.get(), 0, nullptr));
    }
    ASSERT_TRUE(WaitState(L"BstHdLogRotatorSvc", SERVICE_RUNNING, 10000));
    Control(L"BstHdLogRotatorSvc", SERVICE_CONTROL_STOP);
    SERVICE_STATUS_PROCESS first = {}, later = {};
    ASSERT_TRUE(Status(L"BstHdLogRotatorSvc", first));
    Sleep(3000);
    ASSERT_TRUE(Status(L"BstHdLogRotatorSvc", later));
    EXPECT_EQ(later.dwCurrentState, static_cast<DWORD>(SERVICE_STOP_PENDING));
    EXPECT_GT(later.dwCheckPoint, first.dwCheckPoint) << "a pending service shows progress";
    // Without the setting it goes.
    DeleteFileW(SettingsFile().c_str());
    EXPECT_TRUE(WaitState(L"BstHdLogRotatorSvc", SERVICE_STOPPED, 5000)) << "state " << State(L"BstHdLogRotatorSvc");
}

TEST_F(Services, QuitToolAsksTheAndroidServiceToStop) {
    {
        ScHandle s(OpenServiceW(Manager(), L"BstHdAndroidSvc", SERVICE_START));
        ASSERT_TRUE(StartServiceW(s.get(), 0, nullptr));
    }
    ASSERT_TRUE(WaitState(L"BstHdAndroidSvc", SERVICE_RUNNING, 10000));
    // The tool runs from the program folder with its own name as the command line and must exit
    // with 0.
    EXPECT_EQ(RunToEnd(Program() + L"\\HD-Quit.exe", L"HD-Quit.exe", Program()), 0u);
    EXPECT_TRUE(WaitState(L"BstHdAndroidSvc", SERVICE_STOPPED, 5000));
}

}  // namespace
