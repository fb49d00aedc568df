// Statements with named parameters, and the binding of values shared with datasets.
#include "store/statement.h"

#include "store/connection.h"
#include "store/engine.h"
#include "store/errors.h"

#include <QDate>
#include <QDateTime>

QStringList parameterNames(const engine::Query &query)
{
    QStringList names;
    const int n = query.parameterCount();
    for (int i = 0; i < n; ++i)
        names.append(query.parameterName(i));
    return names;
}

void bindParams(engine::Query &query, const QHash<QString, QVariant> &params)
{
    const int n = query.parameterCount();
    for (int i = 0; i < n; ++i) {
        const QString name = query.parameterName(i);
        if (name.isEmpty())
            query.bindNull(i);
        else
            engine::bind(query, i, params.value(name));
    }
}

Statement::Statement(Connection &connection, const QString &sql, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_sql(sql)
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
    for (auto &p : m_params)
        if (QAnyStringView::equal(p.first, name)) {
            p.second = value;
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
}

void Statement::clearParams() { m_params.clear(); }

void Statement::finalize() { m_query.reset(); }

int Statement::execSQL()
{
    qint64 changed = 0;
    try {
        engine::Engine &db = m_connection.engine();
        if (!m_query) {
            m_query = db.prepare(m_sql);
            m_paramNames = parameterNames(*m_query);
            m_textBuffers.assign(size_t(m_paramNames.size()), QByteArray());
        }
        engine::Query &q = *m_query;
        for (int i = 0; i < m_paramNames.size(); ++i) {
            const QVariant *v = nullptr;
            for (const auto &p : m_params)
                if (p.first == m_paramNames[i]) {
                    v = &p.second;
                    break;
                }
            if (v && v->typeId() == QMetaType::QString) {
                // Text goes through one reused UTF-8 buffer per parameter that the engine
                // reads in place (no copy, no allocation once the buffer is large enough).
                const QString &t = *static_cast<const QString *>(v->constData());
                QByteArray &buf = m_textBuffers[size_t(i)];
                buf.resize(qsizetype(m_encoder.requiredSpace(t.size())));
                char *end = m_encoder.appendToBuffer(buf.data(), t);
                q.bindText(i, buf.constData(), end - buf.constData());
            } else {
                engine::bind(q, i, v ? *v : QVariant());
            }
        }
        try {
            q.step();
        } catch (...) {
            q.reset();
            throw;
        }
        changed = q.rowsChanged();
        m_lastInsertId = q.insertedKey();
        q.reset();
    } catch (const DataError &) {
        m_connection.releaseIfIdle();
        throw;
    }
    m_connection.releaseIfIdle();
    return int(changed);
}

qint64 Statement::lastInsertId() const { return m_lastInsertId; }
