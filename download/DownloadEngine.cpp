/*
 * Binds the download engine library's 44 exports by name into one table and wraps the few the
 * setup uses. Each wrapper takes a typed pointer from that table by an index fixed at compile
 * time, turns wide text into bytes of the thread's ANSI code page with a byte length, and answers
 * -1 while the entry is null. Load builds its table locally and copies it over only when every
 * name resolved, so the shared table is either all null or complete. Init, the task wrappers and
 * Load share g_entries; Load must succeed before any wrapper reaches the engine.
 */
#include "download/DownloadEngine.h"
#include "log/SetupLog.h"
#include "sys/AnsiText.h"
#include "sys/Files.h"
#include "sys/Handles.h"
#include "sys/Libraries.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

// Bound in this order; the engine is refused when any one is missing.
constexpr const char* kEntryNames[] = {
    "parse_url", "is_support_schema", "url_info_to_str", "parse_filename", "is_tempfile_exist",
    "delete_tempfile", "init", "uninit", "start_task", "stop_task", "create_new_task",
    "create_continued_task", "delete_task", "query_task_info", "set_proxy_info", "get_peer_id",
    "set_hub_proxy", "set_thunder_version", "set_product_flag", "set_cur_language", "verify_proxy",
    "set_speed_limit", "cancel_speed_limit", "set_res_use_strategy", "set_thread_num",
    "set_retry_strategy", "get_failure_detail", "notify_hub_deleted", "notify_hub_moved",
    "set_task_type", "update_datafile", "query_part_cid", "get_task_gcid", "register_client",
    "set_res_query_cid", "set_stat_ref_url", "set_report_strategy", "set_upload_speed_limit",
    "set_cookie", "set_complete_file_name", "set_file_name", "notify_del_uncomp_task",
    "set_product_identifier", "set_listen_port",
};
constexpr size_t kEntryCount = sizeof kEntryNames / sizeof kEntryNames[0];
static_assert(kEntryCount == 44, "the engine has 44 entry points");

// Runs at compile time inside ENGINE_ENTRY; an unknown name yields kEntryCount, which trips the
// static_assert in Entry. Example: IndexOf("init") is 6.
constexpr size_t IndexOf(std::string_view name) {
    for (size_t i = 0; i < kEntryCount; ++i)
        if (name == kEntryNames[i]) return i;
    return kEntryCount;
}

using InitFn = int(__stdcall*)(int);
using CreateTaskFn = int(__stdcall*)(const char*, int, const char*, int, const char*, int, const char*, int,
                                     const char*, int, uint32_t*);
using PathFn = int(__stdcall*)(const char*, int);
using TaskFn = int(__stdcall*)(uint32_t);
using TaskTypeFn = int(__stdcall*)(uint32_t, int);
using SpeedFn = int(__stdcall*)(uint32_t);
using QueryFn = int(__stdcall*)(uint32_t, EngineTaskInfo*);

// Taken by Load only; the wrappers read g_entries and g_initialised without it.
std::mutex g_lock;
// Non-null once a Load succeeded; nothing here frees it, so every later Load returns true at once.
HMODULE g_module = nullptr;
// Stays all null until a Load in which every name resolved, so each wrapper's null check also
// covers an unbound engine.
FARPROC g_entries[kEntryCount] = {};
bool g_initialised = false;

// Index is a template argument, so a name that is not in kEntryNames stops the build instead of
// indexing past the table.
template <typename F, size_t Index>
F Entry() {
    static_assert(Index < kEntryCount, "not an entry point of the engine");
    // Through void*: GCC warns about casts between unrelated function types.
    return reinterpret_cast<F>(reinterpret_cast<void*>(g_entries[Index]));
}
#define ENGINE_ENTRY(type, name) Entry<type, IndexOf(name)>()

// Text for the engine, in the calling thread's ANSI code page.
struct AnsiText {
    std::string bytes;
    bool null = false;
    const char* data() const { return null ? nullptr : bytes.c_str(); }
    int size() const { return static_cast<int>(bytes.size()); }
};

AnsiText Ansi(const wchar_t* text) {
    AnsiText out;
    if (text == nullptr)
        out.null = true;
    else
        out.bytes = sys::ToCodePage(text, CP_THREAD_ACP);
    return out;
}

// Returns -1 before any conversion. A null fileName goes as "" with a real pointer, while a null
// refUrl or taskName goes as a null pointer of length 0.
int CreateTask(CreateTaskFn create, const wchar_t* url, const wchar_t* refUrl, const wchar_t* taskName,
               const wchar_t* saveFolder, const wchar_t* fileName, uint32_t* taskId) {
    if (create == nullptr || url == nullptr || saveFolder == nullptr) return -1;
    const AnsiText u = Ansi(url), r = Ansi(refUrl), n = Ansi(taskName), s = Ansi(saveFolder),
                   f = Ansi(fileName ? fileName : L"");
    // Each text is followed by its byte length, in the order url, refUrl, taskName, saveFolder,
    // fileName; taskId is last.
    return create(u.data(), u.size(), r.data(), r.size(), n.data(), n.size(), s.data(), s.size(), f.data(),
                  f.size(), taskId);
}

}  // namespace

namespace DownloadEngine {

// The lock keeps two callers from binding the library twice.
bool Load(const std::wstring& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_module != nullptr) return true;
    if (!sys::PathExists(path)) {
        SetupLog::Write(L"engine", L"not found: " + path);
        return false;
    }
    // By its full path; its own imports from its folder and the system's only.
    Module module(sys::LoadLibraryBeside(path));
    if (!module) {
        SetupLog::Write(L"engine", L"cannot load " + path + L" (error " + std::to_wstring(GetLastError()) + L")");
        return false;
    }
    // Filled locally so that a missing export leaves g_entries untouched; returning drops module,
    // which frees the library again.
    FARPROC entries[kEntryCount] = {};
    for (size_t i = 0; i < kEntryCount; ++i) {
        entries[i] = GetProcAddress(module.get(), kEntryNames[i]);
        if (entries[i] == nullptr) {
            const std::string name = kEntryNames[i];
            // Widened byte by byte, which is exact because the entry names are ASCII.
            SetupLog::Write(L"engine", path + L" lacks " + std::wstring(name.begin(), name.end()));
            return false;
        }
    }
    // The copy comes before release so the table is complete once g_module is set, and release
    // keeps the library loaded for the life of the process.
    std::copy(entries, entries + kEntryCount, g_entries);
    g_module = module.release();
    SetupLog::Write(L"engine", L"loaded " + path);
    return true;
}

// A non-zero answer leaves g_initialised false, so the next call asks the engine again;
// PrepareEngine's repeated attempts depend on this.
int Init(int flags) {
    if (g_initialised) return 0;
    auto init = ENGINE_ENTRY(InitFn, "init");
    if (init == nullptr) return -1;
    const int result = init(flags);
    g_initialised = result == 0;
    return result;
}

int CreateNewTask(const wchar_t* url, const wchar_t* refUrl, const wchar_t* taskName, const wchar_t* saveFolder,
                  const wchar_t* fileName, uint32_t* taskId) {
    return CreateTask(ENGINE_ENTRY(CreateTaskFn, "create_new_task"), url, refUrl, taskName, saveFolder, fileName,
                      taskId);
}

int CreateContinuedTask(const wchar_t* url, const wchar_t* refUrl, const wchar_t* saveFolder,
                        const wchar_t* fileName, uint32_t* taskId) {
    return CreateTask(ENGINE_ENTRY(CreateTaskFn, "create_continued_task"), url, refUrl, nullptr, saveFolder,
                      fileName, taskId);
}

int IsTempfileExist(const std::wstring& targetPath) {
    auto exists = ENGINE_ENTRY(PathFn, "is_tempfile_exist");
    if (exists == nullptr) return -1;
    const AnsiText path = Ansi(targetPath.c_str());
    return exists(path.data(), path.size());
}

int SetTaskType(uint32_t taskId, int type) {
    auto set = ENGINE_ENTRY(TaskTypeFn, "set_task_type");
    return set ? set(taskId, type) : -1;
}

int SetSpeedLimit(uint32_t bytesPerSecond) {
    auto set = ENGINE_ENTRY(SpeedFn, "set_speed_limit");
    // The limit is passed in KB: 4294967295 >> 10 = 4194303, and any value below 1024 becomes 0.
    return set ? set(bytesPerSecond >> 10) : -1;
}

int StartTask(uint32_t taskId) {
    auto start = ENGINE_ENTRY(TaskFn, "start_task");
    return start ? start(taskId) : -1;
}

int DeleteTask(uint32_t taskId) {
    auto remove = ENGINE_ENTRY(TaskFn, "delete_task");
    return remove ? remove(taskId) : -1;
}

int QueryTaskInfo(uint32_t taskId, EngineTaskInfo* info) {
    auto query = ENGINE_ENTRY(QueryFn, "query_task_info");
    // A null info answers -1 without calling the engine.
    return query && info ? query(taskId, info) : -1;
}

}  // namespace DownloadEngine
