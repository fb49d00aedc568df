// Import of assets: header matching, the row conversion in front of the asset editor's
// shared checks, the new lookup values, and the one transaction that stores every row.
#include "exchange/assetimport.h"

#include "assets/depreciationevents.h"

#include "assets/assetrecord.h"
#include "exchange/readahead.h"
#include "store/changelog.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/money.h"
#include "store/statement.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <optional>
#include <QSet>
#include <array>

namespace exchange {

using namespace assetrecord;

namespace {

// The lookup lists a row's values may add to: field, caption, table and column.
struct LookupList
{
    Field field;
    const char *table;
    const char *column;
};
const LookupList lookupLists[] = {
    { Category, "固定资产类别", "固定资产类别" },
    { Department, "使用部门", "使用部门" },
    { Location, "存放地点", "存放地点名称" },
    { AcquisitionMethod, "增加方式", "增加方式" },
};

bool isDateField(Field f) { return f == MadeOn || f == BookedOn; }
bool isNumberField(Field f)
{
    return f == ResidualRate || f == UsefulYears || f == Cost || f == NetValue || f == Quantity;
}

// The field a header caption names: the editor's label or the register's column name.
int fieldOfCaption(const QString &text)
{
    const QString c = text.trimmed();
    for (int i = 0; i < FieldCount; ++i) {
        if (c == caption(Field(i)) || c == columnName(Field(i)))
            return i;
    }
    return -1;
}

} // namespace

// A date as a clerk's spreadsheet writes it, as the editor's yyyy-mm-dd; other texts are
// left for the editor's own conversion to refuse.
QString dateText(const ImportCell &cell)
{
    if (cell.kind == ImportCell::Date)
        return cell.text; // already yyyy-mm-dd
    if (cell.kind == ImportCell::Number) {
        bool ok = false;
        const QDate d = spreadsheetDate(cell.text.toDouble(&ok));
        return ok && d.isValid() ? isoDateText(d) : cell.text;
    }
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})(?:-(\\d{1,2})-(\\d{1,2})|/(\\d{1,2})/(\\d{1,2})|年(\\d{1,2})月(\\d{1,2})日)"
        "(?:\\s+\\d{1,2}:\\d{2}(?::\\d{2})?)?$"));
    const QString t = cell.text.trimmed();
    const auto m = re.match(t);
    if (!m.hasMatch())
        return cell.text;
    int month = 0;
    int day = 0;
    for (int g : { 2, 4, 6 }) {
        if (m.capturedLength(g) > 0) {
            month = m.captured(g).toInt();
            day = m.captured(g + 1).toInt();
        }
    }
    const QDate d(m.captured(1).toInt(), month, day);
    return d.isValid() ? isoDateText(d) : t;
}

// A number with thousands separators ("1,234.50") without them; others unchanged.
QString numberText(const ImportCell &cell)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    if (!cell.text.contains(QLatin1Char(',')))
        return cell.text;
    const QString t = cell.text.trimmed();
    if (re.match(t).hasMatch())
        return QString(t).remove(QLatin1Char(','));
    return cell.text;
}

namespace {

class LookupSet
{
public:
    void add(const QString &v) { m_known.insert(v); }
    // Notes a value of a row; one new to the list and to the file is kept as new.
    void see(const QString &v)
    {
        if (v.isEmpty() || m_known.contains(v))
            return;
        m_known.insert(v);
        m_new << v;
    }
    const QStringList &newValues() const { return m_new; }

private:
    QSet<QString> m_known;
    QStringList m_new;
};

QSet<QString> columnValues(Connection &db, const QString &sql)
{
    Dataset rows(db, sql);
    rows.open();
    QSet<QString> values;
    values.reserve(rows.recordCount());
    for (int r = 0; r < rows.recordCount(); ++r)
        values.insert(rows.textAt(r, 0).trimmed());
    rows.close();
    return values;
}

// A row of the file, its cells converted.
struct PreparedRow
{
    qint64 line = 0;
    bool any = false; // a cell in an imported column
    RowConversion conversion;
    std::array<ImportCell, 4> method; // 折旧方法, 预计总工作量, 工作量单位, 折旧方法日期
};

// The optional columns that give a new asset its own depreciation method, from its booking
// date or, when 折旧方法日期 names a later one, from the month after that date (a change from
// its category's default).
const char *const methodCaptions[4] = { "折旧方法", "预计总工作量", "工作量单位", "折旧方法日期" };

// The method a row names, from its booking date; nothing when the row names none. A problem
// is appended for a name that is no method, or 工作量法 without a positive total work.
std::optional<depreciation::AssetMethod> rowMethod(
    const PreparedRow &p, QDate booked, QList<ImportProblem> &problems)
{
    const QString name = p.method[0].kind == ImportCell::Empty ? QString() : p.method[0].text.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    const auto method = depreciation::methodOf(name);
    if (!method) {
        problems.append({ p.line, QString::fromUtf8(methodCaptions[0]),
            QStringLiteral("“%1”不是有效的折旧方法（应为%2之一）")
                .arg(name, depreciation::methodNames().join(QStringLiteral("、"))) });
        return std::nullopt;
    }
    depreciation::AssetMethod m;
    m.own = true;
    m.method = *method;
    m.from = booked;
    if (p.method[3].kind != ImportCell::Empty) {
        m.from = QDate::fromString(dateText(p.method[3]).trimmed(), Qt::ISODate);
        if (!m.from.isValid()) {
            problems.append({ p.line, QString::fromUtf8(methodCaptions[3]),
                QStringLiteral("“%1”不是有效的日期").arg(p.method[3].text.trimmed()) });
            return std::nullopt;
        }
    }
    if (*method == depreciation::Method::Workload) {
        bool ok = false;
        m.totalWork = numberText(p.method[1]).trimmed().toDouble(&ok);
        if (!ok || !(m.totalWork > 0)) {
            problems.append({ p.line, QString::fromUtf8(methodCaptions[1]),
                QStringLiteral("工作量法的预计总工作量应为大于0的数值") });
            return std::nullopt;
        }
        m.unit = p.method[2].text.trimmed();
    }
    return m;
}

QString custodianKey(const QString &name, const QString &department)
{
    return name + QChar(0x1f) + department;
}

} // namespace

RowConversion convertRow(const QList<ImportCell> &cells, qint64 line)
{
    RowConversion result;
    auto problem = [&](Field f, const QString &message) {
        result.problems.append({ line, caption(f), message });
    };

    Texts texts;
    for (int i = 0; i < FieldCount && i < cells.size(); ++i) {
        const Field f = Field(i);
        const ImportCell &cell = cells.at(i);
        switch (cell.kind) {
        case ImportCell::Empty:
            break;
        case ImportCell::Error:
            problem(f, cell.text);
            break;
        default:
            if (cell.text.size() > maxFieldLength) {
                problem(f,
                    QStringLiteral("内容过长（%1个字符），最多%2个字符")
                        .arg(cell.text.size())
                        .arg(maxFieldLength));
            } else if (isDateField(f)) {
                texts[f] = dateText(cell);
            } else if (isNumberField(f)) {
                texts[f] = numberText(cell);
            } else {
                texts[f] = cell.text;
            }
        }
    }
    if (!result.problems.isEmpty())
        return result;
    // 净值 follows 原值 unless the file gives its own (an opening balance written off).
    const bool netFromCost = texts[NetValue].trimmed().isEmpty();
    if (netFromCost)
        texts[NetValue] = texts[Cost];

    // From here on exactly what a save in the asset-add window does.
    try {
        if (const auto failed = saveCheck(texts, AssetEditorMode::Add)) {
            problem(failed->field, failed->message);
            return result;
        }
        normaliseNumbers(texts);
        result.values = storedValues(texts, true);
    } catch (const FieldConversionError &e) {
        problem(e.field(), e.text());
        return result;
    }

    // What the add window's lists make impossible.
    static const QStringList states = addUsageStates();
    if (!states.contains(texts[UsageState].trimmed()))
        problem(UsageState,
            QStringLiteral("新增资产的使用情况只能是：%1").arg(states.join(QStringLiteral("、"))));
    const double cost = result.values.at(Cost).second.toDouble();
    const double net = result.values.at(NetValue).second.toDouble();
    if (net < 0 && netFromCost) // the clerk typed only 原值
        problem(Cost, QStringLiteral("原值不能小于零"));
    else if (net < 0)
        problem(NetValue, QStringLiteral("净值不能小于零"));
    else if (net > cost)
        problem(NetValue,
            QStringLiteral("净值（%1）不能大于原值（%2）")
                .arg(formatCents(net), formatCents(cost)));
    if (!result.problems.isEmpty())
        result.values.clear();
    return result;
}

namespace {

// One reading of the file, and with `store` the transaction that stores its rows.
ImportSummary importOnce(Connection &db, const QString &path, const ImportOptions &options)
{
    ImportSummary sum;
    auto reader = openTable(path, options.limits);

    // The header: the first row that holds anything.
    ImportRow row;
    if (!reader->next(row))
        throw DataError(QStringLiteral("文件中没有任何数据"));
    std::array<int, FieldCount> sourceColumn;
    sourceColumn.fill(-1);
    std::array<int, 4> methodColumn { -1, -1, -1, -1 };
    for (int c = 0; c < row.cells.size(); ++c) {
        const ImportCell &cell = row.cells.at(c);
        if (cell.kind == ImportCell::Empty)
            continue;
        const int f = fieldOfCaption(cell.text);
        const auto m = std::find_if(std::begin(methodCaptions), std::end(methodCaptions),
            [&](const char *caption) { return cell.text.trimmed() == QString::fromUtf8(caption); });
        if (m != std::end(methodCaptions)) {
            methodColumn[size_t(m - std::begin(methodCaptions))] = c;
        } else if (cell.text.trimmed() == u"编号") {
            // An exported register's key: the database assigns a new one to each asset.
            sum.ignoredColumns << QStringLiteral("编号（由系统重新编号）");
        } else if (f < 0) {
            sum.ignoredColumns << cell.text.trimmed();
        } else if (sourceColumn[size_t(f)] >= 0) {
            throw DataError(QStringLiteral("标题行中“%1”列出现了两次").arg(caption(Field(f))));
        } else {
            sourceColumn[size_t(f)] = c;
        }
    }
    QStringList missing;
    for (Field f : { Name, Category, Maker, BookedOn, UsefulYears, Cost, UsageState }) {
        if (sourceColumn[size_t(f)] < 0)
            missing << caption(f);
    }
    if (!missing.isEmpty())
        throw DataError(QStringLiteral(
            "第 %1 行的标题中缺少必需的列：%2（标题行须包含资产的字段名称，如 名称、类别、原值）")
                            .arg(row.line)
                            .arg(missing.join(QStringLiteral("、"))));

    std::array<LookupSet, std::size(lookupLists)> lookups;
    for (size_t i = 0; i < std::size(lookupLists); ++i) {
        for (const QString &v : columnValues(db,
                 QStringLiteral("select [%1] from [%2]")
                     .arg(QString::fromUtf8(lookupLists[i].column),
                         QString::fromUtf8(lookupLists[i].table))))
            lookups[i].add(v);
    }
    QSet<QString> custodians;
    {
        Dataset rows(db, QStringLiteral("select [保管员],[使用部门] from [保管人员]"));
        rows.open();
        for (int r = 0; r < rows.recordCount(); ++r)
            custodians.insert(
                custodianKey(rows.textAt(r, 0).trimmed(), rows.textAt(r, 1).trimmed()));
    }
    const QSet<QString> storedCodes
        = columnValues(db, QStringLiteral("select [代码] from [固定资产]"));
    QHash<QString, qint64> fileCodes; // 代码 -> first row in the file

    auto addProblem = [](QList<ImportProblem> &list, qint64 &count, ImportProblem p) {
        if (list.size() < ImportSummary::maxListed)
            list.append(std::move(p));
        ++count;
    };

    // The rest of the file is read and each row converted on a second thread while this
    // one collects and stores; the conversion is a function of the row alone.
    ReadAhead<PreparedRow> prepared([&reader, sourceColumn, methodColumn](PreparedRow &p) {
        ImportRow row;
        if (!reader->next(row))
            return false;
        QList<ImportCell> cells(FieldCount);
        for (int f = 0; f < FieldCount; ++f) {
            const int c = sourceColumn[size_t(f)];
            if (c >= 0 && c < row.cells.size())
                cells[f] = std::move(row.cells[c]);
            p.any = p.any || cells[f].kind != ImportCell::Empty;
        }
        for (size_t i = 0; i < methodColumn.size(); ++i) {
            const int c = methodColumn[i];
            if (c >= 0 && c < row.cells.size())
                p.method[i] = std::move(row.cells[c]);
        }
        p.line = row.line;
        if (p.any)
            p.conversion = convertRow(cells, row.line);
        return true;
    });

    QHash<QString, depreciation::Method> methodOfCategory;
    const auto categoryMethods = [&](const QString &category) {
        auto it = methodOfCategory.constFind(category);
        if (it == methodOfCategory.cend())
            it = methodOfCategory.insert(category, depreciation::categoryMethod(db, category));
        return *it;
    };
    Statement insert(db, insertSql());
    if (options.store)
        db.beginTransaction();
    try {
        PreparedRow next;
        while (prepared.next(next)) {
            // A row with something only in columns that are not imported holds no asset.
            if (!next.any)
                continue;
            row.line = next.line;
            ++sum.rows;
            RowConversion &conv = next.conversion;
            for (ImportProblem &p : conv.problems)
                addProblem(sum.errors, sum.errorCount, std::move(p));
            if (options.progress && sum.rows % 256 == 0 && !options.progress(sum.rows)) {
                sum.cancelled = true;
                break;
            }
            if (conv.values.isEmpty())
                continue;
            QList<ImportProblem> methodProblems;
            const auto method
                = rowMethod(next, conv.values.at(BookedOn).second.toDate(), methodProblems);
            for (ImportProblem &p : methodProblems)
                addProblem(sum.errors, sum.errorCount, std::move(p));

            const QString code = conv.values.at(Code).second.toString();
            if (!code.isEmpty()) {
                if (storedCodes.contains(code)) {
                    addProblem(sum.warnings, sum.warningCount,
                        { row.line, caption(Code),
                            QStringLiteral("代码“%1”已在资产档案中").arg(code) });
                } else if (const auto it = fileCodes.constFind(code); it != fileCodes.cend()) {
                    addProblem(sum.warnings, sum.warningCount,
                        { row.line, caption(Code),
                            QStringLiteral("代码“%1”与第 %2 行重复").arg(code).arg(*it) });
                } else {
                    fileCodes.insert(code, row.line);
                }
            }
            for (size_t i = 0; i < std::size(lookupLists); ++i)
                lookups[i].see(conv.values.at(lookupLists[i].field).second.toString());
            const QString custodian = conv.values.at(Custodian).second.toString();
            if (!custodian.isEmpty()) {
                const QString department = conv.values.at(Department).second.toString();
                const QString key = custodianKey(custodian, department);
                if (!custodians.contains(key)) {
                    custodians.insert(key);
                    sum.newCustodians.append({ custodian, department });
                }
            }
            if (conv.values.at(Quantity).second.toDouble() == 0)
                ++sum.withoutQuantity;
            if (sum.preview.size() < options.previewRows) {
                QVariantList shown;
                for (const auto &v : conv.values)
                    shown << v.second;
                sum.preview << shown;
            }
            // After the first error nothing more is written: it would be rolled back.
            if (options.store && sum.errorCount == 0) {
                // Every row sets all nineteen parameters, over the previous row's values.
                for (const auto &[name, value] : conv.values) {
                    // A date is bound as the text the statement would make of it.
                    if (value.typeId() == QMetaType::QDate)
                        insert.setParam(name, isoDateText(value.toDate()));
                    else
                        insert.setParam(name, value);
                }
                insert.execSQL();
                // The category's own default needs no entry (an exported register names it).
                if (method
                    && (method->method == depreciation::Method::Workload
                        || method->method
                            != categoryMethods(conv.values.at(Category).second.toString())))
                    depreciation::setAssetMethod(db, insert.lastInsertId(), *method, QString());
                ++sum.stored;
            }
        }
        for (size_t i = 0; i < std::size(lookupLists); ++i) {
            if (!lookups[i].newValues().isEmpty())
                sum.newLookups.append({ caption(lookupLists[i].field), lookups[i].newValues() });
        }
        if (sum.rows == 0 && !sum.cancelled)
            throw DataError(QStringLiteral("文件只有标题行，没有资产数据"));
        if (options.store && sum.errorCount == 0 && !sum.cancelled && options.beforeCommit
            && !options.beforeCommit(sum))
            sum.cancelled = true;
        if (options.store) {
            if (sum.errorCount > 0 || sum.cancelled) {
                db.rollback();
                sum.stored = 0;
            } else {
                if (options.addLookups) {
                    for (size_t i = 0; i < std::size(lookupLists); ++i) {
                        Statement add(db,
                            QStringLiteral("insert into [%1] ([%2]) values(:v)")
                                .arg(QString::fromUtf8(lookupLists[i].table),
                                    QString::fromUtf8(lookupLists[i].column)));
                        for (const QString &v : lookups[i].newValues()) {
                            add.setParam(QStringLiteral("v"), v);
                            add.execSQL();
                        }
                    }
                    Statement add(db,
                        QStringLiteral(
                            "insert into [保管人员] ([使用部门],[保管员]) values(:sybm,:bgy)"));
                    for (const auto &[name, department] : sum.newCustodians) {
                        add.setParam(QStringLiteral("sybm"), department);
                        add.setParam(QStringLiteral("bgy"), name);
                        add.execSQL();
                    }
                    sum.lookupsAdded = true;
                }
                // The run's own record beside the records of the rows it added.
                changelog::Event e;
                e.kind = QStringLiteral("导入");
                e.table = QStringLiteral("固定资产");
                e.note = QStringLiteral("文件 %1，导入 %2 行").arg(QFileInfo(path).fileName()).arg(sum.stored);
                changelog::record(db, e);
                db.commit();
            }
        }
    } catch (...) {
        if (options.store)
            db.rollback();
        throw;
    }
    return sum;
}

} // namespace

ImportSummary importAssets(Connection &db, const QString &path, const ImportOptions &options)
{
    if (!options.store)
        return importOnce(db, path, options);
    // When the server turns the transaction back for another clerk's (a deadlock or a
    // serialization failure), the file is read and stored again from its start; the answer
    // given before the first commit holds for the runs after it.
    ImportOptions again = options;
    std::optional<bool> answer;
    if (options.beforeCommit)
        again.beforeCommit = [&](const ImportSummary &s) {
            if (!answer)
                answer = options.beforeCommit(s);
            return *answer;
        };
    ImportSummary sum;
    db.retrying([&] { sum = importOnce(db, path, again); });
    return sum;
}

QString quantityWarning(const ImportSummary &s)
{
    return QStringLiteral("有 %1 条资产没有数量，将按数量 0 保存，这些资产不会计提折旧")
        .arg(s.withoutQuantity);
}

QString problemText(const ImportProblem &p)
{
    return QStringLiteral("第 %1 行，%2：%3").arg(p.line).arg(p.column, p.message);
}

QStringList summaryLines(const ImportSummary &s)
{
    QStringList lines;
    lines << QStringLiteral("资产行数：%1").arg(s.rows);
    if (!s.ignoredColumns.isEmpty())
        lines << QStringLiteral("不导入的列：%1").arg(s.ignoredColumns.join(QStringLiteral("、")));
    for (const NewLookupValues &l : s.newLookups)
        lines
            << QStringLiteral("新出现的%1：%2").arg(l.caption, l.values.join(QStringLiteral("、")));
    if (!s.newCustodians.isEmpty()) {
        QStringList names;
        for (const auto &[name, department] : s.newCustodians)
            names << (department.isEmpty() ? name
                                           : QStringLiteral("%1（%2）").arg(name, department));
        lines << QStringLiteral("新出现的保管人员：%1").arg(names.join(QStringLiteral("、")));
    }
    if (s.withoutQuantity > 0)
        lines << quantityWarning(s);
    if (s.warningCount > 0) {
        lines << QStringLiteral("提醒 %1 条（代码重复，仍会导入）：").arg(s.warningCount);
        for (const ImportProblem &p : s.warnings)
            lines << QStringLiteral("  ") + problemText(p);
        if (s.warningCount > s.warnings.size())
            lines << QStringLiteral("  ……另有 %1 条未列出").arg(s.warningCount - s.warnings.size());
    }
    if (s.errorCount > 0) {
        lines << QStringLiteral("错误 %1 条（有错误时不导入任何资产）：").arg(s.errorCount);
        for (const ImportProblem &p : s.errors)
            lines << QStringLiteral("  ") + problemText(p);
        if (s.errorCount > s.errors.size())
            lines << QStringLiteral("  ……另有 %1 条未列出").arg(s.errorCount - s.errors.size());
    }
    return lines;
}

} // namespace exchange
