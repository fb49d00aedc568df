// Reading written PDFs back with poppler's tools.
#include "pdftext.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
// Runs poppler's command-line tools on a PDF and turns what they give back into text, a number or
// an image. runTool reports failure through its flag instead of an exception, and each caller
// turns that into its own mark: a null string, -1 or a null image.
QByteArray runTool(const char *tool, const QStringList &arguments, bool *ok)
{
    *ok = false;
    const QString path = QStandardPaths::findExecutable(QLatin1String(tool));
    if (path.isEmpty())
        return {};
    QProcess p;
    p.start(path, arguments);
    // A tool that runs longer than a minute counts as failed, as does a crash or a non-zero exit
    // code.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    *ok = true;
    return p.readAllStandardOutput();
}
} // namespace

QString pdfText(const QString &file, bool layout)
{
    QStringList arguments;
    if (layout)
        arguments << QStringLiteral("-layout");
    // The final "-" makes pdftotext write to standard output, which runTool returns.
    arguments << QStringLiteral("-enc") << QStringLiteral("UTF-8") << file << QStringLiteral("-");
    bool ok = false;
    const QByteArray out = runTool("pdftotext", arguments, &ok);
    return ok ? QString::fromUtf8(out) : QString();
}

int pdfPageCount(const QString &file)
{
    bool ok = false;
    const QString info = QString::fromUtf8(runTool("pdfinfo", { file }, &ok));
    // The multiline option lets ^ match at the line "Pages: 4" in the middle of pdfinfo's report.
    const auto m = QRegularExpression(
        QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                       .match(info);
    return ok && m.hasMatch() ? m.captured(1).toInt() : -1;
}

QImage pdfPageImage(const QString &file, int page, int dpi)
{
    // With -singlefile pdftoppm adds just ".png" to this root, without a page number, so the name
    // to load and remove is known.
    const QString root = file + QStringLiteral(".page%1").arg(page);
    bool ok = false;
    runTool("pdftoppm",
        { QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
            QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
            QStringLiteral("-png"), file, root },
        &ok);
    const QImage image = ok ? QImage(root + QStringLiteral(".png")) : QImage();
    QFile::remove(root + QStringLiteral(".png"));
    return image;
}

QString firstRadical(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
            return QStringLiteral("U+%1 '%2'").arg(c.unicode(), 4, 16, QLatin1Char('0')).arg(c);
    }
    return {};
}
