// The system queries behind the install flow, on Wine's real drives and registry,
// and the machine-wide lock the shared parts are installed under.
#include "emulator/NetFx.h"
#include "shell/DiskSpace.h"
#include "sys/Handles.h"
#include "sys/MachineLock.h"

#include <atomic>
#include <string>

#include <gtest/gtest.h>

namespace {

const DriveInfo* Find(const std::vector<DriveInfo>& drives, const wchar_t* root) {
    for (const DriveInfo& d : drives)
        if (_wcsicmp(d.root.c_str(), root) == 0) return &d;
    return nullptr;
}

}  // namespace

TEST(DiskSpace, ReadsTypeAndFreeBytesOfRealDrives) {
    std::vector<DriveInfo> drives = QueryDrives();
    const DriveInfo* c = Find(drives, L"C:\\");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->fixed);
    EXPECT_GT(c->freeBytes, 0u);

    const DriveInfo* d = Find(drives, L"D:\\");
    const DriveInfo* e = Find(drives, L"E:\\");
    if (d == nullptr || e == nullptr) GTEST_SKIP() << "no tmpfs drives D: and E: (mount not permitted)";
    EXPECT_TRUE(d->fixed);
    EXPECT_EQ(d->freeBytes, 838860800u);
    EXPECT_EQ(e->freeBytes, 838860800u - 4096u);
    // Exactly 800 MiB is enough, a page less is not.
    EXPECT_EQ(ChooseInstallDrive({*d}), L"D:");
    EXPECT_EQ(ChooseInstallDrive({*e}), L"");
    EXPECT_EQ(ChooseInstallDrive({*e, *d}), L"D:");
}

TEST(NetFx, EitherV4KeyCounts) {
    const wchar_t* keys[] = {L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4",
                             L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4.0"};
    for (const wchar_t* k : keys) RegDeleteKeyW(HKEY_LOCAL_MACHINE, k);
    EXPECT_FALSE(IsNetFxInstalled());
    for (const wchar_t* k : keys) {
        RegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, k, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                                  nullptr), ERROR_SUCCESS);
        key.reset();
        EXPECT_TRUE(IsNetFxInstalled()) << k;
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, k);
        EXPECT_FALSE(IsNetFxInstalled()) << k;
    }
}

namespace {

// One lock's story as its holder thread tells it.
struct LockSeen {
    Handle waited{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Handle taken{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<int> how{-1};
    DWORD linger = 0;  // the holder's pause after saying it waits, before it waits again

    bool Acquire(sys::MachineLock& lock, const std::wstring& name) {
        HANDLE waitedEvent = waited.get(), takenEvent = taken.get();
        const DWORD pause = linger;
        return lock.Acquire(
            name,
            [waitedEvent, pause] {
                SetEvent(waitedEvent);
                Sleep(pause);
            },
            [this, takenEvent](sys::LockTaken t) {
                how = static_cast<int>(t);
                SetEvent(takenEvent);
            });
    }
    bool Waited(DWORD ms) { return WaitForSingleObject(waited.get(), ms) == WAIT_OBJECT_0; }
    bool Taken(DWORD ms) { return WaitForSingleObject(taken.get(), ms) == WAIT_OBJECT_0; }
};

std::wstring LockName(const wchar_t* what) {
    return L"Global\\PalmbaySetupTest." + std::wstring(what) + L"." + std::to_wstring(GetCurrentProcessId());
}

DWORD WINAPI HoldAndEnd(void* name) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, static_cast<const wchar_t*>(name));
    WaitForSingleObject(mutex, INFINITE);
    return 0;  // ends without letting go, as a killed holder does
}

}  // namespace

// One holder at a time: the second waits (and says so) until the first lets
// go; a holder whose thread ends without letting go frees the lock as
// abandoned; a wait given up never takes it.
TEST(MachineLock, OneHolderAtATime) {
    const std::wstring name = LockName(L"order");
    sys::MachineLock first, second;
    LockSeen one, two;
    ASSERT_TRUE(one.Acquire(first, name));
    ASSERT_TRUE(one.Taken(5000));
    EXPECT_EQ(one.how, static_cast<int>(sys::LockTaken::Free));
    EXPECT_FALSE(one.Waited(0));
    EXPECT_TRUE(first.Held());

    ASSERT_TRUE(two.Acquire(second, name));
    ASSERT_TRUE(two.Waited(5000));
    EXPECT_FALSE(two.Taken(300)) << "taken while the first holds it";
    EXPECT_FALSE(second.Held());
    first.Release();
    ASSERT_TRUE(two.Taken(5000));
    EXPECT_EQ(two.how, static_cast<int>(sys::LockTaken::AfterWait));
    EXPECT_TRUE(second.Held());

    // Given up while it waits: never taken, and the lock stays the holder's to pass on.
    sys::MachineLock third;
    LockSeen three;
    ASSERT_TRUE(three.Acquire(third, name));
    ASSERT_TRUE(three.Waited(5000));
    third.Release();
    second.Release();
    EXPECT_FALSE(three.Taken(500));
    sys::MachineLock fourth;
    LockSeen four;
    ASSERT_TRUE(four.Acquire(fourth, name));
    ASSERT_TRUE(four.Taken(5000));
    EXPECT_EQ(four.how, static_cast<int>(sys::LockTaken::Free));
}

// A wait given up just before the holder lets go: both are signalled when the
// waiter looks again, and the lock must still not be taken (a run whose user
// left while another run finished).
TEST(MachineLock, AWaitGivenUpAsTheLockComesFreeNeverTakesIt) {
    const std::wstring name = LockName(L"given-up");
    for (int round = 0; round < 3; ++round) {
        sys::MachineLock holder, waiter;
        LockSeen held, seen;
        seen.linger = 200;
        ASSERT_TRUE(held.Acquire(holder, name));
        ASSERT_TRUE(held.Taken(5000));
        ASSERT_TRUE(seen.Acquire(waiter, name));
        ASSERT_TRUE(seen.Waited(5000));
        waiter.Release();
        holder.Release();
        EXPECT_FALSE(seen.Taken(600)) << "round " << round;  // past its linger
    }
}

TEST(MachineLock, AHolderThatEndsWithoutLettingGoFreesIt) {
    std::wstring name = LockName(L"abandoned");
    Handle holder(CreateThread(nullptr, 0, HoldAndEnd, &name[0], 0, nullptr));
    ASSERT_TRUE(holder);
    ASSERT_EQ(WaitForSingleObject(holder.get(), 5000), WAIT_OBJECT_0);
    sys::MachineLock lock;
    LockSeen seen;
    ASSERT_TRUE(seen.Acquire(lock, name));
    ASSERT_TRUE(seen.Taken(5000));
    EXPECT_EQ(seen.how, static_cast<int>(sys::LockTaken::Abandoned));
}
