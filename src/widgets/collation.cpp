// Sorting names for Chinese readers.
#include "widgets/collation.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace {
const QCollator &chineseCollator()
{
    // Built once, on first use, because a sort asks for it at every comparison.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}
} // namespace

bool readsBefore(const QString &a, const QString &b)
{
    const int order = chineseCollator().compare(a, b);
    // Names the collator finds equal, though their characters differ, still get a definite order;
    // std::sort alone would not keep one.
    return order != 0 ? order < 0 : a < b;
}

void sortForReading(QStringList &names) { std::sort(names.begin(), names.end(), readsBefore); }
