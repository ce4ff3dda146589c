// The APK handling keeps its own copy of the emulator's fixed names (it sits
// below the emulator module); they must not drift from the emulator's.
#include "apk/FixedNames.h"
#include "apk/InstallRules.h"
#include "emulator/EmulatorComponent.h"

#include <gtest/gtest.h>

TEST(ApkNames, MatchTheEmulatorComponent) {
    EXPECT_STREQ(kApkHandlerExe, emulator::kApkHandler);
    EXPECT_STREQ(kQuitExe, emulator::kQuit);
    EXPECT_STREQ(kRunAppExe, emulator::kRunApp);
    EXPECT_STREQ(kAppIconsFolder, emulator::kIconsFolder);
    EXPECT_STREQ(kMyAppsFolder, emulator::kMyAppsFolder);

    const std::string listing = emulator::AppListing("com.example.game", "com.example.Main");
    EXPECT_EQ(AppListingText(L"com.example.game", L"com.example.Main"),
              std::wstring(listing.begin(), listing.end()));
    EXPECT_EQ(RunArgumentsFor(LauncherForm::Current, L"com.example.game", L"com.example.Main"),
              emulator::RunAppArguments(L"com.example.game", L"com.example.Main"));
    EXPECT_EQ(RunArgumentsFor(LauncherForm::Old, L"com.example.game", L"com.example.Main"),
              emulator::RunAppArgumentsOld(L"com.example.game", L"com.example.Main"));
}
