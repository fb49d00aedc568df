// The main window: navigation column, function buttons, menu, status bar and background picture.
#pragma once

#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QSize>
#include <functional>
#include <memory>

class Connection;
class Dataset;
class PermissionGate;
class QFrame;
class QPushButton;
class QTimer;
class ReadAhead;

// A clickable panel of the navigation column, with a plain and a highlighted look.
class NavPanel : public QLabel
{
    Q_OBJECT
public:
    NavPanel(const QString &caption, QWidget *parent);
    // Highlighted: yellow with red text, lowered; plain: 3-D light with black text, raised.
    void setHighlighted(bool on);
    bool highlighted() const { return m_highlighted; }

signals:
    void pressed();
    // A press and release inside the panel; emitted before released().
    void clicked();
    void released();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_highlighted = false;
};

// The decorative strip along the bottom: a band of colour sweeping across.
class AnimatedStrip : public QWidget
{
    Q_OBJECT
public:
    explicit AnimatedStrip(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_phase = 0;
};

class TmainForm : public QMainWindow
{
    Q_OBJECT
public:
    // currentOperator reads the login window's current operator for the permission gate.
    TmainForm(Connection &db, std::function<QString()> currentOperator, QWidget *parent = nullptr);
    ~TmainForm() override;

    // What a function or panel opens once the gate (for the eighteen guarded functions)
    // admitted the operator. Keys: the guarded function names ("资产增加" …) and the
    // ungated entries "用户信息", "版权信息", "重新登陆", "背景图选择", "系统介绍",
    // "设置输入法". A key without an opener does nothing.
    void setOpener(const QString &name, std::function<void()> opener);
    // Size of the background picture as read at the last login (for re-centring).
    void setPictureSizeSource(std::function<QSize()> source) { m_pictureSize = std::move(source); }
    // Statements whose rows are read ahead in idle time once the window is shown (the lists
    // of the register windows), so that their first opening finds them read.
    void setReadAhead(const QStringList &queries);
    ReadAhead *readAhead() const { return m_readAhead; }
    // Closes the login window, which ends the program.
    void setProgramEnder(std::function<void()> ender) { m_programEnder = std::move(ender); }

    // The function buttons: gate first, then the opener.
    void BitBtn1Click() { runFunction(0); }
    void BitBtn2Click() { runFunction(1); }
    void BitBtn3Click() { runFunction(2); }
    void BitBtn4Click() { runFunction(3); }
    void BitBtn5Click() { runFunction(4); }
    void BitBtn6Click() { runFunction(5); }
    void BitBtn7Click() { runFunction(6); }
    void BitBtn8Click() { runFunction(7); }
    void BitBtn9Click() { runFunction(8); }
    void BitBtn10Click() { runFunction(9); }
    void BitBtn11Click() { runFunction(10); }
    void BitBtn12Click() { runFunction(11); }
    void BitBtn13Click() { runFunction(12); }
    void BitBtn14Click() { runFunction(13); }
    void BitBtn15Click() { runFunction(14); }
    void BitBtn16Click() { runFunction(15); }
    void BitBtn17Click() { runFunction(16); }
    void BitBtn18Click() { runFunction(17); }

    // Group switching.
    void Panel2Click();
    void Panel3Click();
    void Panel4Click();
    // The other navigation panels.
    void Panel5Click() { runOpener(QStringLiteral("用户信息")); }
    void Panel7Click() { runOpener(QStringLiteral("版权信息")); }
    void Panel8Click() { runOpener(QStringLiteral("重新登陆")); }
    void Panel9Click();
    void Panel10Click() { runOpener(QStringLiteral("背景图选择")); }
    void Panel11Click() { runOpener(QStringLiteral("系统介绍")); }
    // Menu items without a button of their own.
    void N23Click() { Panel7Click(); }
    void N25Click() { Panel11Click(); }
    void N27Click() { runOpener(QStringLiteral("设置输入法")); }
    void N26Click() { Panel9Click(); }

    // Asks before closing; true when the program is to end. Used by the close box.
    bool FormClose();
    // Re-centres the background picture with the size read at the last login.
    void FormResize();

    // Panels 0, 1, 2 of the status bar.
    void setStatusText(int panel, const QString &text);
    QString statusText(int panel) const;

    // Navigation panel by its number (2-5, 7-11); nullptr for others.
    NavPanel *panel(int number) const { return m_panels.value(number); }
    // Gives the panel its plain look (the re-login window does so when it closes).
    void setPlainLook(int number);

    // The background picture. Loading a file that cannot be read leaves it empty
    // and returns false.
    QLabel *Image1() const { return m_image; }
    bool loadBackgroundPicture(const QString &file);
    void setBackgroundStretched(bool on);
    // Where a picture of that size goes to be centred on this window.
    QPoint pictureOrigin(int width, int height) const;

    QFrame *Panel12() const { return m_groups[0]; }
    QFrame *Panel13() const { return m_groups[1]; }
    QFrame *Panel14() const { return m_groups[2]; }
    PermissionGate &gate() const { return *m_gate; }
    Dataset *ADODS_userinfo() const { return m_userinfo.get(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildNavigation(QWidget *area);
    void buildGroups(QWidget *area);
    void buildMenu();
    void buildStatusBar();
    void showGroup(int group);
    void runFunction(int index);
    void runOpener(const QString &name);
    void endProgram();
    void fillAvailableArea();

    Connection &m_db;
    std::unique_ptr<PermissionGate> m_gate;
    std::unique_ptr<Dataset> m_userinfo;
    QHash<QString, std::function<void()>> m_openers;
    std::function<QSize()> m_pictureSize;
    std::function<void()> m_programEnder;
    QHash<int, NavPanel *> m_panels;
    QFrame *m_groups[3] = {};
    QList<QPushButton *> m_buttons;
    QLabel *m_image = nullptr;
    QLabel *m_status[3] = {};
    bool m_ending = false;
    ReadAhead *m_readAhead = nullptr;
    // Set once the window has opened maximised: from then on its size is fixed.
    bool m_sizeFixed = false;
};
