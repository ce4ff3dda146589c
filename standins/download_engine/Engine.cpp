// The exported entry points: argument checks, text conversion and the table
// of tasks. The downloads themselves run in Transfer.cpp.
#include "DownloadEngine.h"

#include <windows.h>

#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "PartialFile.h"
#include "RateLimiter.h"
#include "Task.h"

// From dl_peer_id.dll beside the engine (companion.c).
extern "C" __declspec(dllimport) const char* peer_id_seed(void);

namespace {

// How long stop_task/delete_task wait for a worker, and uninit for all of them.
// A worker stuck in a stalled read ends by itself later (see Task::Stop).
const DWORD kStopWaitMs = 2000;
// uninit gives all workers one shared deadline rather than this much time each.
const DWORD kUninitWaitMs = 5000;

// g_lock guards only the task table and the id counter. Calls on a Task run outside it through a
// shared_ptr copy, so a task deleted meanwhile stays alive until that call returns.
std::mutex g_lock;
std::map<uint32_t, std::shared_ptr<Task>> g_tasks;
// Ids start at 1, and 0 is never handed out.
uint32_t g_nextId = 1;

// Text from the caller: ANSI code page of the calling thread, length in bytes
// (negative: NUL-terminated).
std::wstring FromCaller(const char* text, int len) {
    // A null pointer, a zero length or a failed conversion all yield an empty string, which
    // callers treat as missing.
    if (!text) return std::wstring();
    if (len < 0) len = static_cast<int>(strlen(text));
    if (len == 0) return std::wstring();
    // The first call only measures the wide length; the second converts into a buffer of exactly
    // that size.
    const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, len, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, len, &out[0], n);
    // A caller may count the terminating NUL in the length.
    while (!out.empty() && out.back() == L'\0') out.pop_back();
    return out;
}

// The check is a case-insensitive prefix test; "http" alone fails because the comparison stops at
// its NUL.
bool IsHttpUrl(const std::wstring& url) {
    return _wcsnicmp(url.c_str(), L"http://", 7) == 0 || _wcsnicmp(url.c_str(), L"https://", 8) == 0;
}

// Returns a copy of the pointer, so the task outlives a concurrent delete_task.
std::shared_ptr<Task> Find(uint32_t taskId) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_tasks.find(taskId);
    return it == g_tasks.end() ? nullptr : it->second;
}

int CreateTask(bool continued, const char* url, int urlLen, const char* refUrl, int refLen, const char* saveFolder,
               int folderLen, const char* fileName, int fileLen, uint32_t* taskId) {
    // Results are 1 for a null id pointer, 2 for a URL that is not http(s), and 3 for a missing
    // folder or name, or a name that contains a path separator.
    if (!taskId) return 1;
    TaskRequest request;
    request.url = FromCaller(url, urlLen);
    request.referer = FromCaller(refUrl, refLen);
    std::wstring folder = FromCaller(saveFolder, folderLen);
    const std::wstring name = FromCaller(fileName, fileLen);
    if (!IsHttpUrl(request.url)) return 2;
    if (folder.empty() || name.empty() || name.find_first_of(L"\\/") != std::wstring::npos) return 3;
    // Folder "C:\Games" and name "a.apk" give the target "C:\Games\a.apk".
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    request.target = folder + name;

    // The Task is built before the lock is taken, and only the id assignment and insertion happen
    // under it.
    auto task = std::make_shared<Task>(std::move(request), continued);
    std::lock_guard<std::mutex> hold(g_lock);
    uint32_t id = g_nextId++;
    // When the counter wraps to 0, that value is skipped and 1 is used instead.
    if (id == 0) id = g_nextId++;
    g_tasks[id] = std::move(task);
    *taskId = id;
    return 0;
}

}  // namespace

extern "C" {

int ENGINE_API init(int) { return 0; }

int ENGINE_API uninit(void) {
    // Tasks are copied out and the table cleared under the lock, so their ids are unknown from
    // here on and Stop runs without the lock.
    std::vector<std::shared_ptr<Task>> tasks;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (auto& entry : g_tasks) tasks.push_back(entry.second);
        g_tasks.clear();
    }
    // Signal every worker first, then wait for them together.
    for (auto& task : tasks) task->Stop(0);
    // Each later wait gets only what is left of the deadline, and once it has passed the remaining
    // tasks get Stop(0).
    const ULONGLONG deadline = GetTickCount64() + kUninitWaitMs;
    for (auto& task : tasks) {
        const ULONGLONG now = GetTickCount64();
        task->Stop(now < deadline ? static_cast<DWORD>(deadline - now) : 0);
    }
    return 0;
}

// The task name and its length are ignored.
int ENGINE_API create_new_task(const char* url, int urlLen, const char* refUrl, int refLen, const char*, int,
                               const char* saveFolder, int folderLen, const char* fileName, int fileLen,
                               uint32_t* taskId) {
    return CreateTask(false, url, urlLen, refUrl, refLen, saveFolder, folderLen, fileName, fileLen, taskId);
}

int ENGINE_API create_continued_task(const char* url, int urlLen, const char* refUrl, int refLen, const char*, int,
                                     const char* saveFolder, int folderLen, const char* fileName, int fileLen,
                                     uint32_t* taskId) {
    return CreateTask(true, url, urlLen, refUrl, refLen, saveFolder, folderLen, fileName, fileLen, taskId);
}

int ENGINE_API start_task(uint32_t taskId) {
    std::shared_ptr<Task> task = Find(taskId);
    // Returns Task::Start's result for a known task and -1 otherwise.
    return task ? task->Start() : -1;
}

int ENGINE_API stop_task(uint32_t taskId) {
    std::shared_ptr<Task> task = Find(taskId);
    if (!task) return -1;
    // Returns 0 even if the worker has not ended within the wait.
    task->Stop(kStopWaitMs);
    return 0;
}

int ENGINE_API delete_task(uint32_t taskId) {
    std::shared_ptr<Task> task;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = g_tasks.find(taskId);
        if (it == g_tasks.end()) return -1;
        // The task leaves the table before it is stopped, so no other call can find it during the
        // wait.
        task = std::move(it->second);
        g_tasks.erase(it);
    }
    task->Stop(kStopWaitMs);
    return 0;
}

int ENGINE_API query_task_info(uint32_t taskId, EngineTaskInfo* info) {
    // -2 for a null record, -1 for an unknown task.
    if (!info) return -2;
    std::shared_ptr<Task> task = Find(taskId);
    if (!task) return -1;
    task->Snapshot(info);
    return 0;
}

int ENGINE_API is_tempfile_exist(const char* fullTargetPath, int len) {
    const std::wstring target = FromCaller(fullTargetPath, len);
    // An empty path gives 0 without touching the disk.
    return !target.empty() && PartialExists(target) ? 1 : 0;
}

int ENGINE_API delete_tempfile(const char* fullTargetPath, int len) {
    const std::wstring target = FromCaller(fullTargetPath, len);
    if (target.empty()) return -1;
    return RemovePartial(target) ? 0 : -1;
}

int ENGINE_API set_speed_limit(uint32_t kilobytesPerSecond) {
    // 0 and 0xFFFFFFFF both become a limit of 0, meaning unlimited; any other value is converted
    // to bytes per second, so 512 becomes 524288.
    const bool unlimited = kilobytesPerSecond == 0 || kilobytesPerSecond == 0xFFFFFFFFu;
    GlobalRateLimiter().SetLimit(unlimited ? 0 : static_cast<uint64_t>(kilobytesPerSecond) * 1024);
    return 0;
}

int ENGINE_API cancel_speed_limit(void) {
    GlobalRateLimiter().SetLimit(0);
    return 0;
}

int ENGINE_API is_support_schema(const char* url, int len) { return IsHttpUrl(FromCaller(url, len)) ? 1 : 0; }

int ENGINE_API set_task_type(uint32_t, int) { return 0; }

int ENGINE_API get_failure_detail(uint32_t taskId, int* detail) {
    std::shared_ptr<Task> task = Find(taskId);
    if (!task) return -1;
    // A null detail pointer is allowed; the task is still looked up and 0 returned.
    if (detail) *detail = task->Failure();
    return 0;
}

// Copies at most bufferLen - 1 characters of the seed and always writes the terminator, so a
// bufferLen of 1 yields just the NUL.
int ENGINE_API get_peer_id(char* buffer, int bufferLen) {
    if (!buffer || bufferLen <= 0) return 0;
    const char* seed = peer_id_seed();
    int i = 0;
    for (; seed[i] && i < bufferLen - 1; ++i) buffer[i] = seed[i];
    buffer[i] = '\0';
    return 0;
}

// These entry points ignore their arguments and return 0 without writing to any out-parameter.
int ENGINE_API parse_url(const char*, int, void*) { return 0; }
int ENGINE_API url_info_to_str(const void*, char*, int*) { return 0; }
int ENGINE_API parse_filename(const char*, int, char*, int*) { return 0; }
int ENGINE_API set_proxy_info(const void*) { return 0; }
int ENGINE_API set_hub_proxy(const void*) { return 0; }
int ENGINE_API set_thunder_version(const char*, int) { return 0; }
int ENGINE_API set_product_flag(uint32_t) { return 0; }
int ENGINE_API set_cur_language(int) { return 0; }
int ENGINE_API verify_proxy(const void*) { return 0; }
int ENGINE_API set_res_use_strategy(int) { return 0; }
int ENGINE_API set_thread_num(int) { return 0; }
int ENGINE_API set_retry_strategy(int, int) { return 0; }
int ENGINE_API notify_hub_deleted(uint32_t) { return 0; }
int ENGINE_API notify_hub_moved(uint32_t, const char*, int) { return 0; }
int ENGINE_API update_datafile(uint32_t) { return 0; }
int ENGINE_API query_part_cid(uint32_t, char*, int) { return 0; }
int ENGINE_API get_task_gcid(uint32_t, char*, int) { return 0; }
int ENGINE_API register_client(const char*, int) { return 0; }
int ENGINE_API set_res_query_cid(uint32_t, const char*, int) { return 0; }
int ENGINE_API set_stat_ref_url(const char*, int) { return 0; }
int ENGINE_API set_report_strategy(int) { return 0; }
int ENGINE_API set_upload_speed_limit(uint32_t) { return 0; }
int ENGINE_API set_cookie(uint32_t, const char*, int) { return 0; }
int ENGINE_API set_complete_file_name(uint32_t, const char*, int) { return 0; }
int ENGINE_API set_file_name(uint32_t, const char*, int) { return 0; }
int ENGINE_API notify_del_uncomp_task(uint32_t) { return 0; }
int ENGINE_API set_product_identifier(const char*, int) { return 0; }
int ENGINE_API set_listen_port(int) { return 0; }

}  // extern "C"
