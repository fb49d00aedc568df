// The order in which Chinese readers expect names: by pinyin, as QCollator orders them for zh_CN.
#pragma once

#include <QStringList>

// Sorts the names by pinyin (numbers within them by value); names that collate alike keep a
// fixed order by their characters.
void sortForReading(QStringList &names);
// Whether `a` comes before `b` in that order.
bool readsBefore(const QString &a, const QString &b);
