/*
 * Checks two pure rules against tables of cases. The first picks the install drive: the fixed
 * drive with the most free space, provided it has at least 800 MiB. The second compares version
 * strings component by component, as decimal numbers.
 */
#include "stage/EmulatorComponent.h"
#include "emulator/Version.h"
#include "shell/DiskSpace.h"

#include <gtest/gtest.h>

TEST(DiskSpace, ChoosesTheFixedDriveWithMostSpace) {
    // 800 × 1,048,576 = 838,860,800 bytes. The cases probe exactly this value and one byte below
    // it, so the threshold is inclusive.
    const uint64_t MiB800 = 838860800ULL;
    struct Case {
        const char* what;
        std::vector<DriveInfo> drives;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"exactly 800 MiB passes", {{L"C:\\", true, MiB800}}, L"C:"},
        {"one byte less fails", {{L"C:\\", true, MiB800 - 1}}, L""},
        {"most free wins", {{L"C:\\", true, MiB800}, {L"D:\\", true, MiB800 * 3}}, L"D:"},
        {"first of equals stays", {{L"C:\\", true, MiB800 * 2}, {L"D:\\", true, MiB800 * 2}}, L"C:"},
        {"removable and network never count",
         {{L"C:\\", true, MiB800 - 1}, {L"E:\\", false, MiB800 * 100}}, L""},
        {"no drives", {}, L""},
        {"only non-fixed", {{L"Z:\\", false, MiB800 * 100}}, L""},
        {"best below threshold empties even with others", {{L"C:\\", true, 5}, {L"D:\\", true, 7}}, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseInstallDrive(c.drives), c.expected) << c.what;
}

TEST(EmulatorVersion, OlderByDecimalComponents) {
    struct Case { const wchar_t* installed; bool older; };
    const Case cases[] = {
        {L"0.10.17.5713", false}, {L"0.10.16.9999", true}, {L"0.11.0.0", false},
        {L"0.10.17", true},       {L"0.10.17.5714", false}, {L"0.9.99.99999", true},
        {L"1", true},  /* a lone number is the last component */ {L"0.10.17.5713.1", false}, {L"0.10.17.5712.9", true},
        {L"2.0", false},
    };
    // The cases place the required version at 0.10.17.5713. That string is not older, while
    // 0.10.17.5712.9 is older and 0.10.17.5713.1 is not.
    for (const Case& c : cases)
        EXPECT_EQ(IsVersionOlder(emulator::kRequiredVersion, c.installed), c.older) << c.installed;
}
