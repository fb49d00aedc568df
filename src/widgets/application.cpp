// The application object and its general error report.
#include "widgets/application.h"

#include "widgets/dialogs.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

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
