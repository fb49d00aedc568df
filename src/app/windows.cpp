// Creation of every window in start-up order, and the main window's openers.
#include "app/windows.h"

#include "access/passwordchangeform.h"
#include "app/loginform.h"
#include "mainwindow/infoforms.h"
#include "mainwindow/mainform.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QFontDatabase>

Windows::Windows()
{
    // The login window first: it owns the connection and is the program's main window.
    m_login = add(std::make_unique<TLoginForm>());
    Connection &db = m_login->mainADOC;
    TLoginForm *login = m_login;

    m_main = add(std::make_unique<TmainForm>(db, [login] { return login->currentOperator; }));
    m_bqxx = add(std::make_unique<TbqxxForm>());
    m_changemm = add(std::make_unique<TchangemmForm>(db));
    m_xtjs = add(std::make_unique<TxtjsForm>());

    m_login->setMainForm(m_main);
    m_login->setPasswordChangeForm(m_changemm);
    m_main->setPictureSizeSource(
            [login] { return QSize(login->pictureWidth, login->pictureHeight); });
    m_main->setProgramEnder([login] { login->close(); });
    wireOpeners();
}

Windows::~Windows()
{
    // Later windows bind to the login window's connection: destroy them first.
    while (!m_windows.empty())
        m_windows.pop_back();
}

void Windows::wireOpeners()
{
    TbqxxForm *bqxx = m_bqxx;
    TxtjsForm *xtjs = m_xtjs;
    m_main->setOpener(QStringLiteral("版权信息"), [bqxx] { Dialogs::showModal(bqxx); });
    m_main->setOpener(QStringLiteral("系统介绍"), [xtjs] { Dialogs::showModal(xtjs); });
}

Connection &Windows::connection() const
{
    return m_login->mainADOC;
}

QWidget *Windows::window(const QString &className) const
{
    for (const auto &w : m_windows) {
        if (w->objectName() == className)
            return w.get();
    }
    return nullptr;
}

QStringList Windows::classNames() const
{
    QStringList names;
    for (const auto &w : m_windows)
        names << w->objectName();
    return names;
}

void useChineseFont()
{
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("SimSun")) || families.contains(QStringLiteral("宋体")))
        return;
    for (const char *family : { "Noto Sans CJK SC", "Noto Serif CJK SC" }) {
        if (families.contains(QLatin1String(family))) {
            QFont font{ QString::fromLatin1(family) };
            font.setPointSize(10);
            QApplication::setFont(font);
            return;
        }
    }
}
