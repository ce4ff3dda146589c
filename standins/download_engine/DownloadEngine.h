#pragma once
// The download engine's binary interface: a 32-bit DLL whose entry points are
// __stdcall and exported under their plain names (download_engine.def).
//
// Strings come in as 8-bit text in the calling thread's ANSI code page, each
// followed by its length in bytes; a negative length means "up to the NUL".
// Return values are int, 0 meaning success unless a function says otherwise.
// Every entry point may be called from any thread.
#include <stddef.h>
#include <stdint.h>

#define ENGINE_API __stdcall

// EngineTaskInfo::state. Callers treat everything except finished and failed
// as "still running".
enum EngineTaskState {
    ENGINE_STATE_CREATED = 0,     // created, start_task not called yet
    ENGINE_STATE_CONNECTING = 1,  // request sent, waiting for the answer
    ENGINE_STATE_RECEIVING = 2,   // body flowing
    ENGINE_STATE_RETRY_WAIT = 3,  // pause before the next attempt
    ENGINE_STATE_STOPPED = 4,     // stop_task; start_task continues it
    ENGINE_STATE_FINISHED = 11,   // whole body arrived, target file in place
    ENGINE_STATE_FAILED = 12,     // see EngineTaskInfo::failure
};

// EngineTaskInfo::failure when the state is ENGINE_STATE_FAILED.
enum EngineFailure {
    ENGINE_FAILURE_NONE = 0,
    ENGINE_FAILURE_HTTP_STATUS = 1,  // the server answered an error status (httpStatus)
    ENGINE_FAILURE_NETWORK = 2,      // no data for the outage limit (2 minutes), or the
                                     // server contradicted itself once too often
    ENGINE_FAILURE_FILE = 3,         // the temporary or target file could not be written
    ENGINE_FAILURE_PROTOCOL = 4,     // answer unusable (bad URL, bad range, certificate)
};

#pragma pack(push, 1)
// Filled by query_task_info. The caller zeroes it; the 64-bit fields are
// unaligned on purpose (the layout is fixed by existing callers).
struct EngineTaskInfo {
    int32_t state;          //  0 EngineTaskState
    int32_t failure;        //  4 EngineFailure
    int32_t httpStatus;     //  8 status of the last answer, 0 before one
    uint32_t systemError;   // 12 last WinINet/Win32 error code, 0 if none
    int32_t attempts;       // 16 requests made so far
    int32_t failedInRow;    // 20 attempts in a row that brought no data; callers
                            //    take non-zero as "waiting for the network"
    int32_t reserved0;      // 24
    uint64_t totalSize;     // 28 body size in bytes, 0 until known
    uint64_t transferred;   // 36 body bytes received, re-fetched ones included
    uint64_t downloaded;    // 44 bytes of the file held so far
    uint64_t resumedFrom;   // 52 first byte asked for by the last request
    char reserved[1036];    // 60
};
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(EngineTaskInfo) == 1096, "callers rely on the record size");
static_assert(offsetof(EngineTaskInfo, totalSize) == 28, "callers rely on the offset");
static_assert(offsetof(EngineTaskInfo, transferred) == 36, "callers rely on the offset");
static_assert(offsetof(EngineTaskInfo, downloaded) == 44, "callers rely on the offset");
extern "C" {
#endif

// ---- Entry points that do the work

// 0 = ready. flags is unused (callers pass 0). Calling it again is harmless.
int ENGINE_API init(int flags);
// Stops every task (waiting a few seconds for their threads) and forgets them.
int ENGINE_API uninit(void);

// A task that downloads url into saveFolder+fileName through the temporary
// file saveFolder+fileName+".dltemp". refUrl, when not empty, is sent as the
// Referer. *taskId receives the new task's id. Non-zero on bad arguments
// (missing file name or folder, a URL that is not http/https).
int ENGINE_API create_new_task(const char* url, int urlLen, const char* refUrl, int refLen,
                               const char* taskName, int nameLen, const char* saveFolder, int folderLen,
                               const char* fileName, int fileLen, uint32_t* taskId);
// Like create_new_task, but continues the unfinished download of the target
// when the server still has the same file; otherwise starts over.
int ENGINE_API create_continued_task(const char* url, int urlLen, const char* refUrl, int refLen,
                                     const char* taskName, int nameLen, const char* saveFolder, int folderLen,
                                     const char* fileName, int fileLen, uint32_t* taskId);
// Starts (or continues a stopped) task on its own thread and returns at once.
int ENGINE_API start_task(uint32_t taskId);
// Stops the task; its temporary file stays for a later continuation.
int ENGINE_API stop_task(uint32_t taskId);
// Stops and forgets the task; its temporary file stays.
int ENGINE_API delete_task(uint32_t taskId);
// 0 and *info filled; non-zero for an unknown task.
int ENGINE_API query_task_info(uint32_t taskId, EngineTaskInfo* info);
// Non-zero when an unfinished download of fullTargetPath exists.
int ENGINE_API is_tempfile_exist(const char* fullTargetPath, int len);
// Removes the unfinished download of fullTargetPath, if any.
int ENGINE_API delete_tempfile(const char* fullTargetPath, int len);
// Total download rate of all tasks in kilobytes (1024 bytes) per second; 0 or
// 0xFFFFFFFF = unlimited. Applies to running tasks at once.
int ENGINE_API set_speed_limit(uint32_t kilobytesPerSecond);
int ENGINE_API cancel_speed_limit(void);
// Non-zero for http and https URLs.
int ENGINE_API is_support_schema(const char* url, int len);
// Accepted and ignored (callers pass 0).
int ENGINE_API set_task_type(uint32_t taskId, int type);

// ---- Accepted and ignored: they return 0 and leave out-parameters untouched
// except where noted.

int ENGINE_API parse_url(const char* url, int len, void* urlInfo);
int ENGINE_API url_info_to_str(const void* urlInfo, char* buffer, int* bufferLen);
int ENGINE_API parse_filename(const char* url, int len, char* name, int* nameLen);
int ENGINE_API set_proxy_info(const void* proxyInfo);
int ENGINE_API get_peer_id(char* buffer, int bufferLen);  // writes an empty string
int ENGINE_API set_hub_proxy(const void* proxyInfo);
int ENGINE_API set_thunder_version(const char* version, int len);
int ENGINE_API set_product_flag(uint32_t flag);
int ENGINE_API set_cur_language(int language);
int ENGINE_API verify_proxy(const void* proxyInfo);
int ENGINE_API set_res_use_strategy(int strategy);
int ENGINE_API set_thread_num(int count);
int ENGINE_API set_retry_strategy(int count, int intervalMs);
int ENGINE_API get_failure_detail(uint32_t taskId, int* detail);  // *detail = EngineFailure
int ENGINE_API notify_hub_deleted(uint32_t taskId);
int ENGINE_API notify_hub_moved(uint32_t taskId, const char* path, int len);
int ENGINE_API update_datafile(uint32_t taskId);
int ENGINE_API query_part_cid(uint32_t taskId, char* buffer, int bufferLen);
int ENGINE_API get_task_gcid(uint32_t taskId, char* buffer, int bufferLen);
int ENGINE_API register_client(const char* name, int len);
int ENGINE_API set_res_query_cid(uint32_t taskId, const char* cid, int len);
int ENGINE_API set_stat_ref_url(const char* url, int len);
int ENGINE_API set_report_strategy(int strategy);
int ENGINE_API set_upload_speed_limit(uint32_t kilobytesPerSecond);
int ENGINE_API set_cookie(uint32_t taskId, const char* cookie, int len);
int ENGINE_API set_complete_file_name(uint32_t taskId, const char* name, int len);
int ENGINE_API set_file_name(uint32_t taskId, const char* name, int len);
int ENGINE_API notify_del_uncomp_task(uint32_t taskId);
int ENGINE_API set_product_identifier(const char* identifier, int len);
int ENGINE_API set_listen_port(int port);

#ifdef __cplusplus
}
#endif
