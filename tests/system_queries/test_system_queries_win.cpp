// The system queries behind the install flow, on Wine's real drives and registry.
#include "emulator/NetFx.h"
#include "shell/DiskSpace.h"
#include "sys/Handles.h"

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
