// Storing and verifying operator passwords.
#pragma once

#include <QString>

namespace passwords {
// A salted one-way hash (Argon2id, "$argon2id$..." form) of the text.
QString hash(const QString &text);
// Whether a stored value is in hash form.
bool isHash(const QString &stored);
// Hash form: the typed text must hash to the stored value. Otherwise the stored
// text must equal the typed text exactly. Never throws.
bool verify(const QString &typed, const QString &stored);
} // namespace passwords
