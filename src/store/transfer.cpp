// Copying every table of a register from one engine to the other, then comparing both sides.
#include "store/transfer.h"

#include "store/changelog.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/schema.h"
#include "store/serverengine.h"
#include "store/serverlog.h"
#include "store/settings.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace transfer {

namespace {

// The register's own tables of a database (not the engines' bookkeeping). The change log stays
// with its database: its records are chained there and never written over, and the copy's own
// rows are recorded by the target's log as they are written.
QStringList registerTables(engine::Engine &db)
{
    QStringList tables;
    for (const QString &t : db.tableNames())
        if (!t.startsWith(QLatin1String("gdzc_")) && !t.startsWith(QLatin1String("sqlite_"))
            && t != QString::fromUtf8(changelog::logTable))
            tables.append(t);
    tables.sort();
    return tables;
}

QString bracketed(const QString &name)
{
    return QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QStringLiteral("]]"))
        + QLatin1Char(']');
}

// Row count and the sums of the number columns of one table.
struct Figures
{
    qint64 rows = 0;
    QStringList columns;
    QList<double> sums;
};

Figures figuresOf(engine::Engine &db, const QString &table)
{
    Figures f;
    const auto all = db.prepare(QStringLiteral("select * from %1").arg(bracketed(table)));
    QStringList parts { QStringLiteral("count(*)") };
    for (int c = 0; c < all->columnCount(); ++c) {
        const ColumnKind kind = all->columnKind(c);
        if (kind == ColumnKind::Integer || kind == ColumnKind::Real) {
            f.columns.append(all->columnName(c));
            parts.append(QStringLiteral("sum(%1)").arg(bracketed(all->columnName(c))));
        }
    }
    const auto q = db.prepare(
        QStringLiteral("select %1 from %2").arg(parts.join(QLatin1Char(',')), bracketed(table)));
    q->step();
    f.rows = q->integer(0);
    for (int i = 0; i < f.columns.size(); ++i)
        f.sums.append(q->isNull(i + 1) ? 0.0 : q->real(i + 1));
    return f;
}

// A cell of no declared kind as what it holds.
void writeDynamic(engine::RowWriter &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        out.text(nullptr, 0);
        break;
    case QMetaType::Bool:
        out.boolean(value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        out.integer(value.toLongLong());
        break;
    case QMetaType::Double:
        out.real(value.toDouble());
        break;
    default: {
        const QByteArray t = value.toString().toUtf8();
        out.text(t.constData(), t.size());
    }
    }
}

// The rows go through the target's writer of many rows: COPY on a server, inserts of several
// rows each on the file.
qint64 copyTable(engine::Engine &from, engine::Engine &to, const QString &table)
{
    qint64 copied = 0;
    to.execute(QStringLiteral("delete from %1").arg(bracketed(table)));
    const auto rows = from.prepare(QStringLiteral("select * from %1").arg(bracketed(table)));
    const int n = rows->columnCount();
    QStringList names;
    std::vector<ColumnKind> kinds;
    for (int c = 0; c < n; ++c) {
        names.append(rows->columnName(c));
        kinds.push_back(rows->columnKind(c));
    }
    const auto out = to.rowWriter(table, names);
    while (rows->step()) {
        for (int c = 0; c < n; ++c) {
            if (rows->isNull(c)) {
                out->text(nullptr, 0);
                continue;
            }
            switch (kinds[size_t(c)]) {
            case ColumnKind::Integer:
                out->integer(rows->integer(c));
                break;
            case ColumnKind::Boolean:
                out->boolean(rows->integer(c) != 0);
                break;
            case ColumnKind::Real:
                out->real(rows->real(c));
                break;
            case ColumnKind::Text:
            case ColumnKind::Date: {
                const std::string_view t = rows->text(c);
                // An empty text is not a null: it keeps a pointer of its own.
                out->text(t.data() ? t.data() : "", qsizetype(t.size()));
                break;
            }
            case ColumnKind::Dynamic:
                writeDynamic(*out, rows->dynamic(c));
                break;
            }
        }
        out->endRow();
        ++copied;
    }
    out->finish();
    to.keysGiven(table);
    return copied;
}

// Copies every table, then compares and prints both sides; throws on any difference. The
// copy is one record of the target's log, by the operator who runs it: a server records the
// copied rows by that record alone (as a restore does); a file's own triggers record each row.
void copyAndCompare(engine::Engine &from, engine::Engine &to, const changelog::Context &who,
    const QString &source, QTextStream &out)
{
    serverlog::pauseRowRecords(to);
    const QStringList tables = registerTables(from);
    const QStringList present = registerTables(to);
    for (const QString &t : tables)
        if (!present.contains(t))
            throw DataError(QStringLiteral("目标数据库中没有数据表“%1”，无法复制").arg(t));
    qint64 rows = 0;
    for (const QString &t : tables)
        rows += copyTable(from, to, t);
    changelog::Event e;
    e.kind = QStringLiteral("复制");
    e.operatorName = who.operatorName;
    e.function = who.function;
    e.note = QStringLiteral("从%1复制资产登记数据：%2 张表，共 %3 行")
                 .arg(source)
                 .arg(tables.size())
                 .arg(rows);
    changelog::record(to, e);
    bool same = true;
    for (const QString &t : tables) {
        const Figures a = figuresOf(from, t), b = figuresOf(to, t);
        out << t << QStringLiteral("：行数 ") << a.rows;
        if (a.rows != b.rows) {
            out << QStringLiteral("（复制后 ") << b.rows << QStringLiteral("，不一致）");
            same = false;
        }
        for (int i = 0; i < a.columns.size(); ++i) {
            const double x = a.sums.value(i), y = b.sums.value(i);
            out << QStringLiteral("，") << a.columns[i] << QStringLiteral("合计 ")
                << QString::number(x, 'f', 2);
            if (b.columns.value(i) != a.columns[i]
                || std::fabs(x - y) > 1e-9 * std::max(1.0, std::fabs(x))) {
                out << QStringLiteral("（复制后 ") << QString::number(y, 'f', 2)
                    << QStringLiteral("，不一致）");
                same = false;
            }
        }
        out << '\n';
    }
    out.flush();
    if (!same)
        throw DataError(QStringLiteral("复制后的数据与原数据不一致，复制的数据已删除。"));
}

} // namespace

void copyToServer(Connection &file, QTextStream &out)
{
    const QString server = settings::value(QStringLiteral("Server")).trimmed();
    if (server.isEmpty())
        throw DataError(QStringLiteral("设置文件 gdzc.INI 中没有设置数据库服务器（Server）。"));
    copyRegister(file, server, out);
    out << QStringLiteral("已复制到数据库服务器。") << '\n';
    out.flush();
}

void copyRegister(Connection &file, const QString &server, QTextStream &out)
{
    engine::Engine &from = file.engine();
    server::createDatabase(
        server, [&](server::ServerEngine &to) {
            copyAndCompare(from, to, file.logContext(), QStringLiteral("数据库文件"), out);
        });
}

void copyToFile(Connection &server, const QString &path, const QString &password, QTextStream &out)
{
    if (QFileInfo::exists(path))
        throw Refusal(QStringLiteral("文件“%1”已经存在，不会覆盖。").arg(path));
    // Made and filled under a temporary name, renamed when it is complete and checked.
    const QString temp = path + QStringLiteral(".copying");
    QFile::remove(temp);
    schema::createDatabase(temp, password);
    Connection target;
    target.setConnectionString(QStringLiteral("Data Source=") + temp
        + QStringLiteral(";Jet OLEDB:Database Password=") + password);
    target.setLogContext(server.logContext().operatorName, server.logContext().function);
    try {
        target.setKeepOpen(true);
        target.beginTransaction();
        copyAndCompare(server.engine(), target.engine(), server.logContext(),
            QStringLiteral("数据库服务器"), out);
        target.commit();
        target.close();
    } catch (...) {
        target.close();
        QFile::remove(temp);
        throw;
    }
    if (QFileInfo::exists(path) || !QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw Refusal(QStringLiteral("文件“%1”已经存在，不会覆盖。").arg(path));
    }
    out << QStringLiteral("已写入文件：") << path << '\n';
    out.flush();
}

} // namespace transfer
