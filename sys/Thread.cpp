#include "sys/Thread.h"

#include <windows.h>

#include <memory>

namespace sys {

namespace {
DWORD WINAPI RunWork(void* param) {
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(param));
    (*work)();
    return 0;
}
}  // namespace

bool StartWorkerThread(std::function<void()> work) {
    auto* param = new std::function<void()>(std::move(work));
    HANDLE thread = CreateThread(nullptr, 0, RunWork, param, 0, nullptr);
    if (thread == nullptr) {
        delete param;
        return false;
    }
    CloseHandle(thread);
    return true;
}

}  // namespace sys
