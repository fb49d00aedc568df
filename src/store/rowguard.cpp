// Guarded one-row updates and deletes, and the conditions they share with the datasets.
#include "store/rowguard.h"

#include "store/connection.h"
#include "store/engine.h"
#include "store/errors.h"

#include <QDate>

namespace rowguard {

namespace {
// Quotes a name as an identifier, doubling a closing bracket inside: a]b becomes [a]]b].
QString bracket(const QString &name)
{
    return QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QStringLiteral("]]"))
        + QLatin1Char(']');
}

// An empty string counts as no value, so a NULL cell and a cleared text field compare as the same.
bool isNone(const QVariant &v)
{
    return !v.isValid() || v.isNull()
        || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Runs a statement under the connection's own use: an idle file is let go afterwards.
template <class F> auto withConnection(Connection &db, F &&f)
{
    // Releases in the destructor, so it also happens when f throws, and only after f has returned
    // and its own locals, such as run's statement, are gone.
    struct Release
    {
        Connection &db;
        ~Release() { db.releaseIfIdle(); }
    } release { db };
    return f(db.engine());
}
} // namespace

bool same(const QVariant &a, const QVariant &b)
{
    if (isNone(a) || isNone(b))
        return isNone(a) && isNone(b);
    // Numbers of different types compare by value: 1, 1.0 and true are the same.
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate)
        return a.toDate() == b.toDate();
    return a.toString() == b.toString();
}

// Adds one "cell still holds this" condition. NULL needs "is null", because "=" with NULL is never
// true in SQL; it adds no value, which keeps placeholders and values in step.
void criterion(
    QStringList &where, QVariantList &values, const QString &column, const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull()) {
        where.append(bracket(column) + QStringLiteral(" is null"));
        return;
    }
    where.append(bracket(column) + QStringLiteral("=?"));
    values.append(stored);
}

qint64 run(Connection &db, const QString &sql, const QVariantList &values)
{
    return withConnection(db, [&](engine::Engine &e) {
        const auto q = e.prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            engine::bind(*q, i, values[i]);
        // A statement that yields a row counts as 1, which is how update's "select 1" reports that
        // the row is there.
        const bool row = q->step();
        return row ? qint64(1) : q->rowsChanged();
    });
}

// Only changed columns are set and checked against their stored values, so edits to different
// columns of one row don't conflict. With A stored as 1 and B as 2, new values 1 and 3 give "set
// [B]=? where [key]=? and [B]=?", bound to 3, the key and 2.
void update(Connection &db, const QString &table, const QString &keyColumn, const QVariant &key,
    const QList<QPair<QString, QVariant>> &values, const QHash<QString, QVariant> &stored)
{
    QStringList sets, where;
    QVariantList setValues, whereValues;
    if (!keyColumn.isEmpty()) {
        where.append(bracket(keyColumn) + QStringLiteral("=?"));
        whereValues.append(key);
    }
    for (const auto &[column, value] : values) {
        // A column absent from stored yields an invalid value, which criterion turns into "is
        // null".
        const QVariant old = stored.value(column);
        if (same(old, value))
            continue;
        sets.append(bracket(column) + QStringLiteral("=?"));
        setValues.append(value);
        criterion(where, whereValues, column, old);
    }
    // "1=1" can only go with the select: each changed column adds a condition, so an update has at
    // least one.
    const QString condition
        = where.isEmpty() ? QStringLiteral("1=1") : where.join(QStringLiteral(" and "));
    // Nothing changed: only whether the row is still there.
    const qint64 matched = sets.isEmpty()
        ? run(db,
            QStringLiteral("select 1 from ") + bracket(table) + QStringLiteral(" where ")
                + condition,
            whereValues)
        : run(db,
            QStringLiteral("update ") + bracket(table) + QStringLiteral(" set ")
                + sets.join(QLatin1Char(',')) + QStringLiteral(" where ") + condition,
            setValues + whereValues);
    if (matched == 0)
        throw ConflictError();
}

// Unlike update, this checks every stored column, so a change to any of them since the read stops
// the delete with ConflictError.
void remove(Connection &db, const QString &table, const QString &keyColumn, const QVariant &key,
    const QHash<QString, QVariant> &stored)
{
    QStringList where;
    QVariantList values;
    where.append(bracket(keyColumn) + QStringLiteral("=?"));
    values.append(key);
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        if (it.key() != keyColumn)
            criterion(where, values, it.key(), it.value());
    if (run(db,
            QStringLiteral("delete from ") + bracket(table) + QStringLiteral(" where ")
                + where.join(QStringLiteral(" and ")),
            values)
        == 0)
        throw ConflictError();
}

} // namespace rowguard
