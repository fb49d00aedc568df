// Storing and verifying operator passwords.
#pragma once

#include <QString>
#include <QVariant>

namespace passwords {
// A salted one-way hash (Argon2id, "$argon2id$..." form) of the text. Throws DataError
// when the memory for hashing cannot be had.
QString hash(const QString &text);
// Whether a stored value is in hash form.
bool isHash(const QString &stored);
// Hash form: the typed text must hash to the stored value. Otherwise the stored
// text must equal the typed text exactly. Never throws.
bool verify(const QString &typed, const QString &stored);
// As verify, for a column value: an absent (null) stored password admits nobody.
bool verifyStored(const QString &typed, const QVariant &stored);
} // namespace passwords
