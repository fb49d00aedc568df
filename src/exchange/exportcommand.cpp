// `gdzc --export LIST`: the named list read into a dataset and written as a workbook.
#include "exchange/exportcommand.h"

#include "exchange/workbookwriter.h"
#include "store/dataset.h"
#include "store/errors.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {

struct ListDefinition
{
    const char *name;
    cli::ListQuery query;
};

// The register as the asset query lists it before any criterion is ticked; the other lists
// are their whole tables.
const ListDefinition lists[] = {
    { "固定资产", cli::assetQueryList },
    { "固定资产折旧", cli::depreciationResults },
    { "固定资产借出", { "select * from [固定资产借出]", "资产借出" } },
    { "固定资产维修", { "select * from [固定资产维修]", "资产维修" } },
};

const ListDefinition &definition(const QString &list)
{
    for (const ListDefinition &d : lists) {
        if (list == QString::fromUtf8(d.name))
            return d;
    }
    throw DataError(QStringLiteral("无法导出“%1”：可以导出的列表是%2。")
                        .arg(list, exchange::exportListNames().join(QStringLiteral("、"))));
}

// A width that shows a column's values about as a list grid would.
int widthFor(ColumnKind kind, const QString &caption)
{
    const int base = kind == ColumnKind::Text ? 120 : 100;
    return std::max(base, int(caption.size()) * 16 + 16);
}

} // namespace

namespace exchange {

QStringList exportListNames()
{
    QStringList names;
    for (const ListDefinition &d : lists)
        names << QString::fromUtf8(d.name);
    return names;
}

QString exportListFunction(const QString &list)
{
    return QString::fromUtf8(definition(list).query.function);
}

int exportList(Connection &db, const QString &list, const QString &file, QTextStream &out)
{
    const ListDefinition &d = definition(list);
    Dataset rows(db, QString::fromUtf8(d.query.sql));
    rows.open();
    DatasetRows sheet(rows);
    // The key column is left out, as every list grid hides it.
    for (int c = 0; c < rows.columnCount(); ++c) {
        const QString name = rows.columnName(c);
        if (name != QStringLiteral("编号"))
            sheet.addColumn(c, name, widthFor(rows.columnKind(c), name));
    }
    const WriteResult result = writeWorkbook(sheet, list, file);
    rows.close();
    out << QStringLiteral("导出行数：%1").arg(result.rows) << '\n';
    out.flush();
    return result.rows;
}

} // namespace exchange

namespace cli {

Command exportCommand()
{
    Command c;
    c.name = QStringLiteral("export");
    c.valueName = QStringLiteral("LIST");
    c.description = QStringLiteral("把列表导出为Excel工作簿，输出导出的行数。LIST 为%1")
                        .arg(exchange::exportListNames().join(QStringLiteral("、")));
    c.options << QCommandLineOption(
        QStringLiteral("out"), QStringLiteral("写入的文件（.xlsx）"), QStringLiteral("FILE"));
    c.check = [](const QCommandLineParser &options) {
        // The list and the file are checked before the password is read.
        if (options.value(QStringLiteral("out")).trimmed().isEmpty())
            throw DataError(QStringLiteral("缺少 --out（写入的Excel文件）"));
        return QStringList { exchange::exportListFunction(
            options.value(QStringLiteral("export"))) };
    };
    c.run = [](Context &ctx) {
        exchange::exportList(ctx.db, ctx.options.value(QStringLiteral("export")),
            ctx.options.value(QStringLiteral("out")), ctx.out);
        return 0;
    };
    return c;
}

} // namespace cli
