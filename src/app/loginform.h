// The login window: owner of the shared connection and of the current operator.
#pragma once

#include <QString>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

#include "store/connection.h"

class Dataset;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TchangemmForm;
class TmainForm;
class TsplashForm;

// "欢迎使用翠岭固定资产管理系统". Created first; the program ends when it closes.
class TLoginForm : public QWidget
{
    Q_OBJECT
public:
    // The operator list stays empty until listOperators(), so that the window can be shown
    // before the database key is ready.
    explicit TLoginForm(QWidget *parent = nullptr);
    ~TLoginForm() override;

    // Where the login window stands: its fixed size, its frame's corner placed so that the
    // window is centred on the screen. The splash window keeps clear of it.
    static QRect screenPlace();

    // The shared connection (mainADOC) every window binds to.
    Connection mainADOC;
    // The operator logged in (or selected in the list before a login).
    QString currentOperator;
    // Size of the main window's background picture as read at the last login; 0 before.
    int pictureWidth = 0;
    int pictureHeight = 0;

    // The windows the login works with, wired after they are created.
    void setMainForm(TmainForm *form) { m_mainForm = form; }
    void setPasswordChangeForm(TchangemmForm *form) { m_changeForm = form; }
    // The splash window, destroyed at the first successful login.
    void setSplash(std::unique_ptr<TsplashForm> splash);
    TsplashForm *splash() const { return m_splash.get(); }
    // Receives the organisation name read at login (the organisation-details window).
    void setOrganisationNameSink(std::function<void(const QString &)> sink)
    {
        m_organisationSink = std::move(sink);
    }
    QString organisationName() const { return m_organisationName; }

    // Forms the working connection string and empties the password box.
    void FormCreate();
    // Fills the operator list from the database and selects the first. A list that cannot
    // be read is reported and left empty.
    void listOperators();
    // Called once before the first login or password change when the program's other
    // windows are made after the login window has shown (start-up).
    void setStartupFinisher(std::function<void()> finisher) { m_finishStartup = std::move(finisher); }
    void ComboBox1Click();
    // "用户登陆".
    void BitBtn1Click();
    // "关闭系统".
    void BitBtn2Click();
    // "密码更改": the password change of the operator selected in the list.
    void BitBtn3Click();
    // Closing for any reason closes the connection.
    void FormClose();

    QComboBox *ComboBox1() const { return m_operators; }
    QLineEdit *Edit1() const { return m_password; }
    QPushButton *BitBtn1() const { return m_login; }
    QPushButton *BitBtn2() const { return m_quit; }
    QPushButton *BitBtn3() const { return m_change; }
    Dataset *ADOQ_findkey() const { return m_findkey.get(); }

signals:
    // The window closed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showMainForm();
    void finishStartup();

    std::unique_ptr<Dataset> m_users;
    std::unique_ptr<Dataset> m_findkey;
    std::unique_ptr<Dataset> m_userinfo;
    QComboBox *m_operators;
    QLineEdit *m_password;
    QPushButton *m_login;
    QPushButton *m_quit;
    QPushButton *m_change;
    QLabel *m_hint;
    TmainForm *m_mainForm = nullptr;
    TchangemmForm *m_changeForm = nullptr;
    std::unique_ptr<TsplashForm> m_splash;
    std::function<void(const QString &)> m_organisationSink;
    std::function<void()> m_finishStartup;
    QString m_organisationName;
};
