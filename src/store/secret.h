// Secrets in memory: the database key in locked memory, and wiping passwords once used.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

// Bytes in memory that libsodium guards and locks where the system allows (kept out of swap
// and core files) and wipes when freed.
class LockedBytes
{
public:
    explicit LockedBytes(std::size_t size);
    LockedBytes(const char *data, std::size_t size);
    ~LockedBytes();
    LockedBytes(const LockedBytes &) = delete;
    LockedBytes &operator=(const LockedBytes &) = delete;

    unsigned char *data() { return m_data; }
    const unsigned char *data() const { return m_data; }
    const char *chars() const { return reinterpret_cast<const char *>(m_data); }
    std::size_t size() const { return m_size; }

private:
    unsigned char *m_data;
    std::size_t m_size;
};

namespace secret {
// Overwrites the text's characters with zeros and empties it, when this string alone holds
// them (a copy shared with someone else is only let go of).
void wipe(QString &text);
void wipe(QByteArray &bytes);
// Overwrites the characters also where other strings share them, then empties this one. For
// a password taken from its box: the box's own copy is the same characters.
void wipeShared(QString &text);

// Wipes a string (QString or QByteArray) when the scope ends, however it ends.
template <class String> class WipeOnExit
{
public:
    explicit WipeOnExit(String &s)
        : m_s(s)
    { }
    ~WipeOnExit() { wipe(m_s); }
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;

private:
    String &m_s;
};
} // namespace secret
