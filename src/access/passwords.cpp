// Operator passwords: Argon2id hashes through libsodium, plain text for values written earlier.
#include "access/passwords.h"

#include "store/errors.h"
#include "store/secret.h"

#include <sodium.h>

#include <QByteArray>

namespace passwords {

namespace {
bool sodiumReady()
{
    // The static runs sodium_init once, on the first call; it gives 0 when it sets up, 1 when that
    // was done before and -1 on failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

QString hash(const QString &text)
{
    sodiumReady();
    QByteArray utf8 = text.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, utf8.constData(), utf8.size(),
        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Wiped before rc is looked at, so the UTF-8 copy is cleared on the throwing path too.
    secret::wipe(utf8);
    if (rc != 0)
        throw DataError(QStringLiteral("内存不足，无法保存密码"));
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool verifyStored(const QString &typed, const QVariant &stored)
{
    // Null is sorted out before verify, because toString would turn it into an empty text, which
    // an empty typed password equals.
    return stored.isValid() && !stored.isNull() && verify(typed, stored.toString());
}

bool verify(const QString &typed, const QString &stored)
{
    if (!isHash(stored))
        return typed == stored;
    sodiumReady();
    const QByteArray s = stored.toLatin1();
    // STRBYTES counts the closing zero, so a hash has at most STRBYTES - 1 characters.
    if (s.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray utf8 = typed.toUtf8();
    const bool ok = crypto_pwhash_str_verify(s.constData(), utf8.constData(), utf8.size()) == 0;
    secret::wipe(utf8);
    return ok;
}

} // namespace passwords
