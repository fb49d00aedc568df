// The save checks and stored form of an asset record, without any widget.
#include "assets/assetrecord.h"

#include "store/convert.h"
#include "store/money.h"

#include <QDate>

namespace assetrecord {

namespace {

// Indexed by Field, like the two arrays below, so all three must keep the order of that
// enumeration. Position 17 shows why they are separate: caption 保管人员, column 保管员, parameter bgy.
const char *const captions[FieldCount] = { "代码", "名称", "类别", "型号", "生产厂家", "出厂日期",
    "国标编号", "入帐日期", "净残值率", "预计使用年限", "原值", "净值", "数量", "使用部门",
    "使用情况", "存放地点", "增加方式", "保管人员", "备注" };
const char *const columns[FieldCount] = { "代码", "名称", "类别", "型号", "生产厂家", "出厂日期",
    "国标编号", "入帐日期", "净残值率", "预计使用年限", "原值", "净值", "数量", "使用部门",
    "使用情况", "存放地点", "增加方式", "保管员", "备注" };
const char *const parameters[FieldCount] = { "dm", "mc", "lb", "xh", "sccj", "ccrq", "gbbh", "rzrq",
    "jczl", "yjsynx", "yz", "jz", "sl", "sybm", "syqk", "cfdd", "zjfs", "bgy", "bz" };

// Runs one conversion and adds the field to a failure, so the caller can tell which input was
// wrong. Exceptions other than ConversionError pass through unchanged.
template <class Convert> auto converted(Field field, Convert &&convert)
{
    try {
        return convert();
    } catch (const ConversionError &e) {
        throw FieldConversionError(field, e.text());
    }
}

// Texts the conversions below take straight away: the usual forms, checked without a
// pattern. Anything else goes through the shared conversions, which give the same result
// and the same message.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// [+-]digits[.digits], a form the number pattern accepts.
bool isPlainDecimal(QStringView t)
{
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    const qsizetype firstDigit = i;
    while (i < t.size() && isAsciiDigit(t[i]))
        ++i;
    // At least one digit must stand before the point: "-12.50" and "12." pass, while ".5", "-" and
    // an empty text do not.
    if (i == firstDigit)
        return false;
    if (i < t.size() && t[i] == u'.')
        ++i;
    while (i < t.size() && isAsciiDigit(t[i]))
        ++i;
    // Any leftover character rejects the text, so "1e5" stops at the e and is left to the shared
    // conversion.
    return i == t.size();
}

double decimal(const Texts &texts, Field field)
{
    const QStringView t = QStringView(texts[field]).trimmed();
    if (isPlainDecimal(t)) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        // A well-formed number can still be too large for a double. Then ok is false and the
        // shared conversion below settles the outcome.
        if (ok)
            return v;
    }
    return converted(field, [&] { return convert::toDouble(texts[field].trimmed()); });
}

// yyyy-m-d with one or two digits for month and day, as the date conversion reads it.
QDate isoDate(QStringView t)
{
    // Reads the digits in [from, to) and gives -1 for an empty range or any other character. The
    // length checks below limit a part to four digits, so n cannot overflow.
    auto number = [&t](qsizetype from, qsizetype to) {
        int n = 0;
        for (qsizetype i = from; i < to; ++i) {
            if (!isAsciiDigit(t[i]))
                return -1;
            n = n * 10 + (t[i].unicode() - u'0');
        }
        return to > from ? n : -1;
    };
    // The length is tested first, which makes reading t[4] valid for short texts. Eight characters
    // is the shortest form, as in 2024-3-7.
    if (t.size() < 8 || t.size() > 10 || t[4] != u'-')
        return {};
    const qsizetype dash = t.indexOf(u'-', 5);
    // The second dash must leave one or two characters on either side; a missing dash gives -1 and
    // fails too. For 2024-3-7 it is at 6, with one character after it.
    if (dash < 6 || dash > 7 || t.size() - dash - 1 < 1 || t.size() - dash - 1 > 2)
        return {};
    const int y = number(0, 4);
    const int m = number(5, dash);
    const int d = number(dash + 1, t.size());
    if (y < 0 || m < 0 || d < 0)
        return {};
    // An impossible day such as 2024-02-30 gives an invalid QDate, which the caller detects with
    // isValid.
    return QDate(y, m, d);
}

QDate date(const Texts &texts, Field field)
{
    const QStringView t = QStringView(texts[field]).trimmed();
    // An empty text is no error here but a null date, which storedValues turns into an empty
    // value.
    if (t.isEmpty())
        return {};
    if (const QDate d = isoDate(t); d.isValid())
        return d;
    return converted(field, [&] { return convert::toDate(texts[field]); });
}

qint64 wholeNumber(const Texts &texts, Field field)
{
    return converted(field, [&] { return convert::toInteger(texts[field].trimmed()); });
}

} // namespace

QString caption(Field field) { return QString::fromUtf8(captions[field]); }
QString columnName(Field field) { return QString::fromUtf8(columns[field]); }
QString parameterName(Field field)
{
    // Made once: a batch of inserts asks for them at every row.
    static const auto names = [] {
        std::array<QString, FieldCount> n;
        for (int i = 0; i < FieldCount; ++i)
            n[size_t(i)] = QString::fromLatin1(parameters[i]);
        return n;
    }();
    return names[size_t(field)];
}

// The placeholders must be the names parameterName returns, because storedValues labels its values
// with them. A new field needs a column and a placeholder here and an entry in each of the three
// arrays.
QString insertSql()
{
    return QStringLiteral(
        "insert into [固定资产] ([代码],[名称],[类别],[型号],[生产厂家],[出厂日期],[国标编号],"
        "[入帐日期],[净残值率],[预计使用年限],[原值],[净值],[数量],[使用部门],[使用情况],"
        "[存放地点],[增加方式],[保管员],[备注]) values(:dm,:mc,:lb,:xh,:sccj,:ccrq,:gbbh,:rzrq,"
        ":jczl,:yjsynx,:yz,:jz,:sl,:sybm,:syqk,:cfdd,:zjfs,:bgy,:bz)");
}

QStringList addUsageStates()
{
    // The query window offers the same four texts and compares them for equality, so a changed
    // spelling here would make its criterion miss the records.
    return { QStringLiteral("使用中"), QStringLiteral("未使用"), QStringLiteral("不需要"),
        QStringLiteral("经营性租出") };
}

// Reports the first problem only, in the order of the tests, and nullopt when none is found.
// Useful years that cannot be converted throw FieldConversionError instead of returning a Problem.
std::optional<Problem> saveCheck(const Texts &t, AssetEditorMode mode)
{
    auto empty = [&t](Field f) { return t[f].trimmed().isEmpty(); };
    if (empty(Name))
        return Problem { Name, QStringLiteral("固定资产名称不能为空！") };
    if (empty(Category))
        return Problem { Category, QStringLiteral("固定资产类别不能为空！") };
    if (empty(Maker))
        return Problem { Maker, QStringLiteral("生产厂家不能为空！") };
    if (empty(BookedOn))
        return Problem { BookedOn, QStringLiteral("入帐日期不能为空！") };
    if (empty(UsefulYears))
        return Problem { UsefulYears, QStringLiteral("预计使用年限不能为空！") };
    // Placed after the test for empty, so a blank gets its own message and never reaches the
    // conversion. The mode changes only the wording.
    if (wholeNumber(t, UsefulYears) == 0)
        return Problem { UsefulYears,
            mode == AssetEditorMode::Add ? QStringLiteral("预计使用年限不能为零！")
                                         : QStringLiteral("预计使用年限不能为0！") };
    if (empty(Cost))
        return Problem { Cost, QStringLiteral("固定资产原值不能为空！") };
    if (empty(UsageState))
        return Problem { UsageState, QStringLiteral("使用情况不能为空！") };
    return std::nullopt;
}

QString normalisedNumber(const QString &text)
{
    const QString t = text.trimmed();
    // Blank text and a lone minus sign count as 0; any other text is returned as typed, untrimmed.
    return t.isEmpty() || t == QLatin1String("-") ? QStringLiteral("0") : text;
}

std::array<Field, 4> normalisedFields() { return { ResidualRate, Cost, NetValue, Quantity }; }

// Changes the texts in place. Run ahead of storedValues, it lets a blank amount arrive at the
// conversion as 0.
void normaliseNumbers(Texts &texts)
{
    for (Field f : normalisedFields())
        texts[f] = normalisedNumber(texts[f]);
}

// Converts every field and returns the pairs in Field order. The first text that cannot be
// converted throws, so the caller never receives a partial list.
QList<QPair<QString, QVariant>> storedValues(const Texts &t, bool roundToCents)
{
    QList<QPair<QString, QVariant>> values;
    values.reserve(FieldCount);
    for (int i = 0; i < FieldCount; ++i) {
        const Field f = Field(i);
        QVariant v;
        switch (f) {
        case MadeOn:
        case BookedOn: {
            const QDate d = date(t, f);
            // A null date leaves the QVariant invalid, so the parameter is still listed but
            // carries no value.
            if (!d.isNull())
                v = d;
            break;
        }
        case ResidualRate:
        case Cost:
        case NetValue:
        case Quantity: {
            const double x = decimal(t, f);
            // Rounding covers all four numeric fields of this case, the residual rate and the
            // quantity included, not just the amounts of money.
            v = roundToCents ? roundCents(x) : x;
            break;
        }
        case UsefulYears:
            v = wholeNumber(t, f);
            break;
        default:
            // Blank text is stored as an empty string, unlike a blank date.
            v = t[f].trimmed();
            break;
        }
        values.append({ parameterName(f), v });
    }
    return values;
}

} // namespace assetrecord
