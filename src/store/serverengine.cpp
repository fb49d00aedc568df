// The server engine: connecting, rewriting and preparing SQL, running it, telling errors apart.
#include "store/serverengine.h"

#include "store/changelog.h"
#include "store/migration.h"
#include "store/schema.h"
#include "store/serverlog.h"
#include "store/transfer.h"

#include <QRegularExpression>
#include <QUrl>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

namespace server {

namespace {

// PostgreSQL type identifiers of the columns the register uses.
constexpr Oid boolOid = 16, int8Oid = 20, int2Oid = 21, int4Oid = 23, textOid = 25, float4Oid = 700,
              float8Oid = 701, varcharOid = 1043, dateOid = 1082, numericOid = 1700,
              bpcharOid = 1042;

ColumnKind kindOf(Oid type)
{
    switch (type) {
    case boolOid:
        return ColumnKind::Boolean;
    case int2Oid:
    case int4Oid:
    case int8Oid:
        return ColumnKind::Integer;
    case float4Oid:
    case float8Oid:
    case numericOid:
        return ColumnKind::Real;
    case dateOid:
        return ColumnKind::Date;
    case textOid:
    case varcharOid:
    case bpcharOid:
        return ColumnKind::Text;
    default:
        return ColumnKind::Dynamic;
    }
}

// The server's words on one line: libpq indents its hints with tabs on lines of their own.
QString serverText(const char *text) { return QString::fromUtf8(text).simplified(); }

// The clerk's sentence for a failure the server names by its SQLSTATE.
QString sentenceFor(const QByteArray &state)
{
    if (state == "40P01" || state == "40001")
        return QStringLiteral("与其他用户的操作发生冲突（死锁或串行化失败），操作未完成，请重试。");
    if (state == "42501")
        return QStringLiteral("没有访问数据库中这张数据表的权限，请与数据库管理员联系。");
    if (state == "53100")
        return QStringLiteral("数据库服务器磁盘空间不足，数据未能写入。");
    if (state == "57014")
        return QStringLiteral("数据库服务器上的操作超时，已被取消，数据未写入。");
    if (state == "42P01")
        return QStringLiteral("数据库中缺少本系统的数据表。");
    if (state.startsWith("23"))
        return QStringLiteral("数据不符合数据库的约束（例如值重复或缺少必填的值），未能写入。");
    if (state == "22P02" || state == "22007" || state == "22008" || state == "22003")
        return QStringLiteral("数据的格式或范围不符合数据库的要求，未能写入。");
    if (state.startsWith("53"))
        return QStringLiteral("数据库服务器资源不足，操作未能完成。");
    return QStringLiteral("数据库服务器拒绝了这项操作。");
}

DataError withServerText(const QString &sentence, const QString &serverMessage)
{
    if (serverMessage.isEmpty())
        return DataError(sentence);
    return DataError(sentence + QStringLiteral("（") + serverMessage + QStringLiteral("）"));
}

// What the server said when a connection could not be made, in the clerk's words. libpq
// gives only the text here; the server's own words follow the sentence in every case.
DataError connectFailure(PGconn *conn, const QString &server)
{
    const QString message = conn ? serverText(PQerrorMessage(conn)) : QString();
    QString host = conn && PQhost(conn) ? QString::fromUtf8(PQhost(conn)) : QString();
    const QString port = conn && PQport(conn) ? QString::fromUtf8(PQport(conn)) : QString();
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("password authentication failed"))
        || lower.contains(QLatin1String("no password supplied"))
        || lower.contains(QLatin1String("authentication failed"))
        || lower.contains(QLatin1String("no pg_hba.conf entry"))
        || lower.contains(QLatin1String("role \"")))
        return withServerText(
            QStringLiteral(
                "数据库服务器拒绝登录：用户名或密码不对，或服务器不允许本机以该用户登录。"),
            message);
    if (lower.contains(QLatin1String("database \""))
        && lower.contains(QLatin1String("does not exist")))
        return withServerText(
            QStringLiteral("数据库服务器 %1:%2 上没有所设置的数据库。").arg(host, port), message);
    if (lower.contains(QLatin1String("invalid connection option"))
        || lower.contains(QLatin1String("missing \"=\""))
        || lower.contains(QLatin1String("invalid uri"))
        || lower.contains(QLatin1String("definition of service")))
        return withServerText(
            QStringLiteral("设置文件中的数据库服务器连接（Server=%1）写法不对。").arg(server),
            message);
    if (lower.contains(QLatin1String("certificate")) || lower.contains(QLatin1String("ssl")))
        return withServerText(
            QStringLiteral("无法与数据库服务器 %1:%2 建立加密连接（证书未通过验证）。")
                .arg(host, port),
            message);
    return withServerText(QStringLiteral("无法连接数据库服务器 %1:%2").arg(host, port), message);
}

void dropNotice(void *, const char *) { }

// The name of the table an insert writes to, or empty.
QString insertTable(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*insert\\s+into\\s+\\[([^\\]]+)\\]"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

struct Result
{
    PGresult *r;
    explicit Result(PGresult *res)
        : r(res)
    { }
    ~Result() { PQclear(r); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    bool ok() const
    {
        const ExecStatusType s = PQresultStatus(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
};

} // namespace

// ---- rewriting ----------------------------------------------------------------------------

namespace {
bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
} // namespace

namespace {
// Rows come from the file in key order where the statement names no order (a table's rows
// are stored by key); from the server in the order it happens to hold them, which an update
// changes. A plain selection from one table with a key gets that order here, and
// "select distinct([c]) from [t]" gives its values in the order they first occur by key.
QString inKeyOrder(const QString &sql, const std::function<QString(const QString &)> &keyOf)
{
    static const QRegularExpression distinct(
        QStringLiteral("^\\s*select\\s+distinct\\s*\\(?\\s*(\\[[^\\]]+\\])\\s*\\)?\\s+from\\s+"
                       "\\[([^\\]]+)\\]\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = distinct.match(sql);
    if (m.hasMatch()) {
        const QString key = keyOf(m.captured(2));
        if (key.isEmpty())
            return sql;
        return QStringLiteral("select %1 from [%2] group by %1 order by min([%3])")
            .arg(m.captured(1), m.captured(2), key);
    }
    // A column list without expressions, one table, no order, grouping or limit of its own.
    static const QRegularExpression plain(
        QStringLiteral("^\\s*select\\s+[^(]*?\\bfrom\\s+(\\(.*\\bfrom\\s+)?\\[([^\\]]+)\\]"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression other(
        QStringLiteral("\\b(order|group|limit|union|join|distinct|having)\\b|\\]\\s*,\\s*\\[[^\\]]+"
                       "\\]\\s*(where|$)|"
                       "\\b(count|sum|max|min|avg|total)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    const auto p = plain.match(sql);
    if (!p.hasMatch() || other.match(sql).hasMatch())
        return sql;
    const QString key = keyOf(p.captured(2));
    if (key.isEmpty())
        return sql;
    return sql + QStringLiteral(" order by [%1]").arg(key);
}
} // namespace

namespace {
// One ORDER BY list being copied: where it stands and what its current item said so far.
struct OrderList
{
    int depth = 0; // of parentheses around it
    qsizetype itemStart = 0; // in the output
    bool descending = false;
    bool nullsGiven = false;
};

// The column an ORDER BY item names, without its table and direction; empty for an expression.
QString orderedColumn(QString item)
{
    static const QRegularExpression direction(
        QStringLiteral("\\s+(asc|desc)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(
        QStringLiteral("^(?:(?:\"(?:[^\"]|\"\")*\"|\\w+)\\.)?(?:\"((?:[^\"]|\"\")*)\"|(\\w+))$"));
    item = item.trimmed().remove(direction);
    const auto m = column.match(item);
    if (!m.hasMatch())
        return {};
    return m.capturedLength(1) ? m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\""))
                               : m.captured(2);
}
} // namespace

QByteArray rewrite(const QString &sql, QStringList *names,
    const std::function<bool(const QString &column)> &neverNull)
{
    QString out;
    out.reserve(sql.size() + 16);
    // The file sorts nulls before every value; the server after, unless told.
    std::vector<OrderList> orders;
    int depth = 0;
    const auto endItem = [&] {
        OrderList &o = orders.back();
        const QString column = orderedColumn(out.mid(o.itemStart));
        if (!o.nullsGiven && !(neverNull && !column.isEmpty() && neverNull(column))) {
            qsizetype end = out.size();
            while (end > o.itemStart && out.at(end - 1).isSpace())
                --end;
            out.insert(
                end, o.descending ? QStringLiteral(" nulls last") : QStringLiteral(" nulls first"));
        }
        o.descending = o.nullsGiven = false;
    };
    const auto inOrderList = [&] { return !orders.empty() && orders.back().depth == depth; };
    QStringList named;
    int positional = 0;
    const qsizetype n = sql.size();
    bool createTable = false;
    QStringList words; // the statement's first words, to know a CREATE TABLE
    // The next word after position i (skipping blanks), lower case.
    const auto wordAt = [&](qsizetype i, qsizetype *end) {
        while (i < n && sql.at(i).isSpace())
            ++i;
        qsizetype j = i;
        while (j < n && isWordChar(sql.at(j)))
            ++j;
        if (end)
            *end = j;
        return sql.mid(i, j - i).toLower();
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or identifier, doubled quotes inside: copied as it stands.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = sql.indexOf(QLatin1Char(']'), i + 1);
            const qsizetype end = close < 0 ? n : close;
            out += QLatin1Char('"');
            out += sql.mid(i + 1, end - i - 1).replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out += QLatin1Char('"');
            i = close < 0 ? n : close + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype eol = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype end = eol < 0 ? n : eol;
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype close = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype end = close < 0 ? n : close + 2;
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char(':') && i + 1 < n && isWordStart(sql.at(i + 1))
            && (i == 0 || sql.at(i - 1) != QLatin1Char(':'))) {
            qsizetype j = i + 1;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype at = named.indexOf(name);
            if (at < 0) {
                named.append(name);
                at = named.size() - 1;
            }
            out += QLatin1Char('$') + QString::number(at + 1);
            i = j;
        } else if (c == QLatin1Char('?')) {
            qsizetype j = i + 1;
            while (j < n && sql.at(j).isDigit())
                ++j;
            const int number = j > i + 1 ? sql.mid(i + 1, j - i - 1).toInt() : ++positional;
            positional = std::max(positional, number);
            out += QLatin1Char('$') + QString::number(number);
            i = j;
        } else if (isWordStart(c) && (i == 0 || !isWordChar(sql.at(i - 1)))) {
            qsizetype j = i;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            const QString word = sql.mid(i, j - i);
            const QString lower = word.toLower();
            if (inOrderList()) {
                if (lower == QLatin1String("desc"))
                    orders.back().descending = true;
                else if (lower == QLatin1String("nulls"))
                    orders.back().nullsGiven = true;
                else if (lower == QLatin1String("limit") || lower == QLatin1String("offset")
                    || lower == QLatin1String("fetch") || lower == QLatin1String("for")
                    || lower == QLatin1String("union") || lower == QLatin1String("except")
                    || lower == QLatin1String("intersect")) {
                    endItem();
                    orders.pop_back();
                }
            }
            if (words.size() < 2) {
                words.append(lower);
                createTable
                    = words == QStringList { QStringLiteral("create"), QStringLiteral("table") };
            }
            qsizetype after = j;
            if (lower == QLatin1String("order") && wordAt(j, &after) == QLatin1String("by")) {
                out += QStringView(sql).mid(i, after - i);
                orders.push_back({ depth, out.size() });
                j = after;
            } else if (lower == QLatin1String("like")) {
                // The file's like ignores the case of Latin letters; the server's ilike does too.
                out += QStringLiteral("ilike");
            } else if (lower == QLatin1String("ifnull")) {
                out += QStringLiteral("coalesce");
            } else if (lower == QLatin1String("instr")) {
                out += QStringLiteral("strpos");
            } else if (createTable && lower == QLatin1String("integer")
                && wordAt(j, &after) == QLatin1String("primary")
                && wordAt(after, &after) == QLatin1String("key")
                && wordAt(after, &after) == QLatin1String("autoincrement")) {
                // Keys the database numbers, which a copy may still give explicitly.
                out += QStringLiteral("integer generated by default as identity primary key");
                j = after;
            } else if (createTable && lower == QLatin1String("double")
                && wordAt(j, nullptr) != QLatin1String("precision")) {
                out += QStringLiteral("double precision");
            } else if (createTable && lower == QLatin1String("text")) {
                // Texts sort by code point, as the file sorts them.
                out += QStringLiteral("text collate \"C\"");
            } else {
                out += word;
            }
            i = j;
        } else {
            if (c == QLatin1Char('(')) {
                ++depth;
            } else if (c == QLatin1Char(')') || c == QLatin1Char(';')) {
                if (inOrderList()) {
                    endItem();
                    orders.pop_back();
                }
                if (c == QLatin1Char(')'))
                    --depth;
            } else if (c == QLatin1Char(',') && inOrderList()) {
                endItem();
                orders.back().itemStart = out.size() + 1;
            }
            out += c;
            ++i;
        }
    }
    while (!orders.empty()) {
        endItem();
        orders.pop_back();
    }
    if (names)
        *names = named;
    return out.toUtf8();
}

// ---- queries ------------------------------------------------------------------------------

ServerQuery::ServerQuery(ServerEngine &engine, std::shared_ptr<const Prepared> prepared)
    : m_engine(engine)
    , m_prepared(std::move(prepared))
    , m_values(size_t(m_prepared->parameters))
    , m_null(size_t(m_prepared->parameters), 1)
{ }

ServerQuery::~ServerQuery() { PQclear(m_result); }

void ServerQuery::setValue(int index, const char *bytes, qsizetype size)
{
    m_values[size_t(index)].assign(bytes, size_t(size));
    m_null[size_t(index)] = false;
}

void ServerQuery::bindInt(int index, qint64 value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    setValue(index, buf, r.ptr - buf);
}

void ServerQuery::bindDouble(int index, double value)
{
    // The shortest text that reads back as the same double.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    setValue(index, buf, r.ptr - buf);
}

void ServerQuery::bindDate(int index, const QDate &value)
{
    if (!value.isValid()) {
        bindNull(index);
        return;
    }
    const QByteArray t = value.toString(Qt::ISODate).toUtf8();
    setValue(index, t.constData(), t.size());
}

bool ServerQuery::step()
{
    if (!m_ran) {
        const auto run = [this] {
            const int n = m_prepared->parameters;
            std::vector<const char *> values(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                values[size_t(i)] = m_null[size_t(i)] ? nullptr : m_values[size_t(i)].c_str();
            PQclear(m_result);
            m_result = PQexecPrepared(m_engine.handle(), m_prepared->name.c_str(), n,
                values.data(), nullptr, nullptr, 0);
            const ExecStatusType s = PQresultStatus(m_result);
            if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
                const DataError error = m_engine.failure(m_result);
                PQclear(m_result);
                m_result = nullptr;
                throw error;
            }
            if (m_prepared->writes)
                m_engine.wroteOnce();
        };
        // A change outside a transaction commits on its own, its records sealed by the server;
        // the log's context goes first when it changed.
        if (m_prepared->changes && m_engine.logged() && !m_engine.inTransaction())
            m_engine.sendContext();
        run();
        m_ran = true;
        m_row = -1;
        m_rows = PQntuples(m_result);
        const char *changed = PQcmdTuples(m_result);
        m_changed = changed && *changed ? std::atoll(changed) : 0;
        if (m_prepared->keyColumn >= 0 && m_rows > 0)
            m_insertedKey = std::atoll(PQgetvalue(m_result, 0, m_prepared->keyColumn));
    }
    if (m_row + 1 >= m_rows) {
        m_row = m_rows;
        return false;
    }
    ++m_row;
    m_current.moveTo(m_result, m_row);
    return true;
}

void ServerQuery::reset()
{
    PQclear(m_result);
    m_result = nullptr;
    m_ran = false;
    m_row = -1;
    m_rows = 0;
    m_current.moveTo(nullptr, -1);
}

// ---- the engine ---------------------------------------------------------------------------

ServerEngine::~ServerEngine() { PQfinish(m_conn); }

DataError ServerEngine::failure(const PGresult *result)
{
    const QByteArray state
        = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    const QString message
        = serverText(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn));
    if (PQstatus(m_conn) == CONNECTION_BAD || state.startsWith("08") || state == "57P01"
        || state == "57P02" || state == "57P03") {
        m_lost = true;
        return withServerText(
            QStringLiteral("与数据库服务器的连接已中断，本次操作未完成，未提交的修改已撤销；"
                           "下次操作时将重新连接。"),
            message);
    }
    DataError error = withServerText(sentenceFor(state), message);
    if (state == "40P01" || state == "40001")
        error.setGaveWay();
    return error;
}

void ServerEngine::run(const QByteArray &sql)
{
    const bool changes = changesRegister(sql, false);
    if (changes && m_logged && !m_inTransaction)
        sendContext();
    const Result r(PQexec(m_conn, sql.constData()));
    if (!r.ok())
        throw failure(r.r);
    if (changesRegister(sql))
        wroteOnce();
}

ResultPtr ServerEngine::query(const QByteArray &sql, const QList<QByteArray> &params)
{
    std::vector<const char *> values;
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    ResultPtr r(PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                    nullptr, nullptr, 0),
        &PQclear);
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        throw failure(r.get());
    return r;
}

void ServerEngine::inTransactionOfItsOwn(const std::function<void()> &work)
{
    if (m_inTransaction) {
        work();
        return;
    }
    begin();
    try {
        work();
        commit();
    } catch (...) {
        if (m_inTransaction && !m_lost) {
            try {
                rollback();
            } catch (const DataError &) {
            }
        }
        m_inTransaction = false;
        throw;
    }
}

bool changesRegister(const QByteArray &serverSql, bool counted)
{
    // Every insert, update or delete of a register table moves its change counter by one
    // (a statement trigger); the engine's bookkeeping tables have none, nor has the log. A
    // statement that starts with "with" writes where its insert, update or delete does.
    QByteArray text = serverSql.trimmed();
    if (text.contains("gdzc_"))
        return false;
    const QByteArray lower = text.toLower();
    qsizetype start = 0;
    if (lower.startsWith("with")) {
        start = -1;
        for (const char *word : { "insert into ", "update ", "delete from " }) {
            const qsizetype at = lower.indexOf(word);
            if (at > 0 && (start < 0 || at < start))
                start = at;
        }
        if (start < 0)
            return false;
    } else {
        const QByteArray head = lower.left(6);
        if (head != "insert" && head != "update" && head != "delete")
            return false;
    }
    if (!counted)
        return true;
    static const QByteArray log = '"' + QByteArray(changelog::logTable);
    const qsizetype target = text.indexOf('"', start);
    return target < 0 || text.mid(target, log.size()) != log;
}

void ServerEngine::wroteOnce() { ++(m_inTransaction ? m_pendingWrites : m_ownWrites); }

const QHash<QString, QString> &ServerEngine::identity()
{
    if (!m_identity) {
        QHash<QString, QString> identity;
        const Result r(PQexec(m_conn,
            "select table_name, column_name from information_schema.columns "
            "where table_schema = current_schema() and is_identity = 'YES'"));
        if (!r.ok())
            throw failure(r.r);
        for (int i = 0; i < PQntuples(r.r); ++i)
            identity.insert(
                QString::fromUtf8(PQgetvalue(r.r, i, 0)), QString::fromUtf8(PQgetvalue(r.r, i, 1)));
        m_identity = identity;
    }
    return *m_identity;
}

std::unique_ptr<engine::Query> ServerEngine::prepare(const QString &sql)
{
    auto it = m_prepared.constFind(sql);
    if (it == m_prepared.constEnd()) {
        auto p = std::make_shared<Prepared>();
        QByteArray text
            = rewrite(inKeyOrder(sql, [this](const QString &t) { return identity().value(t); }),
                &p->parameterNames, [this](const QString &column) {
                    for (const QString &key : identity())
                        if (key == column)
                            return true;
                    return false;
                });
        const QString table = insertTable(sql);
        if (!table.isEmpty() && !text.contains(" returning ")) {
            const QString key = identity().value(table);
            if (!key.isEmpty())
                text += " returning \"" + QString(key).replace('"', "\"\"").toUtf8() + '"';
        }
        p->writes = changesRegister(text);
        p->changes = changesRegister(text, false);
        p->name = "q" + std::to_string(++m_nextName);
        {
            const Result r(PQprepare(m_conn, p->name.c_str(), text.constData(), 0, nullptr));
            if (!r.ok())
                throw failure(r.r);
        }
        const Result d(PQdescribePrepared(m_conn, p->name.c_str()));
        if (!d.ok())
            throw failure(d.r);
        p->parameters = PQnparams(d.r);
        while (p->parameterNames.size() < p->parameters)
            p->parameterNames.append(QString());
        const int columns = PQnfields(d.r);
        for (int c = 0; c < columns; ++c) {
            ColumnKind kind = kindOf(PQftype(d.r, c));
            // A yes/no the statement computes ("x is null") is 1/0 on the file, which keeps
            // yes/no only for columns declared so: the same here.
            if (kind == ColumnKind::Boolean && PQftable(d.r, c) == InvalidOid)
                kind = ColumnKind::Integer;
            p->kinds.push_back(kind);
            p->columns.append(QString::fromUtf8(PQfname(d.r, c)));
        }
        if (!table.isEmpty() && columns > 0 && text.endsWith('"'))
            p->keyColumn = columns - 1;
        it = m_prepared.insert(sql, std::move(p));
    }
    return std::make_unique<ServerQuery>(*this, *it);
}

void ServerEngine::execute(const QString &sql) { run(rewrite(sql)); }

void ServerEngine::deleteAll(const QString &table)
{
    run(rewrite(QStringLiteral("delete from [%1]").arg(table)));
}

namespace {

QByteArray quotedName(const QString &name)
{
    return '"' + QString(name).replace('"', "\"\"").toUtf8() + '"';
}

// Rows into a table by COPY in text format. The copy starts at the first cell and ends at
// finish(); a writer dropped before then abandons it, and its rows with it.
class CopyWriter final : public engine::RowWriter
{
public:
    CopyWriter(ServerEngine &engine, const QString &table, const QStringList &columns)
        : m_engine(engine)
    {
        m_start = "copy " + quotedName(table) + " (";
        for (int i = 0; i < columns.size(); ++i)
            m_start += (i ? "," : "") + quotedName(columns[i]);
        m_start += ") from stdin";
    }
    ~CopyWriter() override
    {
        if (!m_copying)
            return;
        PGconn *conn = m_engine.handle();
        PQputCopyEnd(conn, "abandoned");
        while (PGresult *r = PQgetResult(conn))
            PQclear(r);
    }

    void text(const char *utf8, qsizetype size) override
    {
        startCell();
        if (!utf8) {
            m_buffer += "\\N";
            return;
        }
        // Backslash, tab and line ends are the format's own: they go escaped.
        for (const char *p = utf8, *end = utf8 + size; p != end; ++p) {
            switch (*p) {
            case '\\':
                m_buffer += "\\\\";
                break;
            case '\t':
                m_buffer += "\\t";
                break;
            case '\n':
                m_buffer += "\\n";
                break;
            case '\r':
                m_buffer += "\\r";
                break;
            default:
                m_buffer += *p;
            }
        }
    }
    void real(double value) override
    {
        startCell();
        // The shortest text that reads back as the same double, as a bound one is sent.
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        m_buffer.append(buf, size_t(r.ptr - buf));
    }
    void integer(qint64 value) override
    {
        startCell();
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        m_buffer.append(buf, size_t(r.ptr - buf));
    }
    void boolean(bool value) override
    {
        startCell();
        m_buffer += value ? 't' : 'f';
    }
    void endRow() override
    {
        m_buffer += '\n';
        m_first = true;
        if (m_buffer.size() >= sendSize)
            send();
    }
    void finish() override
    {
        if (!m_copying)
            return;
        send();
        PGconn *conn = m_engine.handle();
        m_copying = false;
        if (PQputCopyEnd(conn, nullptr) != 1)
            throw m_engine.failure(nullptr);
        std::optional<DataError> error;
        while (PGresult *r = PQgetResult(conn)) {
            if (!error && PQresultStatus(r) != PGRES_COMMAND_OK)
                error = m_engine.failure(r);
            PQclear(r);
        }
        if (error)
            throw *error;
        // The copy is one statement of the table: its trigger moved the counter once.
        m_engine.wroteOnce();
    }

private:
    static constexpr size_t sendSize = 1 << 16;

    void startCell()
    {
        if (!m_copying) {
            if (m_engine.logged() && !m_engine.inTransaction())
                m_engine.sendContext();
            const Result r(PQexec(m_engine.handle(), m_start.constData()));
            if (PQresultStatus(r.r) != PGRES_COPY_IN)
                throw m_engine.failure(r.r);
            m_copying = true;
        }
        if (!std::exchange(m_first, false))
            m_buffer += '\t';
    }
    void send()
    {
        if (m_buffer.empty())
            return;
        if (PQputCopyData(m_engine.handle(), m_buffer.data(), int(m_buffer.size())) != 1)
            throw m_engine.failure(nullptr);
        m_buffer.clear();
    }

    ServerEngine &m_engine;
    QByteArray m_start;
    std::string m_buffer;
    bool m_copying = false;
    bool m_first = true;
};

} // namespace

std::unique_ptr<engine::RowWriter> ServerEngine::rowWriter(
    const QString &table, const QStringList &columns)
{
    return std::make_unique<CopyWriter>(*this, table, columns);
}

QByteArray ServerEngine::contextStatement()
{
    if (!m_logContext)
        return {};
    const std::pair<QString, QString> context { m_logContext->operatorName,
        m_logContext->function };
    if (m_sentContext == context)
        return {};
    const auto quoted = [this](const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        char *q = PQescapeLiteral(m_conn, utf8.constData(), size_t(utf8.size()));
        if (!q)
            throw failure(nullptr);
        const QByteArray out(q);
        PQfreemem(q);
        return out;
    };
    const QByteArray sql = "select set_config('gdzc.log_operator', " + quoted(context.first)
        + ", false), set_config('gdzc.log_function', " + quoted(context.second) + ", false)";
    m_sentContext = context;
    return sql;
}

void ServerEngine::begin()
{
    // The log's operator and function, sent with the transaction's start when they changed
    // (a setting made in a transaction that rolls back goes with it: see rollback()).
    QByteArray sql = "begin";
    try {
        const QByteArray context = contextStatement();
        if (!context.isEmpty())
            sql += "; " + context;
        run(sql);
    } catch (...) {
        m_sentContext.reset();
        throw;
    }
    m_inTransaction = true;
    m_pendingWrites = 0;
}

void ServerEngine::commit()
{
    // The server seals the transaction's records of the log as it commits (a deferred
    // trigger); a seal that fails refuses the commit, and nothing is written.
    const Result r(PQexec(m_conn, "commit"));
    const qint64 written = m_pendingWrites;
    if (!r.ok()) {
        const DataError error = failure(r.r);
        abandon();
        throw error;
    }
    m_inTransaction = false;
    m_pendingWrites = 0;
    // A commit of a transaction that had already failed comes back as a rollback.
    if (std::strcmp(PQcmdStatus(r.r), "ROLLBACK") == 0) {
        m_sentContext.reset();
        throw DataError(QStringLiteral("数据库服务器撤销了这次修改，数据未写入。"));
    }
    m_ownWrites += written;
}

void ServerEngine::abandon()
{
    m_inTransaction = false;
    m_pendingWrites = 0;
    m_sentContext.reset();
    if (!m_lost)
        PQclear(PQexec(m_conn, "rollback"));
}

void ServerEngine::sendContext()
{
    const QByteArray context = contextStatement();
    if (context.isEmpty())
        return;
    const Result r(PQexec(m_conn, context.constData()));
    if (!r.ok()) {
        m_sentContext.reset();
        throw failure(r.r);
    }
}

void ServerEngine::rollback()
{
    m_inTransaction = false;
    m_pendingWrites = 0;
    m_sentContext.reset();
    run("rollback");
}

engine::Mark ServerEngine::mark()
{
    // Every table of the register counts its changes (statement triggers); their sum moves
    // whenever anybody changes anything, and is read in one round trip.
    const Result r(PQexec(m_conn, "select coalesce(sum(counter), 0) from gdzc_changes"));
    if (!r.ok())
        throw failure(r.r);
    // This connection's own writes are told apart, as the file tells them apart: rows read
    // before them are brought up to date by the writer itself.
    engine::Mark mark;
    mark.own = m_ownWrites + m_pendingWrites;
    mark.others = std::atoll(PQgetvalue(r.r, 0, 0)) - mark.own;
    return mark;
}

QStringList ServerEngine::primaryKey(const QString &table)
{
    const QByteArray name = table.toUtf8();
    const char *values[] = { name.constData() };
    const Result r(PQexecParams(m_conn,
        "select a.attname from pg_index i join pg_attribute a on a.attrelid = i.indrelid "
        "and a.attnum = any(i.indkey) where i.indrelid = quote_ident($1)::regclass "
        "and i.indisprimary order by array_position(i.indkey::int2[], a.attnum)",
        1, nullptr, values, nullptr, nullptr, 0));
    if (!r.ok())
        throw failure(r.r);
    QStringList key;
    for (int i = 0; i < PQntuples(r.r); ++i)
        key.append(QString::fromUtf8(PQgetvalue(r.r, i, 0)));
    return key;
}

QStringList ServerEngine::tableNames()
{
    const Result r(PQexec(m_conn,
        "select table_name from information_schema.tables "
        "where table_schema = current_schema() and table_type = 'BASE TABLE'"));
    if (!r.ok())
        throw failure(r.r);
    QStringList names;
    for (int i = 0; i < PQntuples(r.r); ++i)
        names.append(QString::fromUtf8(PQgetvalue(r.r, i, 0)));
    return names;
}

int ServerEngine::schemaVersion()
{
    const Result r(PQexec(m_conn, "select version from gdzc_schema"));
    if (!r.ok())
        throw failure(r.r);
    return PQntuples(r.r) > 0 ? std::atoi(PQgetvalue(r.r, 0, 0)) : 0;
}

void ServerEngine::setSchemaVersion(int version)
{
    run("update gdzc_schema set version = " + QByteArray::number(version));
}

void ServerEngine::setOperator(const QString &name)
{
    const QByteArray app = applicationName(name);
    const QByteArray who = name.toUtf8();
    const char *values[] = { app.constData(), who.constData() };
    const Result r(PQexecParams(m_conn,
        "select set_config('application_name', $1, false), "
        "set_config('gdzc.operator', $2, false)",
        2, nullptr, values, nullptr, nullptr, 0));
    if (!r.ok())
        throw failure(r.r);
}

QByteArray applicationName(const QString &operatorName)
{
    // The server keeps only printable ASCII here: the operator's name goes in percent-encoded
    // (its plain form is the session's gdzc.operator setting).
    QByteArray name = "gdzc";
    if (!operatorName.isEmpty())
        name += ' ' + QUrl::toPercentEncoding(operatorName);
    return name.left(63);
}

// ---- connecting ---------------------------------------------------------------------------

QString passwordRefusal(const QString &server)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(server.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        return {};
    bool hasPassword = false;
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
            hasPassword = true;
    PQconninfoFree(options);
    if (!hasPassword)
        return {};
    return QStringLiteral("设置文件 gdzc.INI 中的数据库服务器连接（Server）不能含有密码。"
                          "密码请写在 PostgreSQL 的密码文件中（~/.pgpass，或环境变量 PGPASSFILE "
                          "所指的文件），或写在服务文件中（PGSERVICEFILE）。");
}

namespace {

PGconn *openConnection(const QString &server, const QString &operatorName)
{
    const QString refusal = passwordRefusal(server);
    if (!refusal.isEmpty())
        throw DataError(refusal);
    const QByteArray dbname = server.toUtf8();
    const QByteArray app = applicationName(operatorName);
    // The setting comes first; the program's own name and encoding after it, so they hold.
    const char *keywords[] = { "dbname", "application_name", "client_encoding", nullptr };
    const char *values[] = { dbname.constData(), app.constData(), "UTF8", nullptr };
    PGconn *conn = PQconnectdbParams(keywords, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const DataError error = connectFailure(conn, server);
        PQfinish(conn);
        throw error;
    }
    PQsetNoticeProcessor(conn, dropNotice, nullptr);
    PGresult *r = PQexec(conn,
        "set datestyle = 'ISO, YMD'; set extra_float_digits = 1; "
        "set client_min_messages = warning");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString message = serverText(PQresultErrorMessage(r));
    PQclear(r);
    if (!ok) {
        PQfinish(conn);
        throw withServerText(QStringLiteral("无法连接数据库服务器。"), message);
    }
    return conn;
}

const char *const bookkeeping[] = {
    "create table gdzc_schema (version integer not null)",
    // Change counters per table and session, kept by statement triggers: a list read while
    // the sum of the counters stays the same is still the database's. Each session counts in
    // a row of its own, so clerks writing the same table never wait on each other's counter
    // (a row lock held to the commit); session 0 holds the counts of sessions that ended.
    "create table gdzc_changes (table_name text not null, session integer not null default 0, "
    "counter bigint not null default 0, primary key (table_name, session))",
    // The filters' case-blind comparison, as the file's gdzc_fold does it.
    "create or replace function gdzc_fold(text) returns text language sql immutable strict "
    "parallel safe as $$ select lower($1) $$",
};

} // namespace

QStringList ServerEngine::takeCommitNotices()
{
    QStringList tables;
    if (PQconsumeInput(m_conn) == 0)
        return tables; // a broken connection shows at the next operation
    const int own = PQbackendPID(m_conn);
    while (PGnotify *n = PQnotifies(m_conn)) {
        // This program's own writes refresh its lists already.
        if (n->be_pid != own) {
            const QString table = QString::fromUtf8(n->extra);
            if (!tables.contains(table))
                tables.append(table);
        }
        PQfreemem(n);
    }
    return tables;
}

// Reads back what pg_restore --data-only writes: each register table's COPY block goes through
// this connection's copy-in, each sequence position is set; everything else (session settings,
// psql's \restrict guards, the engine's bookkeeping tables) is left out, so the open transaction
// keeps its own settings and the change counters keep counting. A line of any other form refuses
// the script.
bool ServerEngine::loadRows(const QByteArray &script)
{
    static const QRegularExpression copyLine(QStringLiteral(
        R"(^COPY public\.("(?:[^"]|"")+"|[A-Za-z_][A-Za-z0-9_]*) \(((?:"(?:[^"]|"")+"|[A-Za-z_][A-Za-z0-9_]*)(?:, (?:"(?:[^"]|"")+"|[A-Za-z_][A-Za-z0-9_]*))*)\) FROM stdin;$)"));
    static const QRegularExpression setvalLine(
        QStringLiteral(R"(^SELECT pg_catalog\.setval\('[^';\\]+', \d+, (?:true|false)\);$)"));
    const QStringList tables = tableNames();
    const QList<QByteArray> lines = script.split('\n');
    const auto refuse = [](const QString &why) {
        return DataError(QStringLiteral("备份文件的内容无法读入：") + why);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.isEmpty() || line.startsWith("--") || line.startsWith("SET ")
            || line.startsWith("SELECT pg_catalog.set_config(") || line.startsWith("\\restrict ")
            || line.startsWith("\\unrestrict "))
            continue;
        const QString text = QString::fromUtf8(line);
        if (setvalLine.match(text).hasMatch()) {
            run(line);
            continue;
        }
        const auto copy = copyLine.match(text);
        if (!copy.hasMatch())
            throw refuse(QStringLiteral("无法识别的语句“%1”").arg(text.left(80)));
        QString table = copy.captured(1);
        if (table.startsWith(QLatin1Char('"')))
            table = table.mid(1, table.size() - 2)
                        .replace(QStringLiteral("\"\""), QStringLiteral("\""));
        qsizetype end = i + 1;
        while (end < lines.size() && lines[end] != "\\.")
            ++end;
        if (end == lines.size())
            throw refuse(QStringLiteral("数据表“%1”的数据不完整").arg(table));
        // The engine's bookkeeping and the log stay as they are here.
        if (!table.startsWith(QLatin1String("gdzc_"))
            && table != QString::fromUtf8(changelog::logTable)) {
            if (!tables.contains(table))
                throw refuse(QStringLiteral("数据库中没有数据表“%1”").arg(table));
            const Result start(PQexec(m_conn, line.chopped(1).constData()));
            if (PQresultStatus(start.r) != PGRES_COPY_IN)
                throw failure(start.r);
            bool sent = true;
            for (qsizetype j = i + 1; j < end && sent; ++j)
                sent = PQputCopyData(m_conn, lines[j].constData(), int(lines[j].size())) == 1
                    && PQputCopyData(m_conn, "\n", 1) == 1;
            if (PQputCopyEnd(m_conn, sent ? nullptr : "aborted") != 1)
                throw failure(nullptr);
            std::optional<DataError> error;
            while (PGresult *r = PQgetResult(m_conn)) {
                const Result done(r);
                if (!done.ok() && !error)
                    error = failure(done.r);
            }
            if (error)
                throw *error;
            if (!sent)
                throw failure(nullptr);
            wroteOnce(); // the statement trigger counted the copy as one write
        }
        i = end;
    }
    return true;
}

// Gives every table of the register its change counter (tables a migration added too).
namespace {
const char *const counting[] = {
    // A register made before the counters were kept per session gets the session column.
    "alter table gdzc_changes add column if not exists session integer not null default 0",
    "alter table gdzc_changes drop constraint if exists gdzc_changes_pkey",
    "alter table gdzc_changes add constraint gdzc_changes_pkey primary key (table_name, session)",
    "create or replace function gdzc_count_change() returns trigger language plpgsql as $$ "
    "begin insert into gdzc_changes as c (table_name, session, counter) values (TG_TABLE_NAME, "
    "pg_backend_pid(), 1) on conflict (table_name, session) do update set counter = "
    "c.counter + 1; perform pg_notify('gdzc_changes', TG_TABLE_NAME); return null; end $$",
    // The counters are found in the register's own schema also under a session whose
    // search_path is empty, as pg_restore --data-only into another database sets it.
    "do $$ begin execute format('alter function gdzc_count_change() set search_path = %I', "
    "current_schema()); end $$",
    // The counts of sessions that have ended, moved into session 0: every table's sum stays.
    // A role that may only read leaves them.
    "create or replace function gdzc_fold_counts() returns void language plpgsql as $$ begin "
    "with gone as (delete from gdzc_changes where session <> 0 and session not in (select pid "
    "from pg_stat_activity where pid is not null) returning table_name, counter) insert into "
    "gdzc_changes as c (table_name, session, counter) select table_name, 0, sum(counter) from "
    "gone group by table_name on conflict (table_name, session) do update set counter = "
    "c.counter + excluded.counter; exception when insufficient_privilege then null; end $$",
};
} // namespace

void installChangeCounters(ServerEngine &e)
{
    for (const char *sql : counting)
        e.run(sql);
    for (const QString &table : e.tableNames()) {
        if (table.startsWith(QLatin1String("gdzc_"))
            || table == QString::fromUtf8(changelog::logTable))
            continue;
        const QByteArray quoted = '"' + QString(table).replace('"', "\"\"").toUtf8() + '"';
        e.run("create or replace trigger gdzc_changed after insert or update or delete or "
              "truncate on "
            + quoted + " for each statement execute function gdzc_count_change()");
    }
}

std::unique_ptr<engine::Engine> connect(const QString &server, const QString &operatorName,
    bool expectRegister, const changelog::Context *logContext)
{
    auto e = std::make_unique<ServerEngine>(openConnection(server, operatorName));
    e->setLogContext(logContext);
    if (!operatorName.isEmpty())
        e->setOperator(operatorName);
    if (!expectRegister) {
        // A write on a register that keeps the log sends the log's context here too.
        if (serverlog::installed(*e))
            e->setLogged(true);
        return e;
    }
    // Other clerks' commits are announced on this channel (see the change counters).
    e->run("listen gdzc_changes");
    if (!e->tableNames().contains(QStringLiteral("gdzc_schema")))
        throw DataError(QStringLiteral("数据库服务器上的这个数据库中没有本系统的数据"
                                       "（请先用 gdzc --create-database 建立）。"));
    const int version = e->schemaVersion();
    if (version > schema::currentVersion)
        throw DataError(QStringLiteral("服务器上的数据库由更新版本的程序建立，无法打开。"));
    // A step that brings the register up to this program, its failure said as such.
    const auto upgrading = [](const std::function<void()> &step) {
        try {
            step();
        } catch (const DataError &error) {
            throw DataError(QStringLiteral("无法升级服务器上的数据库：") + error.text());
        }
    };
    if (version < schema::currentVersion) {
        upgrading([&] {
            migration::upgrade(*e, version, schema::currentVersion);
            installChangeCounters(*e);
        });
    } else if (const serverlog::State log = serverlog::state(*e); log != serverlog::State::None) {
        // The log's triggers of an earlier program, which sealed the records itself: the
        // server's own take their place (by the owner, as a schema step).
        if (log == serverlog::State::Earlier)
            upgrading([&] { e->inTransactionOfItsOwn([&e] { serverlog::install(*e); }); });
        e->setLogged(true);
        // The counts of sessions that have ended move into session 0 (by a role that may).
        e->run("select gdzc_fold_counts()");
    } else {
        // A register made before the server kept the log (and counted changes per session):
        // both start here, and the log says so.
        e->inTransactionOfItsOwn([&e] {
            installChangeCounters(*e);
            serverlog::install(*e);
            e->execute(changelog::serverLogStartStatement());
        });
    }
    return e;
}

void createDatabase(
    const QString &server, const std::function<void(ServerEngine &)> &fill, int version)
{
    auto made = connect(server, QString(), false);
    auto &e = static_cast<ServerEngine &>(*made);
    const QStringList present = e.tableNames();
    QStringList ours = schema::tableNames();
    ours.append(QStringLiteral("gdzc_schema"));
    for (const QString &t : ours)
        if (present.contains(t))
            throw transfer::Refusal(
                QStringLiteral("服务器上的这个数据库中已经有资产登记数据，不会覆盖。"));
    e.begin();
    try {
        for (const char *sql : bookkeeping)
            e.run(sql);
        e.run("insert into gdzc_schema (version) values (0)");
        schema::fillNewDatabase(e, version ? version : schema::currentVersion);
        installChangeCounters(e);
        if (fill)
            fill(e);
        e.commit();
    } catch (...) {
        if (!e.lost())
            e.rollback();
        throw;
    }
}

void ServerEngine::keysGiven(const QString &table)
{
    const QString key = identity().value(table);
    if (key.isEmpty())
        return;
    // Names as quoted identifiers in the text; the sequence is found by parameters.
    const QByteArray t = '"' + QString(table).replace('"', "\"\"").toUtf8() + '"';
    const QByteArray k = '"' + QString(key).replace('"', "\"\"").toUtf8() + '"';
    const QByteArray tableName = table.toUtf8(), keyName = key.toUtf8();
    const char *values[] = { tableName.constData(), keyName.constData() };
    const QByteArray sql = "select setval(pg_get_serial_sequence(quote_ident($1), $2), "
                           "coalesce(max("
        + k + "), 0) + 1, false) from " + t;
    const Result r(PQexecParams(m_conn, sql.constData(), 2, nullptr, values, nullptr, nullptr, 0));
    if (!r.ok())
        throw failure(r.r);
}

} // namespace server
