// The filter language: quoting of literals, parsing, and evaluation over cached rows.
#include "store/filter.h"

#include "store/dataset.h"
#include "store/errors.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turns a filter text into a tree of conditions and tests cached rows against it, with quoting
// helpers that build literals for such texts. parse() tokenizes the whole text first, then
// descends through or, and, not and comparison, and the nodes keep column numbers and prepared
// values. matches() gives the answer for one row, while toSql() writes a looser SQL condition that
// may let more rows through, so rows fetched by it still need matches(). That SQL can call
// gdzc_fold, so registerFilterFunctions() has to run on a connection before such a condition does.
QString quoteLiteral(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString quoteContains(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size() + 8);
    for (QChar c : value) {
        // A wildcard or an opening bracket is wrapped as "[c]", the form buildPattern() reads as
        // the plain character: 50% becomes '*50[%]*'. A lone "]" needs no wrapping, as it means
        // something only after "[" and one character. An empty value gives '**', which matches
        // every cell that is not null.
        if (c == QLatin1Char('*') || c == QLatin1Char('%') || c == QLatin1Char('[')) {
            escaped += QLatin1Char('[');
            escaped += c;
            escaped += QLatin1Char(']');
        } else {
            escaped += c;
        }
    }
    return quoteLiteral(QLatin1Char('*') + escaped + QLatin1Char('*'));
}

// Holds for characters such as digits and Chinese characters, which no case mapping changes; a and
// A both fail. engineMayCompareUnfolded() rests on this test, so a letter wrongly accepted would
// make the SQL side lose rows that match.
bool isCaseless(char32_t c)
{
    // U+00DF has no simple upper case of its own, yet U+1E9E folds to it.
    return c != 0xDF && QChar::toLower(c) == c && QChar::toUpper(c) == c
        && QChar::toTitleCase(c) == c && QChar::toCaseFolded(c) == c;
}

namespace {

// Simple Unicode case folding of UTF-8 text (full-width Latin letters fold as well); ASCII
// text takes a fast path. The filter folds both sides of every text comparison with it,
// and the engine-side narrowing calls the same code, so both decide alike.
void foldInto(std::string_view text, std::string &out)
{
    bool ascii = true;
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        out.assign(text);
        for (char &ch : out)
            if (ch >= 'A' && ch <= 'Z')
                ch = char(ch - 'A' + 'a');
        return;
    }
    const QByteArray folded
        = QString::fromUtf8(text.data(), qsizetype(text.size())).toCaseFolded().toUtf8();
    out.assign(folded.constData(), size_t(folded.size()));
}

std::string folded(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    foldInto(std::string_view(utf8.constData(), size_t(utf8.size())), out);
    return out;
}

// The cell's text folded, in a buffer reused across rows.
std::string_view foldedCell(const QByteArray &cell)
{
    // The returned view points into this buffer, so it holds only until the next call on the same
    // thread; finish with one folded cell before asking for the next.
    static thread_local std::string buffer;
    foldInto(std::string_view(cell.constData(), size_t(cell.size())), buffer);
    return buffer;
}

// Whether the engine may compare a folded value with the stored text as it is: true when
// every character is caseless and no other text folds to it.
bool engineMayCompareUnfolded(const std::string &foldedText)
{
    // "2024-01" passes and can be compared with the column as stored; "ab1" does not, since a
    // stored "AB1" folds to it too. An empty text passes.
    const QList<uint> chars = QString::fromStdString(foldedText).toUcs4();
    return std::all_of(chars.begin(), chars.end(),
                       [](uint c) { return isCaseless(char32_t(c)); });
}

// SQL function gdzc_fold(text): the same folding inside the engine.
void foldFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const char *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    // The size is asked after the text, because fetching the text may convert the value and change
    // its length in bytes.
    const int size = sqlite3_value_bytes(argv[0]);
    std::string out;
    foldInto(std::string_view(text ? text : "", size_t(size)), out);
    sqlite3_result_text(context, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

// End closes every token list, which lets the parser look at the current token without checking
// for the end of the list. Word covers and, or, not, like, true and false; other words are refused
// by the parser.
enum class Tok { Column, String, Number, Word, Op, LParen, RParen, End };

struct Token
{
    Tok kind;
    QString text;
    int pos;
};

[[noreturn]] void fail(const QString &filter, const QString &why)
{
    throw DataError(QStringLiteral("筛选条件“%1”有误：%2").arg(filter, why));
}

std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int end = s.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                fail(s, QStringLiteral("缺少“]”"));
            out.push_back({ Tok::Column, s.mid(i + 1, end - i - 1), i });
            i = end + 1;
        } else if (c == QLatin1Char('\'')) {
            QString text;
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    fail(s, QStringLiteral("引号不匹配"));
                if (s[j] == QLatin1Char('\'')) {
                    // Two quotes in a row are one quote inside the text, a single one ends it:
                    // 'it''s' gives it's, and '' gives an empty string.
                    if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += s[j++];
            }
            out.push_back({ Tok::String, text, i });
            i = j + 1;
        } else if (c == QLatin1Char('(')) {
            out.push_back({ Tok::LParen, QStringLiteral("("), i++ });
        } else if (c == QLatin1Char(')')) {
            out.push_back({ Tok::RParen, QStringLiteral(")"), i++ });
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            QString op(c);
            if (i + 1 < n
                && ((c == QLatin1Char('<') && (s[i + 1] == QLatin1Char('>') || s[i + 1] == QLatin1Char('=')))
                    || (c == QLatin1Char('>') && s[i + 1] == QLatin1Char('='))))
                op += s[i + 1];
            out.push_back({ Tok::Op, op, i });
            i += op.size();
        } else if (c.isDigit() || c == QLatin1Char('.')
                   || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i + 1 < n
                       && (s[i + 1].isDigit() || s[i + 1] == QLatin1Char('.')))) {
            // A sign belongs to the number only at its start or right after an e, so 1.5e-3 is one
            // token while 1-2 becomes 1 and -2. Forms like 1.2.3 pass here and fail later, when a
            // number column converts them.
            int j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.') || s[j] == QLatin1Char('e')
                             || s[j] == QLatin1Char('E')
                             || ((s[j] == QLatin1Char('-') || s[j] == QLatin1Char('+'))
                                 && (s[j - 1] == QLatin1Char('e') || s[j - 1] == QLatin1Char('E')))))
                ++j;
            out.push_back({ Tok::Number, s.mid(i, j - i), i });
            i = j;
        } else if (c.isLetter()) {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_')))
                ++j;
            out.push_back({ Tok::Word, s.mid(i, j - i).toLower(), i });
            i = j;
        } else {
            fail(s, QStringLiteral("无法识别的字符“%1”").arg(c));
        }
    }
    out.push_back({ Tok::End, QString(), n });
    return out;
}

// ---- nodes --------------------------------------------------------------------------

QString placeholder(QVariantList &values, const QVariant &v)
{
    // The number is the value's index in the list, so the first one gives ?0?, and the mark stays
    // right whatever else is appended later.
    values.append(v);
    return QStringLiteral("?%1?").arg(values.size() - 1);
}

QString bracketed(const Dataset &d, int column)
{
    return QLatin1Char('[') + d.columnName(column) + QLatin1Char(']');
}

struct AndNode : FilterExpr
{
    std::unique_ptr<FilterExpr> a, b;
    bool matches(const Dataset &d, int r) const override { return a->matches(d, r) && b->matches(d, r); }
    bool toSql(const Dataset &d, QString &sql, QVariantList &values) const override
    {
        QString sa, sb;
        const bool ha = a->toSql(d, sa, values), hb = b->toSql(d, sb, values);
        // One side alone is enough: leaving out a condition only lets more rows through, and
        // matches() tests both sides afterwards.
        if (ha && hb)
            sql = QLatin1Char('(') + sa + QStringLiteral(") and (") + sb + QLatin1Char(')');
        else if (ha || hb)
            sql = ha ? sa : sb;
        return ha || hb;
    }
};
struct OrNode : FilterExpr
{
    std::unique_ptr<FilterExpr> a, b;
    bool matches(const Dataset &d, int r) const override { return a->matches(d, r) || b->matches(d, r); }
    bool toSql(const Dataset &d, QString &sql, QVariantList &values) const override
    {
        QString sa, sb;
        // Both sides are needed here. With only the first in SQL, a row that only the second
        // accepts would not be fetched at all.
        if (!a->toSql(d, sa, values) || !b->toSql(d, sb, values))
            return false;
        sql = QLatin1Char('(') + sa + QStringLiteral(") or (") + sb + QLatin1Char(')');
        return true;
    }
};

// Adds no SQL form, because negating a condition that lets extra rows through would shut out rows
// that match. The result is a plain negation in memory: a null cell fails [a]='x' and therefore
// passes not [a]='x', unlike in SQL, where both are unknown.
struct NotNode : FilterExpr
{
    std::unique_ptr<FilterExpr> a;
    bool matches(const Dataset &d, int r) const override { return !a->matches(d, r); }
};

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

const char *sqlOp(Op op)
{
    switch (op) {
    case Op::Eq: return "=";
    case Op::Ne: return "<>";
    case Op::Lt: return "<";
    case Op::Gt: return ">";
    case Op::Le: return "<=";
    case Op::Ge: return ">=";
    }
    return "=";
}

template<typename T>
bool compare(Op op, const T &a, const T &b)
{
    switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return !(a == b);
    case Op::Lt: return a < b;
    case Op::Gt: return b < a;
    case Op::Le: return !(b < a);
    case Op::Ge: return !(a < b);
    }
    return false;
}

} // namespace

// Evaluation reads the dataset's cached cells directly (friend of Dataset).
class FilterAccess
{
public:
    static bool isNull(const Dataset &d, int r, int c) { return d.cellIsNull(r, c); }
    static QByteArray text(const Dataset &d, int r, int c) { return d.textBytes(r, c); }
    static QVariant cell(const Dataset &d, int r, int c) { return d.cell(r, c); }
};

namespace {

struct TextCompare : FilterExpr
{
    int column;
    Op op;
    std::string value; // folded
    bool matches(const Dataset &d, int r) const override
    {
        // A null cell matches no comparison, not even <>, which is also what SQL does with null.
        if (FilterAccess::isNull(d, r, column))
            return false;
        return compare(op, foldedCell(FilterAccess::text(d, r, column)), std::string_view(value));
    }
    bool toSql(const Dataset &d, QString &sql, QVariantList &values) const override
    {
        // Folded text compared byte by byte on both sides; equality with a caseless value
        // needs no folding of the stored text.
        const bool plain = (op == Op::Eq || op == Op::Ne) && engineMayCompareUnfolded(value);
        // [no]='2024' becomes [no]=?0?, and [name]='AB' becomes gdzc_fold([name])=?0? with the
        // value "ab". Order comparisons always fold: a stored "B" sorts before "_", but its folded
        // form "b" sorts after it.
        sql = (plain ? bracketed(d, column)
                     : QStringLiteral("gdzc_fold(") + bracketed(d, column) + QLatin1Char(')'))
                + QLatin1String(sqlOp(op))
                + placeholder(values, QString::fromUtf8(value.data(), qsizetype(value.size())));
        return true;
    }
};

struct NumberCompare : FilterExpr
{
    int column;
    Op op;
    double value;
    bool matches(const Dataset &d, int r) const override
    {
        if (FilterAccess::isNull(d, r, column))
            return false;
        bool ok = false;
        const double v = FilterAccess::cell(d, r, column).toDouble(&ok);
        return ok && compare(op, v, value);
    }
    bool toSql(const Dataset &d, QString &sql, QVariantList &values) const override
    {
        // A text stored in a number column compares otherwise in SQL: let it through.
        const QString c = bracketed(d, column);
        // SQLite places every text above every number, so [n]<5 alone would drop a stored text "3"
        // that matches() may accept. The outer parentheses keep the "or" whole when this piece is
        // joined to others.
        sql = QLatin1Char('(') + c + QLatin1String(sqlOp(op)) + placeholder(values, value)
                + QStringLiteral(" or typeof(") + c + QStringLiteral(")='text')");
        return true;
    }
};

struct DateCompare : FilterExpr
{
    int column;
    Op op;
    qint64 julian;
    bool matches(const Dataset &d, int r) const override
    {
        if (FilterAccess::isNull(d, r, column))
            return false;
        return compare(op, FilterAccess::cell(d, r, column).toDate().toJulianDay(), julian);
    }
    bool toSql(const Dataset &d, QString &sql, QVariantList &values) const override
    {
        // Dates are stored as "yyyy-mm-dd", which orders like the dates; anything longer
        // or shorter is let through for the in-memory comparison.
        const QString c = bracketed(d, column);
        // A stored "2024-03-05 08:00:00" sorts after "2024-03-05" as text, so [d]='2024-03-05'
        // alone would miss it in SQL; its length of 19 lets it through.
        sql = QLatin1Char('(') + c + QLatin1String(sqlOp(op))
                + placeholder(values, QDate::fromJulianDay(julian).toString(Qt::ISODate))
                + QStringLiteral(" or length(") + c + QStringLiteral(")<>10)");
        return true;
    }
};

struct BoolCompare : FilterExpr
{
    int column;
    Op op;
    bool value;
    bool matches(const Dataset &d, int r) const override
    {
        if (FilterAccess::isNull(d, r, column))
            return false;
        // Compares false as 0 and true as 1, so < and > work as well: [b]<true holds for false
        // cells.
        return compare(op, int(FilterAccess::cell(d, r, column).toBool()), int(value));
    }
};

// Any-kind column (expressions): compares as numbers when both sides are, else as text.
struct DynamicCompare : FilterExpr
{
    int column;
    Op op;
    QString value;
    bool matches(const Dataset &d, int r) const override
    {
        const QVariant v = FilterAccess::cell(d, r, column);
        if (!v.isValid())
            return false;
        bool okA = false, okB = false;
        const double a = v.toDouble(&okA), b = value.toDouble(&okB);
        // An integer cell 10 is above the value 9, but a text cell "10" is below it, since a cell
        // that holds text is compared as text even when both sides read as numbers.
        if (okA && okB && v.typeId() != QMetaType::QString)
            return compare(op, a, b);
        return compare(op, folded(v.toString()), folded(value));
    }
};

// A like pattern split at its wildcards into literal pieces.
struct LikeNode : FilterExpr
{
    int column;
    // Between two neighbouring pieces there is a wildcard; the flags tell whether the pattern also
    // starts or ends with a literal. 'a*b*' gives the pieces a and b with the start anchored and
    // the end open.
    bool anchoredStart = true, anchoredEnd = true;
    std::vector<std::string> pieces;
    bool matches(const Dataset &d, int r) const override
    {
        if (FilterAccess::isNull(d, r, column))
            return false;
        return matchText(foldedCell(FilterAccess::text(d, r, column)));
    }
    // Columns of other kinds get no SQL, because matches() tests a rendering of the value made
    // here, which can differ from the engine's own text for it. LikeAnyKind relies on this check.
    bool toSql(const Dataset &d, QString &sql, QVariantList &values) const override
    {
        // Every literal piece of the pattern occurs in a matching text.
        if (d.columnKind(column) != ColumnKind::Text)
            return false;
        // Only the presence of each piece is asked, not its place: 'a*1' gives
        // instr(gdzc_fold([c]),?0?)>0 and instr([c],?1?)>0, which also lets "1a" through for
        // matchText() to refuse.
        QStringList parts;
        for (const std::string &p : pieces)
            if (!p.empty())
                parts.append(QStringLiteral("instr(")
                             + (engineMayCompareUnfolded(p) ? bracketed(d, column)
                                                            : QStringLiteral("gdzc_fold(")
                                                                    + bracketed(d, column)
                                                                    + QLatin1Char(')'))
                             + QStringLiteral(",") + placeholder(values, QString::fromStdString(p))
                             + QStringLiteral(")>0"));
        if (parts.isEmpty()) {
            sql = bracketed(d, column) + QStringLiteral(" is not null");
            return true;
        }
        sql = parts.join(QStringLiteral(" and "));
        return true;
    }
    // pos is the end of what has been matched so far. Each inner piece is taken at its first place
    // from pos on, which leaves the most room for the pieces after it, so no backtracking is
    // needed.
    bool matchText(std::string_view s) const
    {
        size_t pos = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const std::string &p = pieces[i];
            const bool first = i == 0, last = i + 1 == pieces.size();
            if (first && anchoredStart) {
                if (s.substr(0, p.size()) != p)
                    return false;
                pos = p.size();
                if (last && anchoredEnd)
                    return s.size() == p.size();
                continue;
            }
            if (last && anchoredEnd) {
                // The last piece may not overlap what is already matched: 'ab*ba' refuses "aba",
                // where pos is 2 and 2 + 2 exceeds the length 3.
                if (s.size() < pos + p.size())
                    return false;
                return s.substr(s.size() - p.size()) == p;
            }
            const size_t at = s.find(p, pos);
            if (at == std::string_view::npos)
                return false;
            pos = at + p.size();
        }
        // No pieces means either the empty pattern, which only an empty text matches, or wildcards
        // alone, which match any text.
        if (pieces.empty())
            return !(anchoredStart && anchoredEnd) || s.empty();
        return true;
    }
};

struct LikeAnyKind : LikeNode
{
    bool matches(const Dataset &d, int r) const override
    {
        if (FilterAccess::isNull(d, r, column))
            return false;
        const QVariant v = FilterAccess::cell(d, r, column);
        QString text;
        // Fifteen significant digits give 0.1 as "0.1" rather than its longer binary value, so
        // patterns see the number as it is usually written. Dates read as "2024-03-05", so like
        // '2024-03*' finds a whole month.
        if (v.typeId() == QMetaType::Double)
            text = QString::number(v.toDouble(), 'g', 15);
        else if (v.typeId() == QMetaType::QDate)
            text = v.toDate().toString(Qt::ISODate);
        else
            text = v.toString();
        return matchText(foldedCell(text.toUtf8()));
    }
};

// Recursive descent with one method per level of binding: or is loosest, then and, then not. Nodes
// get column numbers and no link to the dataset, so a tree fits only datasets with the same column
// order as the one it was parsed for.
class Parser
{
public:
    Parser(const QString &text, const Dataset &d) : m_text(text), m_d(d), m_tokens(tokenize(text)) { }

    std::unique_ptr<FilterExpr> parseAll()
    {
        auto e = parseOr();
        if (peek().kind != Tok::End)
            fail(m_text, QStringLiteral("多余的“%1”").arg(peek().text));
        return e;
    }

private:
    const Token &peek() const { return m_tokens[m_pos]; }
    // Steps past the token and copies it. End is taken only by the value read in
    // parseComparison(), which throws on it, so m_pos stays inside the list.
    Token take() { return m_tokens[m_pos++]; }
    bool word(const char *w) const
    {
        return peek().kind == Tok::Word && peek().text == QLatin1String(w);
    }

    std::unique_ptr<FilterExpr> parseOr()
    {
        // [a]=1 or [b]=2 and [c]=3 groups as [a]=1 or ([b]=2 and [c]=3), since each side of an or
        // is read as a whole parseAnd(). Equal operators group from the left.
        auto left = parseAnd();
        while (word("or")) {
            take();
            auto node = std::make_unique<OrNode>();
            node->a = std::move(left);
            node->b = parseAnd();
            left = std::move(node);
        }
        return left;
    }
    std::unique_ptr<FilterExpr> parseAnd()
    {
        auto left = parseFactor();
        while (word("and")) {
            take();
            auto node = std::make_unique<AndNode>();
            node->a = std::move(left);
            node->b = parseFactor();
            left = std::move(node);
        }
        return left;
    }
    std::unique_ptr<FilterExpr> parseFactor()
    {
        if (word("not")) {
            take();
            auto node = std::make_unique<NotNode>();
            // not takes just the next factor: not [a]=1 and [b]=2 negates only the first
            // comparison; a longer part needs parentheses.
            node->a = parseFactor();
            return node;
        }
        if (peek().kind == Tok::LParen) {
            take();
            auto e = parseOr();
            if (peek().kind != Tok::RParen)
                fail(m_text, QStringLiteral("缺少“)”"));
            take();
            return e;
        }
        return parseComparison();
    }

    std::unique_ptr<FilterExpr> parseComparison()
    {
        if (peek().kind != Tok::Column)
            fail(m_text, QStringLiteral("应为带方括号的字段名"));
        const Token col = take();
        const int c = m_d.columnIndex(col.text);
        if (c < 0)
            fail(m_text, QStringLiteral("没有字段“%1”").arg(col.text));
        const ColumnKind kind = m_d.columnKind(c);

        if (word("like")) {
            take();
            if (peek().kind != Tok::String)
                fail(m_text, QStringLiteral("like 之后应为带引号的文字"));
            const QString pattern = take().text;
            std::unique_ptr<LikeNode> node = kind == ColumnKind::Text
                    ? std::make_unique<LikeNode>()
                    : std::make_unique<LikeAnyKind>();
            node->column = c;
            buildPattern(*node, pattern);
            return node;
        }
        if (peek().kind != Tok::Op)
            fail(m_text, QStringLiteral("字段“%1”之后应为比较符").arg(col.text));
        const QString opText = take().text;
        const Op op = opText == QLatin1String("=") ? Op::Eq
                : opText == QLatin1String("<>")    ? Op::Ne
                : opText == QLatin1String("<")     ? Op::Lt
                : opText == QLatin1String(">")     ? Op::Gt
                : opText == QLatin1String("<=")    ? Op::Le
                                                   : Op::Ge;
        const Token lit = take();
        if (lit.kind != Tok::String && lit.kind != Tok::Number && lit.kind != Tok::Word)
            fail(m_text, QStringLiteral("比较符之后应为值"));
        if (lit.kind == Tok::Word && lit.text != QLatin1String("true")
            && lit.text != QLatin1String("false"))
            fail(m_text, QStringLiteral("无法识别的值“%1”").arg(lit.text));

        const auto mismatch = [&]() {
            fail(m_text, QStringLiteral("字段“%1”与值“%2”类型不符").arg(col.text, lit.text));
        };
        switch (kind) {
        case ColumnKind::Text: {
            // A bare number is accepted and keeps its written form, so [no]=007 compares with the
            // text 007.
            if (lit.kind == Tok::Word)
                mismatch();
            auto node = std::make_unique<TextCompare>();
            node->column = c;
            node->op = op;
            node->value = folded(lit.text);
            return node;
        }
        case ColumnKind::Integer:
        case ColumnKind::Real: {
            bool ok = false;
            const QString t = lit.text.trimmed();
            // A quoted number is accepted as well. true and false leave ok false and end in
            // mismatch(), which throws and does not return.
            const double v = lit.kind == Tok::Word ? 0 : t.toDouble(&ok);
            if (!ok || t.isEmpty())
                mismatch();
            auto node = std::make_unique<NumberCompare>();
            node->column = c;
            node->op = op;
            node->value = v;
            return node;
        }
        case ColumnKind::Date: {
            // Dates must be quoted; a bare 2024-03-05 would fall apart into three numbers. Only
            // the first ten characters count, so '2024-03-05 08:00' means that day.
            const QDate d = lit.kind == Tok::String
                    ? QDate::fromString(lit.text.trimmed().left(10), Qt::ISODate)
                    : QDate();
            if (!d.isValid())
                mismatch();
            auto node = std::make_unique<DateCompare>();
            node->column = c;
            node->op = op;
            node->julian = d.toJulianDay();
            return node;
        }
        case ColumnKind::Boolean: {
            const QString t = lit.text.trimmed().toLower();
            bool v;
            if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("-1"))
                v = true;
            else if (t == QLatin1String("false") || t == QLatin1String("0"))
                v = false;
            else
                mismatch();
            auto node = std::make_unique<BoolCompare>();
            node->column = c;
            node->op = op;
            node->value = v;
            return node;
        }
        case ColumnKind::Dynamic: {
            auto node = std::make_unique<DynamicCompare>();
            node->column = c;
            node->op = op;
            node->value = lit.text;
            return node;
        }
        }
        return nullptr;
    }

    // Splits the pattern into literal runs and wildcards, then keeps the runs as folded pieces.
    // 'a**[*]b' gives a, one wildcard and *b: neighbouring wildcards merge, and the bracketed star
    // joins the run as plain text.
    static void buildPattern(LikeNode &node, const QString &pattern)
    {
        // Items: a literal run, or a wildcard (nullopt). "[c]" is the character c itself.
        std::vector<std::optional<std::string>> items;
        const auto addText = [&](const QString &t) {
            if (items.empty() || !items.back())
                items.emplace_back(std::string());
            *items.back() += t.toStdString();
        };
        for (int i = 0; i < pattern.size(); ++i) {
            const QChar ch = pattern[i];
            if (ch == QLatin1Char('*') || ch == QLatin1Char('%')) {
                if (items.empty() || items.back())
                    items.emplace_back(std::nullopt);
                continue;
            }
            // A surrogate pair is taken as a unit, since half of one has no UTF-8 form of its own.
            const int len = ch.isHighSurrogate() && i + 1 < pattern.size() ? 2 : 1;
            if (ch == QLatin1Char('[') && i + 1 < pattern.size()) {
                const int inner = pattern[i + 1].isHighSurrogate() ? 2 : 1;
                // The "]" must follow directly after one character; otherwise "[" is an ordinary
                // character, so [ab] stands for those four characters.
                if (i + 1 + inner < pattern.size() && pattern[i + 1 + inner] == QLatin1Char(']')) {
                    addText(pattern.mid(i + 1, inner));
                    i += inner + 1;
                    continue;
                }
            }
            addText(pattern.mid(i, len));
            i += len - 1;
        }
        node.anchoredStart = items.empty() || items.front().has_value();
        node.anchoredEnd = items.empty() || items.back().has_value();
        for (const auto &it : items)
            if (it)
                node.pieces.push_back(folded(QString::fromStdString(*it)));
    }

    QString m_text;
    const Dataset &m_d;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

} // namespace

std::unique_ptr<FilterExpr> FilterExpr::parse(const QString &text, const Dataset &dataset)
{
    return Parser(text, dataset).parseAll();
}

void registerFilterFunctions(sqlite3 *db)
{
    // Registered with one argument, which is why foldFunction() reads argv[0] without a count. The
    // deterministic flag requires equal output for equal input, so the folding must not come to
    // depend on outside state.
    sqlite3_create_function_v2(db, "gdzc_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               foldFunction, nullptr, nullptr, nullptr);
}
