/*
 * Provides SHA-256 through the in-house Sha256Hasher, ECDSA P-256 verification through CNG, and
 * random bytes from CNG with advapi32's generator as a fallback. The handle wrappers close CNG's
 * algorithm and key handles when they leave scope. Status gives every function one way to fill the
 * caller's optional status or error output.
 */
#include "sys/Crypto.h"
#include "sys/Handles.h"
#include "sys/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace sys {
namespace {

struct AlgTraits {
    // A null handle counts as empty, so UniqueHandle does not close it.
    static BCRYPT_ALG_HANDLE invalid() { return nullptr; }
    static void close(BCRYPT_ALG_HANDLE h) { BCryptCloseAlgorithmProvider(h, 0); }
};
struct KeyTraits {
    static BCRYPT_KEY_HANDLE invalid() { return nullptr; }
    static void close(BCRYPT_KEY_HANDLE h) { BCryptDestroyKey(h); }
};
using AlgHandle = UniqueHandle<BCRYPT_ALG_HANDLE, AlgTraits>;
using KeyHandle = UniqueHandle<BCRYPT_KEY_HANDLE, KeyTraits>;

// Records the first failing status for the caller.
class Status {
public:
    // When the caller passes no pointer, writes go to ignored_, so the later calls need no null
    // checks. The output starts at 0, meaning success.
    explicit Status(unsigned long* out) : out_(out ? out : &ignored_) { *out_ = 0; }
    bool Failed(NTSTATUS status) {
        if (BCRYPT_SUCCESS(status)) return false;
        *out_ = static_cast<unsigned long>(status);
        return true;
    }
    void Set(unsigned long code) { *out_ = code; }

private:
    unsigned long ignored_ = 0;
    unsigned long* out_;
};

}  // namespace

bool Sha256(const void* data, std::size_t size, Sha256Digest* digest, unsigned long* statusOut) {
    if (statusOut) *statusOut = 0;
    Sha256Hasher hasher;
    hasher.Update(data, size);
    *digest = hasher.Finish();
    return true;
}

bool Sha256OfFile(const std::wstring& path, Sha256Digest* digest, unsigned long* error) {
    Status status(error);
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        status.Set(GetLastError());
        return false;
    }
    Sha256Hasher hasher;
    // The file is read in 1 MiB blocks so that a large package is never held in memory whole.
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            status.Set(GetLastError());
            return false;
        }
        // A successful read that returns 0 bytes marks the end of the file.
        if (got == 0) break;
        hasher.Update(block.data(), got);
    }
    *digest = hasher.Finish();
    return true;
}

bool VerifyEcdsaP256(const EcdsaP256Key& publicKey, const void* message, std::size_t size,
                     const EcdsaP256Signature& signature, unsigned long* statusOut) {
    Status status(statusOut);
    Sha256Digest digest;
    if (!Sha256(message, size, &digest, statusOut)) return false;

    AlgHandle alg;
    if (status.Failed(BCryptOpenAlgorithmProvider(alg.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
        return false;
    // The blob is an 8-byte header (the magic and 32 bytes per coordinate) followed by x and y, 72
    // bytes in all.
    const BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::vector<UCHAR> blob(sizeof(header) + publicKey.size());
    std::memcpy(blob.data(), &header, sizeof(header));
    std::memcpy(blob.data() + sizeof(header), publicKey.data(), publicKey.size());
    KeyHandle key;
    if (status.Failed(BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.put(), blob.data(),
                                          static_cast<ULONG>(blob.size()), 0)))
        return false;
    // The signature is checked against the digest, not the message. A signature that does not
    // verify gives a failing status, so the function returns false and the status is recorded.
    return !status.Failed(BCryptVerifySignature(key.get(), nullptr, digest.data(),
                                                static_cast<ULONG>(digest.size()),
                                                const_cast<UCHAR*>(signature.data()),
                                                static_cast<ULONG>(signature.size()), 0));
}

bool RandomBytes(void* out, std::size_t size, unsigned long* statusOut) {
    Status status(statusOut);
    if (!status.Failed(BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(size),
                                       BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return true;
    // Older systems lack the preferred generator: advapi32's, by its exported name.
    using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    // GetModuleHandleW only finds advapi32 if it is already loaded in this process; it does not
    // load it.
    const HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    const auto gen = advapi ? reinterpret_cast<GenRandom>(reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")))
                            : nullptr;
    // Returns false when the module or the export is missing, or when the generator itself fails.
    // *status still holds CNG's failing code.
    return gen && gen(out, static_cast<ULONG>(size));
}

}  // namespace sys
