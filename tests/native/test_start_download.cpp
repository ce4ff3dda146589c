// Starting a download, driven through a fake window and a fake system.
#include "download/PackageNames.h"
#include "download/StartDownload.h"
#include "support/FakeStageHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

// Answers file questions from two sets. Launch takes ownership of each job it accepts, and when
// canLaunch is false it returns false and keeps nothing.
class FakeLauncher final : public DownloadLauncher {
public:
    std::set<std::wstring> files;
    std::set<std::wstring> heldElsewhere;  // files another live run holds
    std::vector<std::unique_ptr<DownloadJob>> launched;
    bool canLaunch = true;

    bool FileExists(const std::wstring& path) override { return files.count(path) != 0; }
    bool HeldByAnotherRun(const std::wstring& path) override { return heldElsewhere.count(path) != 0; }
    bool Launch(std::unique_ptr<DownloadJob> job) override {
        if (!canLaunch) return false;
        launched.push_back(std::move(job));
        return true;
    }
};

// The host is shared so that a started job can keep it; the test compares the job's host pointer
// with this one.
struct Fixture {
    std::shared_ptr<FakeStageHost> host = std::make_shared<FakeStageHost>();
    FakeLauncher launcher;
    volatile long started = 7;  // neither 0 nor 1, so every path must set it
    std::wstring local;

    // The folder ends in a backslash, so local paths are the folder plus the name, for example
    // "C:\Temp\game.apk".
    Fixture() { host->context.TempFolder = L"C:\\Temp\\"; }
    void Start(const std::wstring& url) {
        // Every start here is for the APK and reports with ApkDownloaded.
        StartDownload(host, Package::Apk, url, &started, ProgressMessage::ApkDownloaded, &local, launcher);
    }
};

}  // namespace

TEST(StartDownload, FileAlreadyThereHandsOverAtOnceForItsUserToCheck) {
    Fixture f;
    f.host->context.ApkSha256 = L"ab";
    // Set beforehand so the test can see StartDownload clear a flag left over from an earlier
    // file.
    f.host->context.HashChecked[static_cast<int>(Package::Apk)] = true;  // an earlier copy's
    f.launcher.files.insert(L"C:\\Temp\\game.apk");
    bool nested = false;
    // onFinished flips nested only if the finish reaches the host while StartDownload is still
    // running.
    f.host->onFinished = [&](ProgressMessage) { nested = true; };

    f.Start(L"http://h/files/game.apk");

    EXPECT_EQ(f.local, L"C:\\Temp\\game.apk");
    EXPECT_EQ(f.started, 0);
    EXPECT_TRUE(f.launcher.launched.empty()) << "no worker for a file that is there";
    EXPECT_EQ(f.host->events, (std::vector<std::wstring>{L"finished:5524 Done"}));
    EXPECT_TRUE(nested) << "the next stage runs before StartDownload returns";
    EXPECT_FALSE(f.host->context.HashChecked[static_cast<int>(Package::Apk)]) << "its hash is still to check";
}

TEST(StartDownload, MissingFileStartsOneWorkerWithTheJob) {
    Fixture f;
    f.host->context.ApkSha256 = L"ab";
    // The "?" of the query becomes "_" in the file name, so "get.php?id=7" is stored as
    // "get.php_id=7".
    f.Start(L"http://h/get.php?id=7");

    EXPECT_EQ(f.started, 1);
    EXPECT_EQ(f.local, L"C:\\Temp\\get.php_id=7");
    ASSERT_EQ(f.launcher.launched.size(), 1u);
    const DownloadJob& job = *f.launcher.launched[0];
    EXPECT_EQ(job.url, L"http://h/get.php?id=7");
    EXPECT_EQ(job.TargetPath(), f.local);
    EXPECT_EQ(job.package, Package::Apk);
    EXPECT_EQ(job.expectedSha256, L"ab");
    EXPECT_EQ(job.completionMessage, ProgressMessage::ApkDownloaded);
    EXPECT_EQ(job.host.get(), f.host.get()) << "the worker keeps the host it was started with";
    EXPECT_TRUE(f.host->events.empty()) << "nothing shown until the worker runs";
}

TEST(StartDownload, FailuresEndTheStageAtOnceWithWhatWentWrong) {
    struct Case {
        const char* what;
        const wchar_t* url;
        bool canLaunch;
        const wchar_t* finished;
    };
    // An empty last segment, or a device name such as CON, ends with NoFileName. A Launch that
    // returns false ends with DownloadNotStarted. In each case started is 0 and exactly one
    // finished event is shown.
    const Case cases[] = {
        {"URL ending in a slash", L"http://h/files/", true, L"finished:5524 NoFileName"},
        {"URL whose name is a device", L"http://h/files/CON", true, L"finished:5524 NoFileName"},
        {"no worker could be started", L"http://h/files/game.apk", false, L"finished:5524 DownloadNotStarted"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.launcher.canLaunch = c.canLaunch;
        f.Start(c.url);
        EXPECT_EQ(f.started, 0) << c.what;
        EXPECT_EQ(f.host->events, (std::vector<std::wstring>{c.finished})) << c.what;
    }
}

TEST(PackageNames, NeverANameTheRunUsesForSomethingElse) {
    const std::vector<std::wstring> reserved = {L"setup_12345.log", L"setup_12345.old.log", L"40001.png"};
    struct Case {
        const char* what;
        RunDownloads run;
        RunPackage which;
        const wchar_t* name;
    };
    // The name is the URL's last segment. If it matches a reserved name, or a name taken by a
    // package earlier in the order .NET, emulator, APK, it gets the package's prefix, and "apk2_"
    // if "apk_" is also taken. Matching ignores case, and an earlier name plus ".dltemp" also
    // counts as taken. Non-ASCII text is escaped as UTF-8 while existing escapes stay. A name too
    // long once escaped becomes a digest with its extension.
    const Case cases[] = {
        {"plain names stay", {L"http://h/net.rar", L"http://h/player.rar", L"http://h/game.apk", {}}, RunPackage::Apk,
         L"game.apk"},
        {"the setup's log", {L"", L"http://h/player.rar", L"http://h/files/setup_12345.log", {}}, RunPackage::Apk,
         L"apk_setup_12345.log"},
        {"the log in other case", {L"", L"", L"http://h/SETUP_12345.LOG", {}}, RunPackage::Apk, L"apk_SETUP_12345.LOG"},
        {"the previous run's log", {L"", L"http://h/setup_12345.old.log", L"", {}}, RunPackage::Player,
         L"player_setup_12345.old.log"},
        {"the icon", {L"http://h/40001.png", L"", L"", {}}, RunPackage::NetFx, L"net_40001.png"},
        {"the emulator package, taken first", {L"", L"http://h/player.rar", L"http://cdn/x/player.rar", {}},
         RunPackage::Apk, L"apk_player.rar"},
        {"the earlier package keeps its name", {L"", L"http://h/player.rar", L"http://cdn/x/player.rar", {}},
         RunPackage::Player, L"player.rar"},
        {"the .NET package before the emulator's", {L"http://h/Pack.rar", L"http://h/pack.rar", L"", {}},
         RunPackage::Player, L"player_pack.rar"},
        {"the engine's file beside an earlier package", {L"", L"http://h/p.rar", L"http://h/p.rar.dltemp", {}},
         RunPackage::Apk, L"apk_p.rar.dltemp"},
        {"a renamed name taken as well",
         {L"http://h/apk_game.apk", L"http://h/game.apk", L"http://h/game.apk", {}}, RunPackage::Apk,
         L"apk2_game.apk"},
        {"non-ASCII as UTF-8 escapes", {L"", L"", L"http://h/apk/\u9752\u86d9.apk", {}}, RunPackage::Apk,
         L"%E9%9D%92%E8%9B%99.apk"},
        {"escapes in the URL stay", {L"", L"", L"http://h/apk/%E9%9D%92.apk", {}}, RunPackage::Apk, L"%E9%9D%92.apk"},
        {"too long once escaped: a digest with its extension",
         {L"", L"", L"http://h/" + std::wstring(100, L'\u9752') + L".apk", {}}, RunPackage::Apk, nullptr},
        {"no file name", {L"", L"", L"http://h/files/", {}}, RunPackage::Apk, L""},
    };
    for (const Case& c : cases) {
        RunDownloads run = c.run;
        run.reserved = reserved;
        const std::wstring name = PackageFileName(run, c.which);
        // A null expected name marks the digest case, which is checked only by its shape.
        if (c.name) {
            EXPECT_EQ(name, c.name) << c.what;
            continue;
        }
        // 16 characters of digest come before ".apk", and every character is ASCII.
        EXPECT_EQ(name.size(), 16u + 4u) << c.what;
        EXPECT_EQ(name.substr(16), L".apk") << c.what;
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](wchar_t ch) { return ch < 0x80; })) << c.what;
    }
}

TEST(StartDownload, PackageNamedLikeTheLogOrAnotherPackageGoesElsewhere) {
    struct Case {
        const wchar_t* url;
        const wchar_t* local;
    };
    const Case cases[] = {
        {L"http://h/files/setup_12345.log", L"C:\\Temp\\apk_setup_12345.log"},
        {L"http://h/files/player.rar", L"C:\\Temp\\apk_player.rar"},
    };
    for (const Case& c : cases) {
        Fixture f;
        // With id 12345 the log name setup_12345.log is reserved, and the emulator URL claims
        // player.rar first.
        f.host->context.AppId = L"12345";
        f.host->context.PlayerUrl = L"http://h/download/player.rar";
        // Both are there already: neither may count as the APK.
        f.launcher.files = {L"C:\\Temp\\setup_12345.log", L"C:\\Temp\\player.rar"};
        f.Start(c.url);
        EXPECT_EQ(f.local, c.local);
        // A file already sitting under a reserved or taken name is never accepted as the APK; it
        // is downloaded under the prefixed name.
        EXPECT_EQ(f.launcher.launched.size(), 1u) << "downloaded, not taken as there";
    }
}

// Another game's run keeps its package of the same name for its finish button:
// this run neither takes that file for its own nor deletes it, but downloads
// under the next free name.
TEST(StartDownload, AFileAnotherLiveRunHoldsIsNeitherReadNorReplaced) {
    Fixture f;
    f.launcher.files = {L"C:\\Temp\\game.apk", L"C:\\Temp\\apk_game.apk"};
    // With game.apk and apk_game.apk both held by another run, the next free name is
    // apk2_game.apk.
    f.launcher.heldElsewhere = {L"C:\\Temp\\game.apk", L"C:\\Temp\\apk_game.apk"};
    f.Start(L"http://h/12346/game.apk");
    EXPECT_EQ(f.local, L"C:\\Temp\\apk2_game.apk");
    ASSERT_EQ(f.launcher.launched.size(), 1u) << "downloaded, not taken from the other run";
    // The job carries only the bare name; the folder comes from the host's temporary folder.
    EXPECT_EQ(f.launcher.launched[0]->fileName, L"apk2_game.apk");

    // A file nobody holds is this run's own leftover: taken as downloaded.
    Fixture left;
    // An existing file that no run holds is accepted as already downloaded, so no worker starts.
    left.launcher.files = {L"C:\\Temp\\game.apk"};
    left.Start(L"http://h/12346/game.apk");
    EXPECT_EQ(left.local, L"C:\\Temp\\game.apk");
    EXPECT_TRUE(left.launcher.launched.empty());
}
