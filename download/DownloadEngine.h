#pragma once
// Binding of download_engine.dll: every entry point is __stdcall and exported
// under its plain name; strings go in as text of the thread's ANSI code page,
// each followed by its length in bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
// What query_task_info fills. The engine's layout: the 64-bit fields sit
// unaligned, so the record is packed.
struct EngineTaskInfo {
    int32_t state;          // 11 finished, 12 failed, anything else running
    int32_t failure;        // the kind of failure, once failed (3: the file could not be written)
    uint8_t unread0[4];
    uint32_t systemError;   // the system's code of the last error, 0 if none
    uint8_t unread3[4];
    int32_t failedInRow;    // attempts in a row that brought nothing: waiting for the network
    uint8_t unread2[4];
    uint64_t totalSize;     // 0 until known
    uint64_t transferred;   // every byte received, differenced for the speed
    uint64_t downloaded;    // bytes of the file held so far
    uint8_t unread1[1044];
};
#pragma pack(pop)
static_assert(sizeof(EngineTaskInfo) == 1096, "the engine writes 1096 bytes");
static_assert(offsetof(EngineTaskInfo, failure) == 4, "engine layout");
static_assert(offsetof(EngineTaskInfo, systemError) == 12, "engine layout");
static_assert(offsetof(EngineTaskInfo, failedInRow) == 20, "engine layout");
static_assert(offsetof(EngineTaskInfo, totalSize) == 28, "engine layout");
static_assert(offsetof(EngineTaskInfo, transferred) == 36, "engine layout");
static_assert(offsetof(EngineTaskInfo, downloaded) == 44, "engine layout");

namespace DownloadEngine {

// Binds the engine at path: true at once when one is bound already; false when
// path does not exist, the library does not load, or any of its 44 entry
// points is missing (the library is freed again). A bound engine is never
// unloaded.
bool Load(const std::wstring& path);

// The wrappers answer -1 while no engine is bound.

// 0 = ready. Once it answered 0 it is not called again and answers 0.
int Init(int flags);
// -1 without calling the engine when url or saveFolder is null; a null
// fileName goes as empty text. *taskId receives the task's id.
int CreateNewTask(const wchar_t* url, const wchar_t* refUrl, const wchar_t* taskName, const wchar_t* saveFolder,
                  const wchar_t* fileName, uint32_t* taskId);
// The same for a download that continues the unfinished one of the target.
int CreateContinuedTask(const wchar_t* url, const wchar_t* refUrl, const wchar_t* saveFolder,
                        const wchar_t* fileName, uint32_t* taskId);
// Non-zero when an unfinished download of the full target path exists.
int IsTempfileExist(const std::wstring& targetPath);
int SetTaskType(uint32_t taskId, int type);
// The engine counts in KB per second.
int SetSpeedLimit(uint32_t bytesPerSecond);
int StartTask(uint32_t taskId);
int DeleteTask(uint32_t taskId);
// 0 = *info filled.
int QueryTaskInfo(uint32_t taskId, EngineTaskInfo* info);

}  // namespace DownloadEngine
