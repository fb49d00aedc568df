// The two exception types that handlers let through to the general error report.
#pragma once

#include <QString>
#include <stdexcept>

// A failure of the data layer: the engine refused a statement, a file could not be
// opened, a filter did not parse. Carries a text meant for the operator.
class DataError : public std::runtime_error
{
public:
    explicit DataError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) { }
    QString text() const { return m_text; }
    // The engine gave way to another connection's transaction (a deadlock or a serialization
    // failure): nothing of the transaction stays, and running it again from its start may
    // succeed.
    bool gaveWay() const { return m_gaveWay; }
    DataError &setGaveWay()
    {
        m_gaveWay = true;
        return *this;
    }

private:
    QString m_text;
    bool m_gaveWay = false;
};

// An update or delete that matched no row: another clerk changed or deleted the row after it
// was read. Nothing was written; the windows read their lists again.
class ConflictError : public DataError
{
public:
    ConflictError()
        : DataError(QStringLiteral("该记录已被其他操作人员修改或删除，请重新打开后再试。"))
    {
    }
};

// A number or date typed by the operator that cannot be converted.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// Text of any exception for the error box.
inline QString exceptionText(const std::exception &e)
{
    if (auto d = dynamic_cast<const DataError *>(&e))
        return d->text();
    if (auto c = dynamic_cast<const ConversionError *>(&e))
        return c->text();
    return QString::fromUtf8(e.what());
}
