// Statements with named parameters, and the binding of values shared with datasets.
#include "store/statement.h"

#include "store/connection.h"
#include "store/engine.h"
#include "store/errors.h"

#include <QDate>
#include <QDateTime>

// Runs one SQL text repeatedly over a single prepared query, with values given by name or by
// place. Execution prepares on demand, binds each parameter from its typed place if one is set and
// otherwise from the named values, then steps once and resets. Names are matched to places through
// an index table, rebuilt only after a prepare or a change in the list of names. Dropping the
// prepared query keeps the SQL text and the values, so a later run can prepare again and carry on.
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
        // A parameter without a name has nothing to look up in the map, so it becomes NULL.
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
    // Places belong to the old text, so values set by place go. Named values stay and are matched
    // against the new text after the next prepare.
    m_typed.clear();
    m_typedCount = 0;
}

void Statement::setParam(QAnyStringView name, const QVariant &value)
{
    const size_t n = m_params.size();
    // Searches in a ring from the expected name: with a, b, c set in that order for every row,
    // each is found at the first comparison, and after c the start wraps round to a.
    for (size_t k = 0, i = m_nextParam; k < n; ++k, i = i + 1 == n ? 0 : i + 1)
        if (QAnyStringView::equal(m_params[i].first, name)) {
            m_params[i].second = value;
            m_nextParam = i + 1 == n ? 0 : i + 1;
            return;
        }
    QString key = name.toString();
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    // A value set by place under this name gives way to the named one.
    if (m_typedCount > 0)
        if (const int i = int(m_paramNames.indexOf(key));
            i >= 0 && size_t(i) < m_typed.size() && m_typed[size_t(i)].kind != Typed::None) {
            m_typed[size_t(i)].kind = Typed::None;
            --m_typedCount;
        }
    // Names are stored without their colon, so ":bh" misses the search above and is found here as
    // "bh".
    for (auto &p : m_params)
        if (p.first == key) {
            p.second = value;
            return;
        }
    m_params.emplace_back(key, value);
    m_nextParam = 0;
    // Only a new name makes the table stale: it holds positions in m_params, not values, so
    // replacing a value leaves it valid.
    m_bindingStale = true;
}

void Statement::clearParams()
{
    m_params.clear();
    m_nextParam = 0;
    // The table still points at entries that are now gone, so it must be rebuilt before the next
    // binding.
    m_bindingStale = true;
    m_typed.clear();
    m_typedCount = 0;
}

int Statement::paramIndex(QAnyStringView name)
{
    try {
        prepared();
    } catch (const DataError &) {
        m_connection.releaseIfIdle();
        throw;
    }
    QString key = name.toString();
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    return int(m_paramNames.indexOf(key));
}

Statement::TypedValue &Statement::typedSlot(int index)
{
    // The names are known only after a prepare, so a setter called before the first one throws
    // here; paramIndex prepares and so comes first.
    if (index < 0 || index >= int(m_paramNames.size()))
        throw DataError(QStringLiteral("语句没有第 %1 个参数").arg(index + 1));
    if (m_typed.size() < size_t(m_paramNames.size()))
        m_typed.resize(size_t(m_paramNames.size()));
    TypedValue &v = m_typed[size_t(index)];
    // The place is counted before it has a kind, so each caller must set one at once, or the next
    // call would count it again.
    if (v.kind == Typed::None)
        ++m_typedCount;
    return v;
}

void Statement::setText(int index, QStringView text)
{
    TypedValue &v = typedSlot(index);
    QByteArray &buf = m_textBuffers[size_t(index)];
    // The buffer is sized for the longest possible encoding, so the true length comes from the end
    // pointer: 张三 takes 6 bytes.
    buf.resize(qsizetype(m_encoder.requiredSpace(text.size())));
    char *end = m_encoder.appendToBuffer(buf.data(), text);
    v.kind = Typed::Text;
    v.textSize = end - buf.constData();
}

void Statement::setDouble(int index, double value)
{
    TypedValue &v = typedSlot(index);
    v.kind = Typed::Double;
    v.real = value;
}

void Statement::setInt(int index, qint64 value)
{
    TypedValue &v = typedSlot(index);
    v.kind = Typed::Int;
    v.integer = value;
}

void Statement::setNull(int index) { typedSlot(index).kind = Typed::Null; }

void Statement::resolveBinding()
{
    // For parameters bh, mc and values stored as mc, bh the table becomes 1, 0. A name without a
    // value keeps -1, which execSQL binds as NULL.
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

engine::Query &Statement::prepared()
{
    if (!m_query) {
        m_query = m_connection.engine().prepare(m_sql);
        // The same text gives the same parameters: the buffers of texts set by place stay.
        const QStringList names = parameterNames(*m_query);
        if (names != m_paramNames || m_textBuffers.size() != size_t(names.size())) {
            m_paramNames = names;
            m_textBuffers.assign(size_t(m_paramNames.size()), QByteArray());
            // With other names a place may mean another parameter, so values set by place are not
            // carried over.
            m_typed.clear();
            m_typedCount = 0;
        }
        m_bindingStale = true;
    }
    return *m_query;
}

int Statement::execSQL()
{
    qint64 changed = 0;
    try {
        engine::Query &q = prepared();
        if (m_bindingStale)
            resolveBinding();
        for (int i = 0; i < int(m_binding.size()); ++i) {
            if (m_typedCount > 0 && size_t(i) < m_typed.size()) {
                const TypedValue &t = m_typed[size_t(i)];
                switch (t.kind) {
                case Typed::None:
                    // This break leaves only the switch, so an unset place goes on to the named
                    // value below, while the continue in the other cases moves to the next
                    // parameter.
                    break;
                case Typed::Null:
                    q.bindNull(i);
                    continue;
                case Typed::Int:
                    q.bindInt(i, t.integer);
                    continue;
                case Typed::Double:
                    q.bindDouble(i, t.real);
                    continue;
                case Typed::Text:
                    q.bindText(i, m_textBuffers[size_t(i)].constData(), t.textSize);
                    continue;
                }
            }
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
            // A failed step must reset the query too, since it is kept and bound again on the next
            // run.
            q.reset();
            throw;
        }
        // The count and the key are copied out before the reset and before the connection may be
        // released; nothing reads the query after that.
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
