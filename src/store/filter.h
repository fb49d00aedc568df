// The filter language of datasets, and the one quoting function for filter literals.
#pragma once

#include <QString>
#include <QVariantList>
#include <memory>

class Dataset;
struct sqlite3;

// Writes a value as a filter literal: in single quotes, each quote inside doubled.
QString quoteLiteral(const QString &value);
// A "contains" literal for like: the value with its wildcard characters made literal,
// surrounded by * wildcards, quoted. [名称] like <this> matches names containing value.
QString quoteContains(const QString &value);

// A parsed filter over a dataset's columns. Grammar:
//   expr   := term { "or" term }
//   term   := factor { "and" factor }
//   factor := "not" factor | "(" expr ")" | cmp
//   cmp    := "[" column "]" op literal | "[" column "]" "like" string
//   op     := "=" | "<>" | "<" | ">" | "<=" | ">="
//   literal:= 'text with '' doubled' | number | true | false | null
// In a like pattern * and % match any run of characters and [c] is the character c
// itself. Text comparisons (=, <>, <, >, like) ignore letter case: both sides are
// compared after simple Unicode case folding, so "pro" finds "Pro 14" and full-width
// letters fold too. A NULL cell matches no comparison.
class FilterExpr
{
public:
    // Throws DataError for a text that does not parse, an unknown column, or a
    // comparison of a number, date or yes/no column with a value of another kind.
    static std::unique_ptr<FilterExpr> parse(const QString &text, const Dataset &dataset);
    virtual ~FilterExpr() = default;
    virtual bool matches(const Dataset &dataset, int physicalRow) const = 0;
    // A SQL condition that holds for every row the filter matches (it may hold for more),
    // with its values as "?N?" placeholders numbered from values.size(). False when the
    // node gives no such condition.
    virtual bool toSql(const Dataset &dataset, QString &sql, QVariantList &values) const
    {
        Q_UNUSED(dataset);
        Q_UNUSED(sql);
        Q_UNUSED(values);
        return false;
    }
};

// A character that folds to itself and to which no other character folds: the engine may
// then look for it in the stored text without folding that text.
bool isCaseless(char32_t c);

// Makes the engine-side folding (SQL function gdzc_fold) known to a connection's handle;
// the narrowing of a filter set before opening uses it.
void registerFilterFunctions(sqlite3 *db);
