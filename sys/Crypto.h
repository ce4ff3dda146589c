#pragma once
// SHA-256 (sys/Sha256.h: the system's provider is too slow under Wine to hash
// a package within the download's hand-over) and ECDSA P-256 verification
// from the system's own cryptography (CNG).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sys {

using Sha256Digest = std::array<uint8_t, 32>;
using EcdsaP256Key = std::array<uint8_t, 64>;        // x || y, big-endian
using EcdsaP256Signature = std::array<uint8_t, 64>;  // r || s, big-endian

// SHA-256 of a buffer. Always true; *status receives 0.
bool Sha256(const void* data, std::size_t size, Sha256Digest* digest, unsigned long* status = nullptr);

// SHA-256 of a whole file, read in large blocks. False when the file cannot
// be opened or read (*error: the Win32 error).
bool Sha256OfFile(const std::wstring& path, Sha256Digest* digest, unsigned long* error = nullptr);

// True only when signature is a valid ECDSA P-256 signature over
// SHA-256(message) by publicKey. *status receives the provider's NTSTATUS
// (STATUS_INVALID_SIGNATURE for a signature that does not verify).
bool VerifyEcdsaP256(const EcdsaP256Key& publicKey, const void* message, std::size_t size,
                     const EcdsaP256Signature& signature, unsigned long* status = nullptr);

// size bytes from the system's random generator (CNG's, else RtlGenRandom).
// False when neither gives any; *status receives CNG's NTSTATUS.
bool RandomBytes(void* out, std::size_t size, unsigned long* status = nullptr);

}  // namespace sys
