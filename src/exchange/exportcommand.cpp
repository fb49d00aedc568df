// `gdzc --export LIST`: the named list read into a dataset and written as a workbook.
#include "exchange/exportcommand.h"

#include "exchange/workbookwriter.h"

#include "assets/depreciationmethod.h"
#include "store/dataset.h"
#include "store/errors.h"

#include <QCommandLineParser>
#include <QHash>

#include <algorithm>

namespace {

// Writes one named list to an Excel workbook from the command line. A static table pairs each name
// with its SQL and its permission function; the option check and the export both look names up
// there, so an unknown name ends in the same DataError in either place. The export opens the
// query, wraps it in a row source without the key column, and for the register lays a second row
// source over it that appends three depreciation columns. That second source only refers to the
// first, so both must outlive the write.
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

// Compares whole names exactly. The reference returned stays valid because it points into the
// static table.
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
    // A long caption can widen the column: 预计总工作量 as a Real column has 6 characters, so 6 * 16 +
    // 16 = 112 beats the base of 100.
    const int base = kind == ColumnKind::Text ? 120 : 100;
    return std::max(base, int(caption.size()) * 16 + 16);
}

// The register's sheet with what the depreciation methods keep beside it: each asset's
// method as last set (its own, else its category's), 工作量法's total work and unit. The
// import takes these columns back.
class RegisterSheet : public exchange::SheetRows
{
public:
    // `rows` is needed only while constructing, but `base` is kept by reference and has to outlive
    // the sheet.
    RegisterSheet(Connection &db, const Dataset &rows, const exchange::DatasetRows &base)
        : m_base(base)
    {
        m_columns = base.columns();
        for (const auto &[caption, kind] :
            { std::pair(QStringLiteral("折旧方法"), ColumnKind::Text),
                std::pair(QStringLiteral("预计总工作量"), ColumnKind::Real),
                std::pair(QStringLiteral("工作量单位"), ColumnKind::Text) })
            m_columns.append({ caption, kind, widthFor(kind, caption) });
        QHash<qint64, QVariantList> own;
        {
            // An asset can have several rows here. They come oldest change first and QHash::insert
            // replaces an existing key, so the last change wins; 编号 settles changes of the same
            // date.
            Dataset ds(db,
                QStringLiteral("select [资产编号],[折旧方法],[预计总工作量],[工作量单位] "
                               "from [资产折旧方法] order by [变更日期],[编号]"));
            ds.open();
            for (int r = 0; r < ds.recordCount(); ++r)
                own.insert(ds.valueAt(r, 0).toLongLong(),
                    { ds.textAt(r, 1), ds.valueAt(r, 2), ds.textAt(r, 3) });
        }
        QHash<QString, QString> byCategory;
        {
            Dataset ds(db, QStringLiteral("select [固定资产类别],[折旧方法] from [类别折旧方法]"));
            ds.open();
            for (int r = 0; r < ds.recordCount(); ++r)
                byCategory.insert(ds.textAt(r, 0), ds.textAt(r, 1));
        }
        // The key is read from the dataset itself, as it is not among the sheet's columns.
        const int key = rows.columnIndex(QStringLiteral("编号"));
        const int category = rows.columnIndex(QStringLiteral("类别"));
        for (int r = 0; r < rows.recordCount(); ++r) {
            const qint64 k = rows.valueAt(r, key).toLongLong();
            QVariantList extra = own.value(k);
            // No own row gives an empty list. The category's method is taken then, or straight
            // line when the category has none, and total and unit stay blank.
            if (extra.isEmpty())
                extra = { byCategory.value(rows.textAt(r, category),
                              depreciation::methodName(depreciation::Method::StraightLine)),
                    QVariant(), QVariant() };
            // A total that is null, zero or negative becomes an empty cell rather than a number.
            if (extra.at(1).toDouble() <= 0)
                extra[1] = QVariant();
            // One entry per dataset row in dataset order, as value() indexes this by sheet row.
            m_extra.push_back(extra);
        }
    }
    const QList<exchange::SheetColumn> &columns() const override { return m_columns; }
    int rowCount() const override { return m_base.rowCount(); }
    QVariant value(int row, int column) const override
    {
        // Base columns come first: with 20 of them, column 21 reads entry 1 of the extra values,
        // 预计总工作量.
        const int own = int(m_base.columns().size());
        return column < own ? m_base.value(row, column) : m_extra[size_t(row)].value(column - own);
    }

private:
    const exchange::DatasetRows &m_base;
    QList<exchange::SheetColumn> m_columns;
    std::vector<QVariantList> m_extra;
};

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
    // Looked up first, so an unknown name throws before any query runs.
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
    // The register is recognised as the first entry of the table, so that entry has to stay first.
    const bool isRegister = list == QString::fromUtf8(lists[0].name);
    const WriteResult result = isRegister
        ? writeWorkbook(RegisterSheet(db, rows, sheet), list, file)
        : writeWorkbook(sheet, list, file);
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
        // The lookup also rejects an unknown list name at this point.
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
