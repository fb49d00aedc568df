// The passphrase key derivation of the database files (PBKDF2 with HMAC-SHA1), computed with
// its output blocks side by side.
#pragma once

#include <cstddef>

namespace keyderivation {

// PBKDF2-HMAC-SHA1 of `password` and `salt` with `rounds` rounds into `out` (`outSize` bytes),
// the same bytes as OpenSSL's PKCS5_PBKDF2_HMAC_SHA1. Each 20-byte block of the output is
// independent of the others, so they are worked out on threads of their own: a 32-byte key
// takes the time of one block instead of two.
void pbkdf2Sha1(const unsigned char *password, std::size_t passwordSize, const unsigned char *salt,
    std::size_t saltSize, int rounds, unsigned char *out, std::size_t outSize);

} // namespace keyderivation
