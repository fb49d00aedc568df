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
            m_bindingStale = true;
        }
        engine::Query &q = *m_query;
        if (m_bindingStale)
            resolveBinding();
        for (int i = 0; i < int(m_binding.size()); ++i) {
            const int slot = m_binding[size_t(i)];
            const QVariant *v = slot >= 0 ? &m_params[size_t(slot)].second : nullptr;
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
