#include "Task.h"

#include <utility>

namespace {

struct Launch {
    std::shared_ptr<Task> task;
    TaskRequest request;
    bool continued;
    HANDLE stop;
    TaskStatus* status;
    HMODULE module;
};

}  // namespace

Task::Task(TaskRequest request, bool continued)
    : request_(std::move(request)), continued_(continued), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Task::~Task() {
    // Workers hold a reference: by now none runs.
    if (thread_) CloseHandle(thread_);
    if (stop_) CloseHandle(stop_);
}

bool Task::WorkerAlive() const { return thread_ && WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT; }

int Task::Start() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!stop_) return 1;
    if (WorkerAlive()) return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0 ? 2 : 0;
    if (status_.State() == ENGINE_STATE_FINISHED) return 0;

    // The module stays loaded while the worker runs, whatever the caller frees.
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Task::ThreadMain),
                            &module))
        return 3;
    Launch* launch = new Launch{shared_from_this(), request_, continued_, stop_, &status_, module};
    ResetEvent(stop_);
    status_.SetState(ENGINE_STATE_CONNECTING);
    HANDLE thread = CreateThread(nullptr, 0, &Task::ThreadMain, launch, 0, nullptr);
    if (!thread) {
        delete launch;
        FreeLibrary(module);
        status_.SetState(ENGINE_STATE_STOPPED);
        return 4;
    }
    if (thread_) CloseHandle(thread_);
    thread_ = thread;
    // A second run picks up whatever the first one left.
    continued_ = true;
    return 0;
}

bool Task::Stop(DWORD waitMs) {
    HANDLE thread = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!WorkerAlive()) {
            const int32_t state = status_.State();
            if (state != ENGINE_STATE_FINISHED && state != ENGINE_STATE_FAILED) status_.SetState(ENGINE_STATE_STOPPED);
            return true;
        }
        SetEvent(stop_);
        // Our own handle: a Start on another thread may close thread_ meanwhile.
        if (!DuplicateHandle(GetCurrentProcess(), thread_, GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0))
            return false;
    }
    const bool ended = WaitForSingleObject(thread, waitMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

int32_t Task::Failure() const {
    EngineTaskInfo info = {};
    status_.Snapshot(&info);
    return info.failure;
}

DWORD WINAPI Task::ThreadMain(void* param) {
    Launch* launch = static_cast<Launch*>(param);
    const HMODULE module = launch->module;
    RunTransfer(launch->request, launch->continued, launch->stop, launch->status);
    // The task (and with it the stop event) may die here; the module right after.
    delete launch;
    FreeLibraryAndExitThread(module, 0);
    return 0;
}
