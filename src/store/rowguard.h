// Writes to one row that name the row's key and the values it had when it was read, so that a
// row another clerk changed or deleted meanwhile is reported instead of overwritten.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class Connection;

namespace rowguard {

// Whether two cells hold the same value: numbers by value, an empty text the same as none.
bool same(const QVariant &a, const QVariant &b);

// Appends the condition that `column` still holds `stored` ("[c]=?" with its value, or
// "[c] is null") to `where` and `values`.
void criterion(
    QStringList &where, QVariantList &values, const QString &column, const QVariant &stored);

// Writes those of `values` (column, value) that differ from the row's `stored` values, to the
// row of `table` whose `keyColumn` is `key`, naming the key and the stored value of every
// column it changes. No row matched: ConflictError, nothing written. With nothing to change it
// only checks that the row is still there. A table of one row and no key: keyColumn empty.
void update(Connection &db, const QString &table, const QString &keyColumn, const QVariant &key,
    const QList<QPair<QString, QVariant>> &values, const QHash<QString, QVariant> &stored);

// Deletes the row of `table` whose `keyColumn` is `key` if every column of `stored` still
// holds its value; ConflictError otherwise.
void remove(Connection &db, const QString &table, const QString &keyColumn, const QVariant &key,
    const QHash<QString, QVariant> &stored);

// Runs one statement with positional values; gives the rows it changed.
qint64 run(Connection &db, const QString &sql, const QVariantList &values);

} // namespace rowguard
