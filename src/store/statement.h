// A statement without result rows (insert, update, delete) with named parameters.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringEncoder>
#include <QStringList>
#include <QAnyStringView>
#include <QVariant>
#include <memory>
#include <vector>

class Connection;
namespace engine {
class Query;
}

// Prepared once per open connection and reused, so a batch of inserts pays the
// parse only once.
class Statement : public QObject
{
    Q_OBJECT
public:
    explicit Statement(Connection &connection, const QString &sql = {}, QObject *parent = nullptr);
    ~Statement() override;

    Connection &connection() const { return m_connection; }
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    // Named parameter (":bh"); a null QVariant binds NULL. A batch sets the same names in the
    // same order for every row, so the name after the one set last is tried first.
    void setParam(QAnyStringView name, const QVariant &value);
    void clearParams();
    // The place of a named parameter (":dm" or "dm") among the statement's parameters, for the
    // typed setters below; -1 when it has none of that name. Prepares the statement first
    // (throws DataError). A batch looks its names up once and then sets by place.
    int paramIndex(QAnyStringView name);
    // Values set by place, without a QVariant and without a search by name: a text is turned
    // into UTF-8 at once, into a buffer the engine then reads in place. Each stays set until
    // set again, named by setParam, or cleared by clearParams or setSql.
    void setText(int index, QStringView text);
    void setDouble(int index, double value);
    void setInt(int index, qint64 value);
    void setNull(int index);
    // Runs it; returns the number of rows changed. Throws DataError.
    int execSQL();
    // Key of the last inserted row.
    qint64 lastInsertId() const;

    // The connection is closing: drop the prepared form.
    void finalize();

private:
    Connection &m_connection;
    QString m_sql;
    void resolveBinding();
    engine::Query &prepared();
    // A value set by place (see setText); None leaves the place to the named values.
    enum class Typed : unsigned char { None, Null, Int, Double, Text };
    struct TypedValue
    {
        Typed kind = Typed::None;
        qint64 integer = 0;
        double real = 0;
        qsizetype textSize = 0; // UTF-8 bytes in m_textBuffers
    };
    TypedValue &typedSlot(int index);
    std::vector<TypedValue> m_typed; // by parameter index, grown on first use
    int m_typedCount = 0; // places set by place, so that setParam clears only when needed

    // Few parameters: a vector searched by name is faster than a hash here.
    std::vector<std::pair<QString, QVariant>> m_params;
    size_t m_nextParam = 0; // where setParam looks first
    std::unique_ptr<engine::Query> m_query;
    QStringList m_paramNames; // by parameter index - 1, read once per prepare
    // The place in m_params of each parameter (by index - 1), -1 for none: found by name once
    // per prepare and again only when a name is added, so a run binds by index alone.
    std::vector<int> m_binding;
    bool m_bindingStale = true;
    std::vector<QByteArray> m_textBuffers; // UTF-8 of text parameters, by index - 1
    QStringEncoder m_encoder { QStringEncoder::Utf8, QStringConverter::Flag::Stateless };
    qint64 m_lastInsertId = 0;
};

// Binds every named parameter of the query from the map; a name with no value binds NULL.
void bindParams(engine::Query &query, const QHash<QString, QVariant> &params);
// The names (without ":") of a prepared query's parameters, by index.
QStringList parameterNames(const engine::Query &query);
