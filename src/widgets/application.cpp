// The application object and its general error report.
#include "widgets/application.h"

#include "widgets/dialogs.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>
#include <malloc.h>

namespace {

// Qt's own texts (context menus of text boxes, standard buttons, file and print dialogs)
// in Simplified Chinese, and Chinese month and day names in the calendar.
void installChinese(QCoreApplication *app)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

GdzcApplication::GdzcApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // Large blocks (a list's columns, an export's buffers) stay mapped pages of their own. By
    // default the C library raises this size to that of each large block freed, and from then
    // on serves such blocks from its heap: after one large export every later reading of the
    // register list ran a fifth to a half slower. The default's first size, kept fixed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    setApplicationName(QStringLiteral("翠岭固定资产管理系统"));
    installChinese(this);
}

bool GdzcApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        Dialogs::reportException(e);
    } catch (...) {
        Dialogs::error(activeWindow(), applicationName(), QStringLiteral("未知错误"));
    }
    return true;
}
