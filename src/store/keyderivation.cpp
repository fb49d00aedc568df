// PBKDF2-HMAC-SHA1 over the SHA-1 compression of OpenSSL, with the HMAC pads hashed once.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "store/keyderivation.h"

#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

namespace keyderivation {

namespace {

// Hash states that have already taken in the key's inner and outer pad block. An HMAC starts from
// copies of them, so each round of 20 bytes costs two compressions instead of four.
struct Pads
{
    SHA_CTX inner;
    SHA_CTX outer;
};

// One block of the output: U1 = HMAC(P, S || INT(index)), Ui = HMAC(P, Ui-1), T = U1 ^ ... ^ Uc.
void block(const Pads &pads, const unsigned char *salt, std::size_t saltSize, int rounds,
    unsigned index, unsigned char *out, std::size_t size)
{
    unsigned char u[SHA_DIGEST_LENGTH];
    unsigned char t[SHA_DIGEST_LENGTH];
    const unsigned char big[4]
        = { static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
              static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index) };
    SHA_CTX c = pads.inner;
    SHA1_Update(&c, salt, saltSize);
    SHA1_Update(&c, big, sizeof big);
    SHA1_Final(u, &c);
    c = pads.outer;
    SHA1_Update(&c, u, sizeof u);
    SHA1_Final(u, &c);
    std::memcpy(t, u, sizeof t);
    // Starts at 1 because U1 is already in t; a round count of 1 or less therefore gives U1 alone.
    for (int i = 1; i < rounds; ++i) {
        c = pads.inner;
        SHA1_Update(&c, u, sizeof u);
        SHA1_Final(u, &c);
        c = pads.outer;
        SHA1_Update(&c, u, sizeof u);
        SHA1_Final(u, &c);
        for (std::size_t j = 0; j < sizeof t; ++j)
            t[j] ^= u[j];
    }
    // size is at most 20; the last block of the output may take only the front of t.
    std::memcpy(out, t, size);
    sodium_memzero(u, sizeof u);
    sodium_memzero(t, sizeof t);
    sodium_memzero(&c, sizeof c);
}

} // namespace

void pbkdf2Sha1(const unsigned char *password, std::size_t passwordSize, const unsigned char *salt,
    std::size_t saltSize, int rounds, unsigned char *out, std::size_t outSize)
{
    // The HMAC key: the password, or its digest when longer than a block; then the two pads.
    unsigned char key[SHA_CBLOCK] = {};
    // A password of 64 bytes is used as it is; one of 65 becomes its 20-byte digest, and the rest
    // of key stays zero.
    if (passwordSize > SHA_CBLOCK)
        SHA1(password, passwordSize, key);
    else
        std::memcpy(key, password, passwordSize);
    unsigned char pad[SHA_CBLOCK];
    Pads pads;
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = key[i] ^ 0x36;
    SHA1_Init(&pads.inner);
    SHA1_Update(&pads.inner, pad, sizeof pad);
    for (int i = 0; i < SHA_CBLOCK; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA1_Init(&pads.outer);
    SHA1_Update(&pads.outer, pad, sizeof pad);
    sodium_memzero(key, sizeof key);
    sodium_memzero(pad, sizeof pad);

    // Rounded up: 32 bytes give (32 + 19) / 20 = 2 blocks of 20 and 12 bytes, and 0 bytes give
    // none.
    const std::size_t blocks = (outSize + SHA_DIGEST_LENGTH - 1) / SHA_DIGEST_LENGTH;
    std::vector<std::future<void>> others;
    for (std::size_t b = 1; b < blocks; ++b) {
        const std::size_t size
            = std::min<std::size_t>(SHA_DIGEST_LENGTH, outSize - b * SHA_DIGEST_LENGTH);
        // pads is shared by reference and only read, and each block writes its own range of out,
        // so no lock is needed. b counts from 0, block numbers from 1.
        const auto work = [&pads, salt, saltSize, rounds, b, out, size] {
            block(pads, salt, saltSize, rounds, unsigned(b + 1), out + b * SHA_DIGEST_LENGTH, size);
        };
        try {
            others.push_back(std::async(std::launch::async, work));
        } catch (const std::system_error &) {
            work(); // no thread to be had: one block after the other
        }
    }
    // The calling thread works out the first block itself, so a single-block key starts no thread.
    if (blocks > 0)
        block(pads, salt, saltSize, rounds, 1, out,
            std::min<std::size_t>(SHA_DIGEST_LENGTH, outSize));
    // Every thread must be done before pads is wiped, since they copy from it in each round.
    for (auto &f : others)
        f.get();
    sodium_memzero(&pads, sizeof pads);
}

} // namespace keyderivation
