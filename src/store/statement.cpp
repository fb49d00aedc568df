// Statements with named parameters, and the binding of values shared with datasets.
#include "store/statement.h"

#include "store/connection.h"
#include "store/engineerror.h"
#include "store/errors.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDateTime>

void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        break;
    case QMetaType::QDate: {
        const QByteArray t = value.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(stmt, index, t.constData(), t.size(), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime: {
        const QByteArray t = value.toDateTime().date().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(stmt, index, t.constData(), t.size(), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QString: {
        const QString &t = *static_cast<const QString *>(value.constData());
        sqlite3_bind_text16(stmt, index, t.utf16(), int(t.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = value.toString().toUtf8();
        sqlite3_bind_text(stmt, index, t.constData(), t.size(), SQLITE_TRANSIENT);
        break;
    }
    }
}

QStringList parameterNames(sqlite3_stmt *stmt)
{
    QStringList names;
    const int n = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= n; ++i) {
        const char *name = sqlite3_bind_parameter_name(stmt, i);
        names.append(name ? QString::fromUtf8(name + 1) : QString());
    }
    return names;
}

void bindParams(sqlite3_stmt *stmt, const QHash<QString, QVariant> &params)
{
    const int n = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= n; ++i) {
        const char *name = sqlite3_bind_parameter_name(stmt, i);
        if (!name) {
            sqlite3_bind_null(stmt, i);
            continue;
        }
        // Names come back with their ":" prefix.
        const QString key = QString::fromUtf8(name + 1);
        bindValue(stmt, i, params.value(key));
    }
}

Statement::Statement(Connection &connection, const QString &sql, QObject *parent)
    : QObject(parent), m_connection(connection), m_sql(sql)
{
    m_connection.attach(this);
}

Statement::~Statement()
{
    finalize();
    m_connection.detach(this);
}

void Statement::setSql(const QString &sql)
{
    if (sql == m_sql)
        return;
    finalize();
    m_sql = sql;
}

void Statement::setParam(QAnyStringView name, const QVariant &value)
{
    const size_t n = m_params.size();
    for (size_t k = 0, i = m_nextParam; k < n; ++k, i = i + 1 == n ? 0 : i + 1)
        if (QAnyStringView::equal(m_params[i].first, name)) {
            m_params[i].second = value;
            m_nextParam = i + 1 == n ? 0 : i + 1;
            return;
        }
    QString key = name.toString();
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    for (auto &p : m_params)
        if (p.first == key) {
            p.second = value;
            return;
        }
    m_params.emplace_back(key, value);
    m_nextParam = 0;
    m_bindingStale = true;
}

void Statement::clearParams()
{
    m_params.clear();
    m_nextParam = 0;
    m_bindingStale = true;
}

void Statement::resolveBinding()
{
    m_binding.assign(size_t(m_paramNames.size()), -1);
    for (int i = 0; i < m_paramNames.size(); ++i)
        for (size_t p = 0; p < m_params.size(); ++p)
            if (m_params[p].first == m_paramNames[i]) {
                m_binding[size_t(i)] = int(p);
                break;
            }
    m_bindingStale = false;
}

void Statement::finalize()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

int Statement::execSQL()
{
    sqlite3 *db = m_connection.handle();
    if (!m_stmt) {
        const QByteArray sql = m_sql.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), sql.size(), &m_stmt, nullptr) != SQLITE_OK) {
            const DataError error = engine::lastError(db);
            m_stmt = nullptr;
            m_connection.releaseIfIdle();
            throw error;
        }
        m_paramNames = parameterNames(m_stmt);
        m_textBuffers.assign(size_t(m_paramNames.size()), QByteArray());
        m_bindingStale = true;
    }
    if (m_bindingStale)
        resolveBinding();
    for (int i = 0; i < int(m_binding.size()); ++i) {
        const int slot = m_binding[size_t(i)];
        const QVariant *v = slot >= 0 ? &m_params[size_t(slot)].second : nullptr;
        if (v && v->typeId() == QMetaType::QString) {
            // Text goes through one reused UTF-8 buffer per parameter that the engine
            // reads in place (no copy, no allocation once the buffer is large enough).
            const QString &t = *static_cast<const QString *>(v->constData());
            QByteArray &buf = m_textBuffers[i];
            buf.resize(qsizetype(m_encoder.requiredSpace(t.size())));
            char *end = m_encoder.appendToBuffer(buf.data(), t);
            sqlite3_bind_text(m_stmt, i + 1, buf.constData(), int(end - buf.constData()),
                              SQLITE_STATIC);
        } else {
            bindValue(m_stmt, i + 1, v ? *v : QVariant());
        }
    }
    const int rc = sqlite3_step(m_stmt);
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const DataError error = engine::lastError(db);
        m_connection.releaseIfIdle();
        throw error;
    }
    const int changed = sqlite3_changes(db);
    m_lastInsertId = sqlite3_last_insert_rowid(db);
    m_connection.releaseIfIdle();
    return changed;
}

qint64 Statement::lastInsertId() const
{
    return m_lastInsertId;
}
