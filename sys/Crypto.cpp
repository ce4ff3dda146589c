#include "sys/Crypto.h"
#include "sys/Handles.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace sys {
namespace {

struct AlgTraits {
    static BCRYPT_ALG_HANDLE invalid() { return nullptr; }
    static void close(BCRYPT_ALG_HANDLE h) { BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashTraits {
    static BCRYPT_HASH_HANDLE invalid() { return nullptr; }
    static void close(BCRYPT_HASH_HANDLE h) { BCryptDestroyHash(h); }
};
struct KeyTraits {
    static BCRYPT_KEY_HANDLE invalid() { return nullptr; }
    static void close(BCRYPT_KEY_HANDLE h) { BCryptDestroyKey(h); }
};
using AlgHandle = UniqueHandle<BCRYPT_ALG_HANDLE, AlgTraits>;
using HashHandle = UniqueHandle<BCRYPT_HASH_HANDLE, HashTraits>;
using KeyHandle = UniqueHandle<BCRYPT_KEY_HANDLE, KeyTraits>;

// Records the first failing status for the caller.
class Status {
public:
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

class Sha256Stream {
public:
    explicit Sha256Stream(Status& status) : status_(status) {}
    bool Open() {
        return !status_.Failed(BCryptOpenAlgorithmProvider(alg_.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
               !status_.Failed(BCryptCreateHash(alg_.get(), hash_.put(), nullptr, 0, nullptr, 0, 0));
    }
    bool Feed(const void* data, std::size_t size) {
        const auto* p = static_cast<const UCHAR*>(data);
        while (size > 0) {
            const ULONG n = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
            if (status_.Failed(BCryptHashData(hash_.get(), const_cast<UCHAR*>(p), n, 0))) return false;
            p += n;
            size -= n;
        }
        return true;
    }
    bool Finish(Sha256Digest* digest) {
        return !status_.Failed(
            BCryptFinishHash(hash_.get(), digest->data(), static_cast<ULONG>(digest->size()), 0));
    }

private:
    Status& status_;
    AlgHandle alg_;
    HashHandle hash_;
};

}  // namespace

bool Sha256(const void* data, std::size_t size, Sha256Digest* digest, unsigned long* statusOut) {
    Status status(statusOut);
    Sha256Stream s(status);
    return s.Open() && s.Feed(data, size) && s.Finish(digest);
}

bool Sha256OfFile(const std::wstring& path, Sha256Digest* digest, unsigned long* error) {
    Status status(error);
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        status.Set(GetLastError());
        return false;
    }
    Sha256Stream s(status);
    if (!s.Open()) return false;
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            status.Set(GetLastError());
            return false;
        }
        if (got == 0) break;
        if (!s.Feed(block.data(), got)) return false;
    }
    return s.Finish(digest);
}

bool VerifyEcdsaP256(const EcdsaP256Key& publicKey, const void* message, std::size_t size,
                     const EcdsaP256Signature& signature, unsigned long* statusOut) {
    Status status(statusOut);
    Sha256Digest digest;
    if (!Sha256(message, size, &digest, statusOut)) return false;

    AlgHandle alg;
    if (status.Failed(BCryptOpenAlgorithmProvider(alg.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
        return false;
    const BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::vector<UCHAR> blob(sizeof(header) + publicKey.size());
    std::memcpy(blob.data(), &header, sizeof(header));
    std::memcpy(blob.data() + sizeof(header), publicKey.data(), publicKey.size());
    KeyHandle key;
    if (status.Failed(BCryptImportKeyPair(alg.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.put(), blob.data(),
                                          static_cast<ULONG>(blob.size()), 0)))
        return false;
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
    const HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    const auto gen = advapi ? reinterpret_cast<GenRandom>(reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")))
                            : nullptr;
    return gen && gen(out, static_cast<ULONG>(size));
}

}  // namespace sys
