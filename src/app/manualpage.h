// The manual page gdzc(1), made from the table of command-line runs.
#pragma once

#include <QString>
#include <QStringList>

namespace cli {

// The whole page in groff man format, "en" or "zh_CN".
QString manualPage(const QString &language);

// The runs and options of the table that have no English text yet (for the page's test).
QStringList untranslatedNames();

} // namespace cli
