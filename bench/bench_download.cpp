// Times one download through the engine DLL, the way the setup drives it:
//   bench_download ENGINE_DLL URL SAVE_FOLDER FILE_NAME
// Prints "ok <ms> <total bytes> <transferred bytes>" or "failed <ms> <state>"
// on standard output.
#include <windows.h>

#include <stdint.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Signatures of the engine's exports; each narrow string passed to create_new_task is followed by
// its length in the next int.
typedef int(__stdcall* InitFn)(int);
typedef int(__stdcall* UninitFn)();
typedef int(__stdcall* CreateFn)(const char*, int, const char*, int, const char*, int, const char*, int, const char*,
                                 int, uint32_t*);
typedef int(__stdcall* TaskFn)(uint32_t);
typedef int(__stdcall* QueryFn)(uint32_t, void*);
typedef int(__stdcall* LimitFn)(uint32_t);

std::string Ansi(const wchar_t* text) {
    char buffer[4096] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof(buffer), nullptr, nullptr);
    return buffer;
}

// Casting through void* avoids a direct cast from FARPROC to another function pointer type; an
// absent export yields null, which wmain checks.
template <typename T>
T Bind(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// memcpy reads the value at any offset without an aligned access into the byte buffer.
uint64_t U64At(const unsigned char* info, int offset) {
    uint64_t value;
    std::memcpy(&value, info + offset, sizeof(value));
    return value;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_download ENGINE_DLL URL SAVE_FOLDER FILE_NAME\n");
        return 2;
    }
    HMODULE engine = LoadLibraryW(argv[1]);
    if (!engine) {
        std::fprintf(stderr, "bench_download: cannot load the engine (%lu)\n", GetLastError());
        return 2;
    }
    auto init = Bind<InitFn>(engine, "init");
    auto uninit = Bind<UninitFn>(engine, "uninit");
    auto create = Bind<CreateFn>(engine, "create_new_task");
    auto start = Bind<TaskFn>(engine, "start_task");
    auto remove = Bind<TaskFn>(engine, "delete_task");
    auto query = Bind<QueryFn>(engine, "query_task_info");
    auto limit = Bind<LimitFn>(engine, "set_speed_limit");
    // All seven exports must resolve and init(0) must return 0 before anything else is called;
    // exit code 2 marks such a failure, apart from a failed download, which returns 1.
    if (!init || !uninit || !create || !start || !remove || !query || !limit || init(0) != 0) {
        std::fprintf(stderr, "bench_download: the engine lacks an entry point or did not start\n");
        return 2;
    }
    const std::string url = Ansi(argv[2]), folder = Ansi(argv[3]), name = Ansi(argv[4]);
    limit(4194303);  // what the setup passes
    uint32_t id = 0;
    // The empty string and "task-1" go with their lengths, 0 and 6; id is filled by the call and
    // used for every later task call.
    if (create(url.c_str(), static_cast<int>(url.size()), "", 0, "task-1", 6, folder.c_str(),
               static_cast<int>(folder.size()), name.c_str(), static_cast<int>(name.size()), &id) != 0) {
        std::fprintf(stderr, "bench_download: create_new_task refused the arguments\n");
        return 2;
    }
    LARGE_INTEGER freq, begin, end;
    QueryPerformanceFrequency(&freq);
    // Timing starts just before start_task, so loading the engine and creating the task are not
    // counted.
    QueryPerformanceCounter(&begin);
    start(id);
    unsigned char info[1096];
    int state = 0;
    for (;;) {
        // Cleared before each query so that bytes the query leaves unwritten are not stale; the
        // state is read from the record's first four bytes.
        std::memset(info, 0, sizeof(info));
        // A failed query ends polling with the last state read, which then prints as failed unless
        // it was 11.
        if (query(id, info) != 0) break;
        std::memcpy(&state, info, sizeof(state));
        // Only 11 counts as success below; Sleep(1) keeps the loop from spinning between queries.
        if (state == 11 || state == 12) break;
        Sleep(1);
    }
    QueryPerformanceCounter(&end);
    const double ms = 1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) / static_cast<double>(freq.QuadPart);
    if (state == 11)
        std::printf("ok %.0f %llu %llu\n", ms, static_cast<unsigned long long>(U64At(info, 28)),
                    static_cast<unsigned long long>(U64At(info, 36)));
    else
        std::printf("failed %.0f %d\n", ms, state);
    // The task is deleted and the engine shut down before the DLL is unloaded.
    remove(id);
    uninit();
    FreeLibrary(engine);
    return state == 11 ? 0 : 1;
}
