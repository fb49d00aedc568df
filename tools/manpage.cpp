// Writes the program's manual page gdzc(1) in English or Chinese (groff man format) from the
// program's own table of command-line runs, so that the page and `gdzc --help` never disagree.
// Usage: gdzc-manpage en|zh_CN > gdzc.1
#include "app/manualpage.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString language = args.value(1);
    if (language != QLatin1String("en") && language != QLatin1String("zh_CN")) {
        QTextStream(stderr) << "usage: gdzc-manpage en|zh_CN\n";
        return 1;
    }
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    out << cli::manualPage(language);
    return 0;
}
