// Locked memory and wiping through libsodium.
#include "store/secret.h"

#include <sodium.h>

#include <cstring>
#include <new>

namespace {
// Hands out zeroed libsodium memory and zeroes Qt strings before they let go of their characters.
// Both LockedBytes constructors go through the one that takes a size, which calls this first; the
// static makes sodium_init run once, and a failure throws bad_alloc each time.
void sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::bad_alloc();
}
} // namespace

LockedBytes::LockedBytes(std::size_t size)
    : m_size(size)
{
    sodiumReady();
    m_data = static_cast<unsigned char *>(sodium_malloc(size ? size : 1));
    if (!m_data)
        throw std::bad_alloc();
    sodium_memzero(m_data, size);
}

LockedBytes::LockedBytes(const char *data, std::size_t size)
    : LockedBytes(size)
{
    std::memcpy(m_data, data, size);
}

LockedBytes::~LockedBytes() { sodium_free(m_data); }

namespace secret {

namespace {
// Only heap-held text can be written; literals live in read-only memory.
template <class String> bool writable(String &s) { return s.data_ptr().d_ptr() != nullptr; }
} // namespace

void wipe(QString &text)
{
    if (writable(text) && text.isDetached())
        sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(QByteArray &bytes)
{
    if (writable(bytes) && bytes.isDetached())
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

void wipeShared(QString &text)
{
    // constData with the cast is deliberate: data() would detach a shared string, and the zeros
    // would land in a fresh copy.
    if (writable(text))
        sodium_memzero(
            const_cast<QChar *>(text.constData()), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace secret
