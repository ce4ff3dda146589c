#pragma once
// The setup is a 32-bit program; on 64-bit Windows it runs under WOW64.

namespace sys {

// True when this process runs on 64-bit Windows. IsWow64Process is looked up
// at run time (older systems lack it: false).
bool IsWow64();

// Switches off WOW64's file-system redirection for the calling thread while
// it lives, so that system32 programs started from it are the system's own
// (64-bit) ones. Nothing happens where the system has no such call.
class FsRedirectionOff {
public:
    FsRedirectionOff();
    ~FsRedirectionOff();
    FsRedirectionOff(const FsRedirectionOff&) = delete;
    FsRedirectionOff& operator=(const FsRedirectionOff&) = delete;
    bool active() const { return active_; }

private:
    void* old_ = nullptr;
    bool active_ = false;
};

}  // namespace sys
