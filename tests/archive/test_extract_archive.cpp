// ExtractArchive on archives made by make_fixtures.sh (rar, and a hand-made
// RAR 4 writer for names rar refuses to store).
#include <windows.h>

#include <dll.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "FixtureDir.h"
#include "archive/EntryName.h"
#include "archive/ExtractArchive.h"

namespace fs = std::filesystem;

namespace {

// Set at build time; holds the fixture archives, their sources, and the work and outside folders.
const std::wstring kFixtures = ARCHIVE_FIXTURE_DIR;
// A value ExtractArchive never writes, put in the launcher out-parameter to see whether it was
// touched.
const std::wstring kSentinel = L"<unchanged>";

std::wstring Fixture(const std::wstring& name) { return kFixtures + L"\\" + name; }

// A fresh folder for one test under the fixtures' work folder.
std::wstring WorkFolder() {
    // Named after suite and test; parameterized names contain '/', which becomes '_' so the name
    // stays one folder level. What an earlier run left is removed, errors ignored, and the folder
    // made again.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) if (c == '/') c = '_';
    std::wstring dir = kFixtures + L"\\work\\" + std::wstring(name.begin(), name.end());
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

// A private copy of a fixture archive, so the test may delete it afterwards.
std::wstring CopyArchive(const std::wstring& name, const std::wstring& folder) {
    // Overwrite lets a rerun replace its own earlier copy.
    std::wstring copy = folder + L"\\" + name;
    fs::copy_file(Fixture(name), copy, fs::copy_options::overwrite_existing);
    return copy;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes the fixture archives hold for a named file, e.g. "payload of one.txt\n".
std::string Payload(const std::string& name) { return "payload of " + name + "\n"; }

// Files and folders below root, as relative paths with forward slashes.
std::set<std::string> Tree(const fs::path& root) {
    // A missing root gives an empty set, which the tests read as nothing written.
    std::set<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.insert(fs::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
    return out;
}

// Hostile names that aim at the fixtures' "outside" folder spell it <outside>.
std::wstring Expand(const std::wstring& name) {
    static const std::wstring kMark = L"<outside>";
    const size_t at = name.find(kMark);
    if (at == std::wstring::npos) return name;
    // Dropping the two-character drive prefix leaves a rooted path: with fixtures at C:\fx,
    // "<outside>\a.txt" becomes "\fx\outside\a.txt" and "Z:<outside>\a.txt" becomes
    // "Z:\fx\outside\a.txt".
    const std::wstring outside = kFixtures.substr(2) + L"\\outside";  // without the drive
    return name.substr(0, at) + outside + name.substr(at + kMark.size());
}

// Test names and failure messages show the archive's name, not the raw bytes.
std::string ArchiveStem(const wchar_t* archive) { return fs::path(archive).stem().string(); }

std::wstring FullPath(const std::wstring& path) {
    wchar_t buf[1024];
    // Resolves ".." and relative parts against the current folder, so a hostile name is checked
    // where Windows would put it.
    DWORD n = GetFullPathNameW(path.c_str(), 1024, buf, nullptr);
    return std::wstring(buf, n);
}

// The library on its own: every entry extracted with RAR_EXTRACT, as the
// yardstick of what ExtractArchive must leave on disk.
bool ExtractWithLibrary(const std::wstring& dest, const std::wstring& archive) {
    // The library takes a writable name pointer, so a copy is passed.
    std::wstring name = archive;
    RAROpenArchiveDataEx open = {};
    open.ArcNameW = &name[0];
    open.OpenMode = RAR_OM_EXTRACT;
    HANDLE rar = RAROpenArchiveEx(&open);
    if (!rar) return false;
    RARHeaderDataEx header = {};
    std::wstring folder = dest;
    int code = ERAR_SUCCESS;
    // Reads each header and extracts its entry until either call fails; a clean end shows as
    // ERAR_END_ARCHIVE from the header read, and any other code counts as failure.
    while ((code = RARReadHeaderEx(rar, &header)) == ERAR_SUCCESS &&
           (code = RARProcessFileW(rar, RAR_EXTRACT, &folder[0], nullptr)) == ERAR_SUCCESS) {
    }
    RARCloseArchive(rar);
    return code == ERAR_END_ARCHIVE;
}

// What a folder holds, as far as extraction sets it: every file and folder
// with its attributes, last write time and (files) bytes.
struct Node {
    DWORD attributes;
    uint64_t written;
    std::string bytes;
    bool operator==(const Node& o) const {
        return attributes == o.attributes && written == o.written && bytes == o.bytes;
    }
};
void PrintTo(const Node& n, std::ostream* os) {
    *os << "attributes 0x" << std::hex << n.attributes << std::dec << ", written " << n.written << ", "
        << n.bytes.size() << " bytes";
}

// Walks root+rel recursively, keying each entry by its path from root with a leading backslash,
// e.g. "\a\b.txt"; folders carry empty bytes.
void Snap(const std::wstring& root, const std::wstring& rel, std::map<std::wstring, Node>& out) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((root + rel + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const bool dir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The two halves of the last write time joined into one 64-bit count.
        Node node{found.dwFileAttributes,
                  (uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime,
                  dir ? "" : ReadAll(root + rel + name)};
        // Wine has no NTFS streams: the library's stream lands in a file
        // named host.txt:extra, stamped with the time it was written.
        if (name.find(L':') != std::wstring::npos) node.written = 0;
        out[rel + name] = node;
        if (dir) Snap(root, rel + name + L"\\", out);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

std::map<std::wstring, Node> Snapshot(const std::wstring& root) {
    std::map<std::wstring, Node> out;
    Snap(root, L"\\", out);
    return out;
}

std::string Narrow(const std::wstring& text) { return fs::path(text).string(); }

// ExtractArchive writes files beside the unpacking when the process may use
// a second processor, and on the unpacking thread when it has one: every
// test that takes a CpuMode runs both ways.
enum class CpuMode { All, One };
std::string CpuModeName(CpuMode mode) { return mode == CpuMode::All ? "AllCpus" : "OneCpu"; }

class ProcessCpus {
public:
    // Saves the current mask so the destructor can restore it. For One, saved_ & (~saved_ + 1)
    // keeps only the lowest set bit: 0b1100 becomes 0b0100, a single processor.
    explicit ProcessCpus(CpuMode mode) {
        DWORD_PTR system = 0;
        GetProcessAffinityMask(GetCurrentProcess(), &saved_, &system);
        if (mode == CpuMode::One) SetProcessAffinityMask(GetCurrentProcess(), saved_ & (~saved_ + 1));
    }
    ~ProcessCpus() { SetProcessAffinityMask(GetCurrentProcess(), saved_); }

private:
    DWORD_PTR saved_ = 0;
};

}  // namespace

// The extraction is compared with the folder the archive was built from, both in its list of files
// and folders and in each file's bytes.
TEST(ExtractArchive, NestedFoldersComeOutAsStored) {
    const std::wstring dest = WorkFolder() + L"\\dest";
    ASSERT_TRUE(ExtractArchive(dest, Fixture(L"nested.rar"), nullptr));

    const fs::path source = kFixtures + L"\\src\\nested";
    const auto expected = Tree(source);
    // Guards the fixture: without an empty folder and a three-level path the comparison would
    // prove less.
    ASSERT_TRUE(expected.count("a/empty/"));
    ASSERT_TRUE(expected.count("a/b/c/deep.txt"));
    EXPECT_EQ(Tree(dest), expected);
    for (const auto& rel : expected) {
        if (rel.back() == '/') continue;
        EXPECT_EQ(ReadAll(fs::path(dest) / rel), ReadAll(source / rel)) << rel;
    }
}

struct LauncherCase {
    const wchar_t* archive;
    const wchar_t* launcher;  // below the destination; nullptr: left unchanged
    const char* file;         // a launcher file that must be on disk
};
void PrintTo(const LauncherCase& c, std::ostream* os) { *os << ArchiveStem(c.archive); }

class LauncherFolder : public testing::TestWithParam<LauncherCase> {};

// The out-parameter gets the full path of the last folder below the top level that holds the
// launcher; a launcher only at the top leaves it untouched. In launcher_later the Old copy is on
// disk yet New\Bin, the later one, is reported.
TEST_P(LauncherFolder, IsTheLastLauncherBelowTheTopLevel) {
    const LauncherCase& c = GetParam();
    const std::wstring dest = WorkFolder() + L"\\x";
    std::wstring launcher = kSentinel;
    ASSERT_TRUE(ExtractArchive(dest, Fixture(c.archive), &launcher));
    EXPECT_EQ(launcher, c.launcher ? dest + L"\\" + c.launcher : kSentinel);
    EXPECT_TRUE(fs::exists(fs::path(dest) / c.file)) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Archives, LauncherFolder, testing::Values(
    LauncherCase{L"launcher_bin.rar", L"Bin", "Bin/HD-RunApp.exe"},
    LauncherCase{L"launcher_top.rar", nullptr, "HD-RunApp.exe"},
    LauncherCase{L"launcher_later.rar", L"New\\Bin", "Old/HD-RunApp.exe"}),
    [](const auto& info) { return ArchiveStem(info.param.archive); });

TEST(ExtractArchive, EmptyArchiveExtractsNothing) {
    const std::wstring dest = WorkFolder() + L"\\dest";
    std::wstring launcher = kSentinel;
    EXPECT_TRUE(ExtractArchive(dest, Fixture(L"empty.rar"), &launcher));
    EXPECT_TRUE(Tree(dest).empty());
    EXPECT_EQ(launcher, kSentinel);
}

class FirstFailure : public testing::TestWithParam<CpuMode> {};

// The third entry fails its check: the first two stay, the failed file is removed, the fourth is
// never reached, and the failure names the entry with the library's code.
TEST_P(FirstFailure, DamagedThirdEntryKeepsTheFirstTwoAndClosesTheArchive) {
    ProcessCpus cpus(GetParam());
    const std::wstring work = WorkFolder();
    const std::wstring archive = CopyArchive(L"damaged.rar", work);
    const std::wstring dest = work + L"\\dest";

    ExtractFailure failure;
    EXPECT_FALSE(ExtractArchive(dest, archive, nullptr, &failure));
    EXPECT_EQ(failure.file, L"three.txt") << "the entry that failed is named";
    EXPECT_EQ(failure.libraryCode, ERAR_BAD_DATA);
    EXPECT_EQ(ReadAll(dest + L"\\one.txt"), Payload("one.txt"));
    EXPECT_EQ(ReadAll(dest + L"\\two.txt"), Payload("two.txt"));
    EXPECT_FALSE(Exists(dest + L"\\three.txt")) << "a file that failed its check is not kept";
    EXPECT_FALSE(Exists(dest + L"\\four.txt"));
    // Deleting the private copy checks that the failure path closed the archive.
    EXPECT_TRUE(DeleteFileW(archive.c_str())) << "archive still open, error " << GetLastError();
}

TEST_P(FirstFailure, AnEntryThatCannotBeCreatedEndsTheExtractionThere) {
    ProcessCpus cpus(GetParam());
    const std::wstring dest = WorkFolder() + L"\\dest";
    // A folder called two.txt makes creating that file fail, so extraction stops at the second
    // entry with an error that is not a refusal of the name.
    fs::create_directories(fs::path(dest) / "two.txt");  // a folder where a file goes

    ExtractFailure failure;
    EXPECT_FALSE(ExtractArchive(dest, Fixture(L"damaged.rar"), nullptr, &failure));
    EXPECT_NE(failure.file.find(L"two.txt"), std::wstring::npos) << Narrow(failure.Describe());
    EXPECT_FALSE(failure.refused);
    EXPECT_EQ(ReadAll(dest + L"\\one.txt"), Payload("one.txt"));
    EXPECT_TRUE(fs::is_directory(fs::path(dest) / "two.txt"));
    EXPECT_FALSE(Exists(dest + L"\\three.txt"));
    EXPECT_FALSE(Exists(dest + L"\\four.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cpus, FirstFailure, testing::Values(CpuMode::All, CpuMode::One),
    [](const auto& info) { return CpuModeName(info.param); });

// Files already in the destination: older bytes, read-only, hidden.
void ExistingFiles(const std::wstring& dest) {
    const fs::path root(dest);
    fs::create_directories(root / "small" / "d0");
    fs::create_directories(root / "odd");
    // Longer than the archive's bytes, so a file not truncated on overwrite would keep a tail of
    // the old text.
    std::ofstream(root / "small" / "d0" / "f0.txt") << "older bytes, longer than the new ones ...........";
    std::ofstream(root / "small" / "d0" / "f12.txt") << "read-only";
    std::ofstream(root / "odd" / "plain.txt") << "hidden";
    SetFileAttributesW((dest + L"\\small\\d0\\f12.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((dest + L"\\odd\\plain.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
}

struct SameCase {
    const char* name;
    const wchar_t* archive;
    void (*prepare)(const std::wstring& dest);  // nullptr: an empty destination
};
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class SameAsTheLibrary : public testing::TestWithParam<std::tuple<SameCase, CpuMode>> {};

// Both folders get the same prepared content; the library extracts into one and ExtractArchive
// into the other, and the snapshots must match entry by entry in both directions.
TEST_P(SameAsTheLibrary, LeavesTheSameFilesAttributesAndTimes) {
    const SameCase& c = std::get<0>(GetParam());
    ProcessCpus cpus(std::get<1>(GetParam()));
    const std::wstring work = WorkFolder();
    const std::wstring ours = work + L"\\ours", library = work + L"\\library";
    fs::create_directories(ours);
    fs::create_directories(library);
    if (c.prepare) {
        c.prepare(ours);
        c.prepare(library);
    }

    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // Taken before either extraction, so a folder time at or after it was set during this run.
    const uint64_t started = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    ASSERT_TRUE(ExtractWithLibrary(library, Fixture(c.archive)));
    ASSERT_TRUE(ExtractArchive(ours, Fixture(c.archive), nullptr));

    const auto expected = Snapshot(library), got = Snapshot(ours);
    // More than three entries, so an extraction that wrote almost nothing cannot pass on a
    // near-empty comparison.
    ASSERT_GT(expected.size(), 3u);
    for (const auto& [rel, node] : expected) {
        auto it = got.find(rel);
        if (it == got.end()) {
            ADD_FAILURE() << Narrow(rel) << " is missing";
            continue;
        }
        Node theirs = node;
        // A folder the archive has no entry for keeps the time it was last
        // changed during the run, which no extraction sets.
        if ((node.attributes & FILE_ATTRIBUTE_DIRECTORY) && node.written >= started) theirs.written = it->second.written;
        EXPECT_EQ(it->second, theirs) << Narrow(rel);
    }
    // The reverse check catches anything ExtractArchive wrote that the library did not.
    for (const auto& [rel, node] : got)
        EXPECT_TRUE(expected.count(rel)) << Narrow(rel) << " is not the library's";
}

INSTANTIATE_TEST_SUITE_P(Archives, SameAsTheLibrary, testing::Combine(testing::Values(
    SameCase{"nested", L"nested.rar", nullptr},
    SameCase{"attributes", L"attrs.rar", nullptr},
    SameCase{"mixed", L"mixed.rar", nullptr},
    SameCase{"over_existing_files", L"mixed.rar", ExistingFiles},
    SameCase{"streams", L"streams.rar", nullptr}),
    testing::Values(CpuMode::All, CpuMode::One)),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" +
                                  CpuModeName(std::get<1>(info.param)); });

// Streams stored after host.txt must not be added to its bytes or to the next file's.
TEST(ExtractArchive, StreamsStoredAfterAFileStayOutOfItsBytes) {
    const std::wstring dest = WorkFolder() + L"\\dest";
    ASSERT_TRUE(ExtractArchive(dest, Fixture(L"streams.rar"), nullptr));
    EXPECT_EQ(ReadAll(dest + L"\\host.txt"), Payload("host.txt"));
    EXPECT_EQ(ReadAll(dest + L"\\after.txt"), Payload("after.txt"));
}

TEST(ExtractArchive, UnreadableArchivesFailWithoutExtracting) {
    const std::wstring work = WorkFolder();
    const std::wstring notRar = CopyArchive(L"not_rar.rar", work);
    EXPECT_FALSE(ExtractArchive(work + L"\\dest", notRar, nullptr));
    EXPECT_FALSE(ExtractArchive(work + L"\\dest", work + L"\\missing.rar", nullptr));
    // Neither failure creates the destination folder.
    EXPECT_FALSE(Exists(work + L"\\dest"));
    EXPECT_TRUE(DeleteFileW(notRar.c_str())) << "archive still open, error " << GetLastError();
}

struct TraversalCase {
    const wchar_t* archive;
    const wchar_t* hostile;   // the stored name
    bool extracted;           // the library already turns it into a safe name (C: -> C_)
};
void PrintTo(const TraversalCase& c, std::ostream* os) { *os << ArchiveStem(c.archive); }

class HostileNames : public testing::TestWithParam<TraversalCase> {};

// The destination sits two levels down at x\dest, so a name climbing one level lands in x, where
// the final sweep of the work folder finds it.
TEST_P(HostileNames, NeverLandOutsideTheDestination) {
    const TraversalCase& c = GetParam();
    const std::wstring work = WorkFolder();
    const std::wstring archive = CopyArchive(c.archive, work);
    const std::wstring dest = work + L"\\x\\dest";

    // Only the drive case extracts fully; the others fail at the hostile entry after before.txt,
    // so after.txt exists only when extracted is true.
    EXPECT_EQ(ExtractArchive(dest, archive, nullptr), c.extracted);
    EXPECT_EQ(ReadAll(dest + L"\\before.txt"), Payload("before.txt"));
    EXPECT_EQ(Exists(dest + L"\\after.txt"), c.extracted);

    // Where the name would land if it were simply joined to the folder or
    // taken as it stands.
    const std::wstring hostile = Expand(c.hostile);
    EXPECT_FALSE(Exists(FullPath(dest + L"\\" + hostile)));
    EXPECT_FALSE(Exists(FullPath(hostile)));
    EXPECT_TRUE(Tree(kFixtures + L"\\outside").empty());
    // Everything under the work folder must lie under x/dest, be the folder x itself, or be the
    // archive copy.
    for (const auto& rel : Tree(work)) {
        const bool inside = rel.rfind("x/dest/", 0) == 0 || rel == "x/" ||
                            rel == fs::path(c.archive).generic_string();
        EXPECT_TRUE(inside) << rel;
    }
    EXPECT_TRUE(DeleteFileW(archive.c_str())) << "archive still open, error " << GetLastError();
}

INSTANTIATE_TEST_SUITE_P(Archives, HostileNames, testing::Values(
    TraversalCase{L"trav_dotdot.rar", L"..\\escaped-dotdot.txt", false},
    TraversalCase{L"trav_midway.rar", L"sub\\..\\..\\escaped-midway.txt", false},
    TraversalCase{L"trav_rooted.rar", L"<outside>\\escaped-rooted.txt", false},
    TraversalCase{L"trav_unc.rar", L"\\\\localhost\\share\\escaped-unc.txt", false},
    TraversalCase{L"trav_drive.rar", L"Z:<outside>\\escaped-drive.txt", true},
    TraversalCase{L"trav_symlink.rar", L"link\\escaped-link.txt", false}),
    [](const auto& info) { return ArchiveStem(info.param.archive); });

TEST(ExtractArchive, DestinationMustFitTheLibraryBuffer) {
    const std::wstring work = WorkFolder();
    // With the work folder under 200 characters, length minus its size stays positive for every
    // length below.
    ASSERT_LT(work.size(), 200u) << "build folder too deep for this test";
    for (size_t length : {255u, 256u, 400u}) {
        std::wstring dest = work + L"\\";
        dest += std::wstring(length - dest.size(), L'd');
        ASSERT_EQ(dest.size(), length);
        // 255 characters fit the library's buffer and extract; 256 and 400 are rejected and leave
        // no launcher.
        const bool fits = length < 256;
        EXPECT_EQ(ExtractArchive(dest, Fixture(L"launcher_bin.rar"), nullptr), fits) << length;
        EXPECT_EQ(Exists(dest + L"\\Bin\\HD-RunApp.exe"), fits) << length;
    }
}

// A header that declares more than the drive has free ends the extraction
// before its data is read, with a full disk's error; an entry of open size,
// which the library would unpack as far as its data goes, is refused.
TEST(ExtractArchive, EntriesBeyondTheFreeSpaceOrOfOpenSizeAreNotUnpacked) {
    const struct {
        const wchar_t* archive;
        const wchar_t* stopped;  // the entry not unpacked
        bool diskFull;
    } cases[] = {
        {L"oversized.rar", L"big.bin", true},
        {L"open_size.rar", L"open.bin", false},
    };
    // The oversized header reports a full disk and is no refusal; the open-size entry is a refusal
    // without a full disk. Both keep before.txt and stop before after.txt.
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.archive));
        const std::wstring dest = WorkFolder() + L"\\dest";
        ExtractFailure failure;
        EXPECT_FALSE(ExtractArchive(dest, Fixture(c.archive), nullptr, &failure));
        EXPECT_EQ(failure.DiskFull(), c.diskFull) << Narrow(failure.Describe());
        EXPECT_EQ(failure.refused, !c.diskFull);
        EXPECT_EQ(ReadAll(dest + L"\\before.txt"), Payload("before.txt"));
        EXPECT_FALSE(Exists(dest + L"\\" + c.stopped));
        EXPECT_FALSE(Exists(dest + L"\\after.txt"));
    }
}

TEST(ExtractArchive, NameTooLongForWindowsPathsIsRefused) {
    const std::wstring dest = WorkFolder() + L"\\dest";
    ExtractFailure failure;
    EXPECT_FALSE(ExtractArchive(dest, Fixture(L"long_name.rar"), nullptr, &failure));
    EXPECT_TRUE(failure.refused);
    // The failure names the entry, 300 'n' characters plus ".txt".
    EXPECT_EQ(failure.file, std::wstring(300, L'n') + L".txt");
    EXPECT_EQ(ReadAll(dest + L"\\before.txt"), Payload("before.txt"));
    EXPECT_FALSE(Exists(dest + L"\\after.txt"));
}

// The check of a package before use: every entry read and its checksum
// tested, names judged as an extraction into dest would, nothing written.
TEST(TestArchive, FindsEveryFaultAnExtractionWouldMeetWithoutWriting) {
    const std::wstring work = WorkFolder();
    const std::wstring dest = work + L"\\dest";
    // Three cut copies of mixed.rar in the work folder: half of it, all but the last byte, and all
    // but the last 20 bytes.
    std::string whole = ReadAll(Fixture(L"mixed.rar"));
    std::ofstream(fs::path(work + L"\\cut.rar"), std::ios::binary).write(whole.data(), whole.size() / 2);
    std::ofstream(fs::path(work + L"\\cut_end.rar"), std::ios::binary).write(whole.data(), whole.size() - 1);
    std::ofstream(fs::path(work + L"\\cut_header.rar"), std::ios::binary).write(whole.data(), whole.size() - 20);
    // An empty expected file leaves which name is reported unchecked, though any failure must
    // still name something.
    const struct {
        std::wstring archive;
        bool ok;
        std::wstring file;  // the entry or file named as failing
        bool refused;
        bool diskFull = false;
    } cases[] = {
        {Fixture(L"nested.rar"), true, L"", false},
        {Fixture(L"launcher_bin.rar"), true, L"", false},
        {Fixture(L"damaged.rar"), false, L"three.txt", false},
        {work + L"\\cut.rar", false, L"", false},
        {work + L"\\cut_end.rar", false, work + L"\\cut_end.rar", false},
        {work + L"\\cut_header.rar", false, L"", false},
        {Fixture(L"not_rar.rar"), false, Fixture(L"not_rar.rar"), false},
        {Fixture(L"trav_dotdot.rar"), false, L"..\\escaped-dotdot.txt", true},
        {Fixture(L"trav_symlink.rar"), false, L"link", true},
        {Fixture(L"long_name.rar"), false, std::wstring(300, L'n') + L".txt", true},
        {Fixture(L"oversized.rar"), false, Fixture(L"oversized.rar"), false, true},
        {Fixture(L"open_size.rar"), false, L"open.bin", true},
    };
    // Success, the failing name, refusal and full-disk flags are checked against each case, and
    // dest must never appear; copies in the work folder are deleted to show the archive was
    // closed.
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.archive));
        ExtractFailure failure;
        EXPECT_EQ(TestArchive(c.archive, dest, &failure), c.ok) << Narrow(failure.Describe());
        if (!c.file.empty()) {
            EXPECT_EQ(failure.file, c.file) << Narrow(failure.Describe());
        }
        if (!c.ok) {
            EXPECT_NE(failure.file, L"") << "the failure names what failed";
        }
        EXPECT_EQ(failure.refused, c.refused);
        EXPECT_EQ(failure.DiskFull(), c.diskFull);
        EXPECT_FALSE(Exists(dest)) << "a test writes nothing";
        if (c.archive.rfind(work, 0) == 0) {
            EXPECT_TRUE(DeleteFileW(c.archive.c_str())) << "archive still open, error " << GetLastError();
        }
    }
}

// Names stay contained when every part is a plain name or a single "."; empty names, ".." parts
// anywhere, parts of only dots and spaces such as "..." or ". .", rooted, UNC and drive paths, and
// names with a colon as in a:stream are refused. "a..b" and "..a" pass because only whole parts
// are judged.
TEST(EntryNameRule, KeepsEntriesInsideTheDestination) {
    const struct { const wchar_t* name; bool contained; } cases[] = {
        {L"a.txt", true},          {L"a\\b\\c.txt", true},   {L"a/b.txt", true},
        {L".\\a.txt", true},       {L"a..b\\c", true},       {L"..a\\b", true},
        {L"", false},              {L"..", false},           {L"..\\a", false},
        {L"a\\..\\..\\b", false},  {L"a/../b", false},       {L"a\\..", false},
        {L"...\\a", false},        {L"a\\. .\\b", false},    {L"\\a", false},
        {L"/a", false},            {L"\\\\srv\\s\\a", false}, {L"C:\\a", false},
        {L"C:a", false},           {L"a:stream", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsContainedEntryName(c.name), c.contained) << testing::PrintToString(std::wstring(c.name));
}
