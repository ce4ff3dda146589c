// SHA-256 (our own, against the system's provider) and the platform's ECDSA as the setup uses them, the signed-reply
// decision, package checks and the records of unpacked files, under Wine.
#include "net/FileRecords.h"
#include "net/PackageCheck.h"
#include "net/ReplyTrust.h"
#include "net/SignedReply.h"
#include "sys/Crypto.h"

#include "support/WinTestSupport.h"

#include <gtest/gtest.h>

#include <bcrypt.h>

#include <random>
#include <string>

using namespace testsupport;

namespace {

// Renders a digest as text through HexText, so it can be compared with SystemSha256's result and
// the expected strings.
std::wstring Hex(const sys::Sha256Digest& d) { return HexText(d.data(), d.size()); }

// The folder is removed and made again, so each test starts from an empty temp\trust_tests\<name>
// and never reads a file an earlier run left.
std::wstring TestFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"trust_tests\\" + name;
    RemoveTree(folder);
    MakeFolder(folder);
    return folder;
}

// A reply signed for id 40001, key 1 and kNonce with tests/trust/reply-test-key.pem
// (public point kKey); kOtherKey is reply-test-key-2.pem's.
const std::wstring kKey =
    L"04803cd2cc68f6e994f6fe5237c06dc0d2a9e534eab30f9e1f01f43a373730ade752072a8ef17a688b0d3a6c514b0c8fbc117f2d"
    L"700c46e9598147d7b564d9c750";
// A second valid public point, used to show that a reply signed under one key fails under another.
const std::wstring kOtherKey =
    L"0432ea8cc804de72ace338ded5b4454cdee2f73f099277f54bba7adcc24e840e09a5369c3bea372ce2f1fc5a05239f34f99c0ba3834"
    L"64736a14129394ae9bfdfbc";
// The nonce the reply was signed for; the replay case changes one digit of it.
const std::wstring kNonce = L"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// The reply body: '#'-separated name:value fields ending in a newline; the cases below change
// single fields of it and expect rejection.
const std::string kBody =
    "success#player:http://h/p.rar#player_sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    "#apk:http://h/a.apk#name:Game Title\n";
// The signature as 128 hex digits; cutting two digits off or upper-casing them are cases of their
// own below.
const std::string kSig =
    "4f06d834558b0c73dc952854d52cf571978f0ab3c5b287999417e85136fae652"
    "76e15dca2c3678a2f184cf23b2da02cf550599bf1e81f69aebf91edff8a388e8";

}  // namespace

namespace {

// The system's provider, as a second opinion on our own.
std::wstring SystemSha256(const std::string& data) {
    // If opening the provider or creating the hash fails, digest stays all zeros and that text is
    // returned, so the comparison with our own hash fails instead of crashing; the handles are
    // freed in reverse order of creation.
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    sys::Sha256Digest digest{};
    if (BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0))) {
        BCryptHashData(hash, reinterpret_cast<UCHAR*>(const_cast<char*>(data.data())), static_cast<ULONG>(data.size()), 0);
        BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    }
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
    return Hex(digest);
}

}  // namespace

// The setup's SHA-256 as built for Windows (with the processor's SHA
// instructions where it has them) agrees with the system's on every length
// around the block and buffer edges.
TEST(Sha256, AgreesWithTheSystemsOwn) {
    // A fixed seed makes every run hash the same bytes, so a failing length can be reproduced.
    std::mt19937 random(7);
    const std::wstring folder = TestFolder(L"sha_lengths");
    // 55 and 56 straddle the padding edge (55 + 1 marker byte + 8 length bytes is exactly 64, 56
    // needs a second block), 63 to 65 straddle the 64-byte block, and the 1 MiB lengths straddle
    // the file reader's buffer.
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 1000u, (1u << 20) - 1, 1u << 20, (1u << 20) + 65}) {
        std::string data(length, '\0');
        for (char& ch : data) ch = static_cast<char>(random());
        sys::Sha256Digest digest{};
        ASSERT_TRUE(sys::Sha256(data.data(), data.size(), &digest));
        EXPECT_EQ(Hex(digest), SystemSha256(data)) << length;
        // Each length overwrites the same file "m", so the file and in-memory hashes are compared
        // on identical bytes.
        WriteFile(folder + L"\\m", data);
        ASSERT_TRUE(sys::Sha256OfFile(folder + L"\\m", &digest));
        EXPECT_EQ(Hex(digest), SystemSha256(data)) << length << " from a file";
    }
}

// The setup hashes packages on its workers, whose stacks Windows aligns to 4
// bytes only: the vector code must not take more for granted.
struct HashWork {
    // 100000 bytes is enough to run the vector code through many blocks on the worker's stack.
    std::string data = std::string(100000, 'x');
    sys::Sha256Digest digest{};
};

DWORD WINAPI HashOnThread(void* param) {
    auto* work = static_cast<HashWork*>(param);
    sys::Sha256(work->data.data(), work->data.size(), &work->digest);
    return 0;
}

TEST(Sha256, RunsOnAThreadOfItsOwn) {
    HashWork work;
    // Stack size 0 takes the default, the same kind of stack the setup's workers get.
    HANDLE thread = CreateThread(nullptr, 0, HashOnThread, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // A 10 s limit turns a hang on the thread into a failure instead of a stuck test.
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(Hex(work.digest), SystemSha256(work.data));
}

TEST(PlatformSha256, ReproducesTheStandardVectors) {
    struct Case { std::string message; const wchar_t* digest; };
    const Case cases[] = {
        {"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         L"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    const std::wstring folder = TestFolder(L"sha");
    for (const Case& c : cases) {
        sys::Sha256Digest digest{};
        ASSERT_TRUE(sys::Sha256(c.message.data(), c.message.size(), &digest));
        EXPECT_EQ(Hex(digest), c.digest) << c.message.size() << " bytes";
        // From a file too: a million bytes cross the reader's block boundary.
        WriteFile(folder + L"\\m", c.message);
        sys::Sha256Digest fromFile{};
        ASSERT_TRUE(sys::Sha256OfFile(folder + L"\\m", &fromFile));
        EXPECT_EQ(Hex(fromFile), c.digest) << c.message.size() << " bytes from a file";
    }
    unsigned long error = 0;
    sys::Sha256Digest none{};
    // The third argument receives the system error, here the one for a missing file.
    EXPECT_FALSE(sys::Sha256OfFile(folder + L"\\missing", &none, &error));
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

TEST(SignedReply, OnlyAValidSignatureForItsOwnIdKeyAndNonceIsAccepted) {
    const std::string signedReply = kBody + "#sig:" + kSig;
    std::string changedHash = signedReply;
    // The character after "_sha256:" is the first digit of player_sha256, a '0' in kBody, so this
    // changes one digit of the hash the reply vouches for.
    changedHash[changedHash.find("_sha256:") + 8] = '1';
    std::string upperSig = kSig;
    for (char& c : upperSig) c = static_cast<char>(toupper(c));
    std::wstring otherNonce = kNonce;
    // Changing the first digit from '0' to '1' gives a nonce of the right form that the reply was
    // not signed for.
    otherNonce[0] = L'1';
    // The key's second argument is its number; the "another number" case shows the number is part
    // of what was signed.
    const ReplyKey key1(kKey, L"1");
    struct Case {
        const char* what;
        std::string reply;
        std::wstring id;
        ReplyKey key;
        std::wstring nonce;
        bool accepted;
    };
    const Case cases[] = {
        {"valid", signedReply, L"40001", key1, kNonce, true},
        {"valid, line break after", signedReply + "\r\n", L"40001", key1, kNonce, true},
        {"valid, upper-case digits", kBody + "#sig:" + upperSig, L"40001", key1, kNonce, true},
        {"no signature", kBody, L"40001", key1, kNonce, false},
        {"another key", signedReply, L"40001", ReplyKey(kOtherKey, L"1"), kNonce, false},
        {"the same key under another number", signedReply, L"40001", ReplyKey(kKey, L"2"), kNonce, false},
        {"replayed: signed for another request's nonce", signedReply, L"40001", key1, otherNonce, false},
        {"body changed", "S" + signedReply.substr(1), L"40001", key1, kNonce, false},
        {"name changed", std::string(signedReply).replace(signedReply.find("Game"), 4, "Gamf"), L"40001", key1,
         kNonce, false},
        {"hash changed", changedHash, L"40001", key1, kNonce, false},
        {"another id", signedReply, L"40002", key1, kNonce, false},
        {"text after the signature", signedReply + "#apk:http://evil/a.apk", L"40001", key1, kNonce, false},
        {"signature of zeros", kBody + "#sig:" + std::string(128, '0'), L"40001", key1, kNonce, false},
        {"signature cut short", kBody + "#sig:" + kSig.substr(2), L"40001", key1, kNonce, false},
        {"no key built in: signed", signedReply, L"40001", ReplyKey(), L"", true},
        {"no key built in: unsigned", kBody, L"40001", ReplyKey(), L"", true},
        {"no key built in: another id", signedReply, L"40002", ReplyKey(), L"", true},
    };
    for (const Case& c : cases) {
        // body starts as "untouched", so a rejected reply must not be what gets parsed and an
        // accepted one must replace it.
        std::string body = "untouched";
        EXPECT_EQ(AcceptReply(c.reply, c.id, c.key, c.nonce, &body), c.accepted) << c.what;
        if (!c.accepted) continue;
        // With a key the signature, and any trailing line break, is stripped and exactly kBody
        // remains; without a key the reply is passed on unchanged.
        EXPECT_EQ(body, c.key.Keyed() ? kBody : c.reply) << c.what << ": what gets parsed";
    }
    std::string body;
    // Replacing the leading "04" with "03" leaves a key of the same length that is not an
    // uncompressed point, and it must be refused, not trusted.
    EXPECT_FALSE(AcceptReply(signedReply, L"40001", ReplyKey(L"03" + kKey.substr(2)), kNonce, &body))
        << "a key that is no point";
    EXPECT_FALSE(AcceptReply(signedReply, L"40001", ReplyKey(kKey.substr(2)), kNonce, &body)) << "a key without its 04";
}

TEST(SignedReply, EachRequestGetsANewNonceFromTheSystem) {
    std::wstring first, second;
    ASSERT_TRUE(NewReplyNonce(&first));
    ASSERT_TRUE(NewReplyNonce(&second));
    // 64 lower-case hex digits are 32 random bytes; two calls in a row must differ.
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of(L"0123456789abcdef"), std::wstring::npos) << Narrow(first);
    EXPECT_NE(first, second);
}

TEST(PackageCheck, ADamagedFileIsDeletedAndAGoodOneKept) {
    const std::wstring folder = TestFolder(L"check");
    // The same "abc" digest as the standard vector above.
    const std::wstring abc = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    struct Case { const char* what; std::string content; std::wstring expected; PackageCheck result; bool kept; };
    const Case cases[] = {
        {"matches", "abc", abc, PackageCheck::Matches, true},
        {"one byte changed", "abd", abc, PackageCheck::Damaged, false},
        {"cut short", "ab", abc, PackageCheck::Damaged, false},
        {"no hash given", "abd", L"", PackageCheck::NoHash, true},
    };
    for (const Case& c : cases) {
        const std::wstring path = folder + L"\\package.rar";
        WriteFile(path, c.content);
        EXPECT_EQ(CheckPackageFile(path, c.expected), c.result) << c.what;
        EXPECT_EQ(Exists(path), c.kept) << c.what;
    }
    // A missing package counts as Damaged, not NoHash.
    EXPECT_EQ(CheckPackageFile(folder + L"\\missing.rar", abc), PackageCheck::Damaged);
}

TEST(FileRecords, AFolderMatchesOnlyWhatWasRecorded) {
    struct Case {
        const char* what;
        void (*change)(const std::wstring& folder);
        bool matches;
    };
    const Case cases[] = {
        {"as recorded", [](const std::wstring&) {}, true},
        {"a library replaced", [](const std::wstring& f) { WriteFile(f + L"\\engine.dll", "MZ evil"); }, false},
        {"a file in a subfolder replaced", [](const std::wstring& f) { WriteFile(f + L"\\sub\\data.bin", "x"); }, false},
        {"a library added", [](const std::wstring& f) { WriteFile(f + L"\\version.dll", "MZ"); }, false},
        {"a file removed", [](const std::wstring& f) { DeleteFileW((f + L"\\zlib1.dll").c_str()); }, false},
        {"the program's output written", [](const std::wstring& f) { WriteFile(f + L"\\info", "out"); }, true},
        {"no record", [](const std::wstring& f) { ClearRecordedFolder(f); MakeFolder(f); }, false},
    };
    for (const Case& c : cases) {
        // The folder is rebuilt and recorded afresh for each case, so one case's change never
        // carries into the next.
        const std::wstring folder = TestFolder(L"records\\xlsdk");
        MakeFolder(folder + L"\\sub");
        WriteFile(folder + L"\\engine.dll", "MZ engine");
        WriteFile(folder + L"\\zlib1.dll", "MZ zlib");
        WriteFile(folder + L"\\sub\\data.bin", "data");
        ASSERT_TRUE(RecordFolder(folder)) << c.what;
        c.change(folder);
        // "info" is the one name allowed to differ from the record, which is why writing it still
        // matches.
        EXPECT_EQ(FolderMatchesRecord(folder, L"info"), c.matches) << c.what;
    }
    // The record lives where only an administrator writes.
    const std::wstring folder = TestFolder(L"records\\apptool");
    WriteFile(folder + L"\\aapt.exe", "MZ tool");
    ASSERT_TRUE(RecordFolder(folder));
    HKEY key = nullptr;
    // The record is kept under HKLM at kFileRecordsKey; opening it proves RecordFolder wrote
    // there.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFileRecordsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(ClearRecordedFolder(folder));
    // Clearing deletes the recorded folder itself, not just its record.
    EXPECT_FALSE(Exists(folder));
    MakeFolder(folder);
    WriteFile(folder + L"\\aapt.exe", "MZ tool");
    // The same file with the same bytes is rewritten, so the only difference from before is the
    // missing record.
    EXPECT_FALSE(FolderMatchesRecord(folder)) << "clearing removed the record too";
}
