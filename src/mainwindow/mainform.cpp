// The main window: its layout, group switching, the gated function buttons, menu and exit.
#include "mainwindow/mainform.h"

#include "access/permissiongate.h"
#include "mainwindow/picturefile.h"
#include "mainwindow/readahead.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "widgets/dialogs.h"

#include <QCloseEvent>
#include <QFrame>
#include <QImageReader>
#include <QLinearGradient>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString messageTitle = QStringLiteral("提示信息");

// Caption of each function button, in the order of PermissionGate::functionNames().
const char *const buttonCaptions[18] = { "增加", "变更", "清理", "借出", "归还", "维修", "查询",
    "折旧", "资产类别", "使用部门", "存放地点", "增加方式", "保管人员", "操作权限", "数据备份",
    "数据恢复", "数据压缩", "数据清理" };
// First button index and count of each group; menu item numbers follow the same groups.
struct Group
{
    const char *caption;
    int first;
    int count;
    QColor colour;
    int firstMenuItem; // N2, N11, N17
};
const Group groups[3] = {
    { "资产管理", 0, 8, QColor(0, 0, 255), 2 },
    { "档案设置", 8, 5, QColor(255, 0, 0), 11 },
    { "系统维护", 13, 5, QColor(0, 128, 128), 17 },
};

constexpr int navigationWidth = 112;
constexpr int panelHeight = 38;
constexpr int buttonWidth = 78;
constexpr int buttonHeight = 58;

} // namespace

NavPanel::NavPanel(const QString &caption, QWidget *parent)
    : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setLineWidth(2);
    QFont f = font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 1);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setHighlighted(false);
}

void NavPanel::setHighlighted(bool on)
{
    m_highlighted = on;
    QPalette pal = palette();
    if (on) {
        pal.setColor(QPalette::Window, QColor(255, 255, 0));
        pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    } else {
        pal.setColor(QPalette::Window, QPalette().color(QPalette::Midlight));
        pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
        setFrameStyle(QFrame::Panel | QFrame::Raised);
    }
    setPalette(pal);
}

void NavPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed();
}

void NavPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (rect().contains(event->position().toPoint()))
        emit clicked();
    emit released();
}

AnimatedStrip::AnimatedStrip(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedHeight(22);
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 4) % 1000;
        update();
    });
}

void AnimatedStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(20, 60, 30));
    // A bright band travels from left to right and wraps around.
    const int band = qMax(120, width() / 5);
    const int span = width() + band;
    const int x = (m_phase * span / 1000) - band;
    QLinearGradient g(x, 0, x + band, 0);
    g.setColorAt(0.0, QColor(20, 60, 30));
    g.setColorAt(0.5, QColor(120, 230, 120));
    g.setColorAt(1.0, QColor(20, 60, 30));
    p.fillRect(QRect(x, 0, band, height()), g);
    p.setPen(QColor(230, 255, 230));
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
        QStringLiteral("翠岭固定资产管理系统"));
}

void AnimatedStrip::showEvent(QShowEvent *) { m_timer->start(); }

void AnimatedStrip::hideEvent(QHideEvent *) { m_timer->stop(); }

TmainForm::TmainForm(Connection &db, std::function<QString()> currentOperator, QWidget *parent)
    : QMainWindow(parent)
    , m_db(db)
    , m_gate(std::make_unique<PermissionGate>(db, std::move(currentOperator)))
    , m_userinfo(std::make_unique<Dataset>(db, QStringLiteral("select * from [用户信息]")))
{
    setObjectName(QStringLiteral("TmainForm"));
    setWindowTitle(QStringLiteral("翠岭固定资产管理系统3.0版"));
    m_userinfo->setObjectName(QStringLiteral("ADODS_userinfo"));

    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("ClientArea"));
    area->setAutoFillBackground(true);
    QPalette pal = area->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark)); // button-shadow colour
    area->setPalette(pal);
    setCentralWidget(area);

    // Created first so that it lies beneath the navigation and the button groups.
    m_image = new QLabel(area);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_image->setGeometry(0, 0, 0, 0);

    buildNavigation(area);
    buildGroups(area);

    auto *strip = new AnimatedStrip(area);
    strip->setObjectName(QStringLiteral("RxGIFAnimator1"));
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(strip);

    buildMenu();
    buildStatusBar();
    resize(1024, 720);

    // Creation: the asset group shown, its panel highlighted.
    showGroup(0);
}

TmainForm::~TmainForm() = default;

void TmainForm::buildNavigation(QWidget *area)
{
    auto *column = new QFrame(area);
    column->setObjectName(QStringLiteral("Panel1"));
    column->setFrameStyle(QFrame::Panel | QFrame::Raised);
    column->setLineWidth(2);
    // The client area is painted in the button-shadow colour: the panel fills itself with the
    // button face and draws its shadow edges darker, so that all four edges show.
    column->setAutoFillBackground(true);
    QPalette columnColours = column->palette();
    columnColours.setColor(QPalette::Window, columnColours.color(QPalette::Button));
    columnColours.setColor(QPalette::Dark, columnColours.color(QPalette::Shadow));
    column->setPalette(columnColours);
    const struct
    {
        int number;
        const char *caption;
    } entries[] = { { 2, "资产管理" }, { 3, "档案设置" }, { 4, "系统维护" }, { 5, "用户信息" },
        { 7, "版权信息" }, { 8, "重新登陆" }, { 9, "退出系统" } };
    int y = 6;
    for (const auto &e : entries) {
        auto *p = new NavPanel(QString::fromUtf8(e.caption), column);
        p->setObjectName(QStringLiteral("Panel%1").arg(e.number));
        p->setGeometry(6, y, navigationWidth - 12, panelHeight);
        m_panels.insert(e.number, p);
        y += panelHeight + 6;
    }
    column->setGeometry(4, 4, navigationWidth, y);

    for (int number : { 10, 11 }) {
        auto *p = new NavPanel(
            number == 10 ? QStringLiteral("背景图选择") : QStringLiteral("系统介绍"), area);
        p->setObjectName(QStringLiteral("Panel%1").arg(number));
        y += 10;
        p->setGeometry(10, y, navigationWidth - 12, panelHeight);
        y += panelHeight;
        m_panels.insert(number, p);
    }

    connect(m_panels[2], &NavPanel::clicked, this, &TmainForm::Panel2Click);
    connect(m_panels[3], &NavPanel::clicked, this, &TmainForm::Panel3Click);
    connect(m_panels[4], &NavPanel::clicked, this, &TmainForm::Panel4Click);
    connect(m_panels[5], &NavPanel::clicked, this, &TmainForm::Panel5Click);
    connect(m_panels[7], &NavPanel::clicked, this, &TmainForm::Panel7Click);
    connect(m_panels[8], &NavPanel::clicked, this, &TmainForm::Panel8Click);
    connect(m_panels[9], &NavPanel::clicked, this, &TmainForm::Panel9Click);
    connect(m_panels[10], &NavPanel::clicked, this, &TmainForm::Panel10Click);
    connect(m_panels[11], &NavPanel::clicked, this, &TmainForm::Panel11Click);
    // The panels that start an action look pressed from mouse down until mouse up,
    // which comes after the action (a window it opened is closed again by then).
    for (int number : { 5, 7, 8, 9, 10, 11 }) {
        NavPanel *p = m_panels[number];
        connect(p, &NavPanel::pressed, p, [p] { p->setHighlighted(true); });
        connect(p, &NavPanel::released, p, [p] { p->setHighlighted(false); });
    }
}

void TmainForm::buildGroups(QWidget *area)
{
    const QStringList names = PermissionGate::functionNames();
    for (int g = 0; g < 3; ++g) {
        auto *frame = new QFrame(area);
        frame->setObjectName(QStringLiteral("Panel%1").arg(12 + g));
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        frame->setAutoFillBackground(true);
        QPalette pal = frame->palette();
        pal.setColor(QPalette::Window, groups[g].colour);
        frame->setPalette(pal);
        for (int i = 0; i < groups[g].count; ++i) {
            const int index = groups[g].first + i;
            auto *b = new QPushButton(QString::fromUtf8(buttonCaptions[index]), frame);
            b->setObjectName(QStringLiteral("BitBtn%1").arg(index + 1));
            b->setGeometry(6 + i * (buttonWidth + 4), 6, buttonWidth, buttonHeight);
            b->setToolTip(names[index]);
            connect(b, &QPushButton::clicked, this, [this, index] { runFunction(index); });
            m_buttons << b;
        }
        frame->setGeometry(navigationWidth + 10, 4, 12 + groups[g].count * (buttonWidth + 4) - 4,
            buttonHeight + 12);
        frame->hide();
        m_groups[g] = frame;
    }
}

void TmainForm::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // A menu item with no button of its own: it asks the gate of the named function, then
    // runs its opener.
    const auto addGatedItem = [this](QMenu *menu, const QString &caption, const char *name,
                                  const QString &gateName, const QString &openerName) {
        QAction *item = menu->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, [this, gateName, openerName] {
            if (m_gate->check(gateName, this))
                runOpener(openerName);
        });
    };
    for (int g = 0; g < 3; ++g) {
        QMenu *menu = bar->addMenu(QString::fromUtf8(groups[g].caption));
        menu->setObjectName(QStringLiteral("N%1").arg(groups[g].firstMenuItem - 1));
        for (int i = 0; i < groups[g].count; ++i) {
            const int index = groups[g].first + i;
            QAction *a = menu->addAction(QString::fromUtf8(buttonCaptions[index]));
            a->setObjectName(QStringLiteral("N%1").arg(groups[g].firstMenuItem + i));
            // The menu item runs exactly its button's handler.
            connect(a, &QAction::triggered, this, [this, index] { runFunction(index); });
        }
        if (g == 0) {
            // The import adds assets, so it passes the gate of the asset-add window.
            addGatedItem(menu, QStringLiteral("从Excel导入资产…"), "N28",
                QStringLiteral("资产增加"), QStringLiteral("从Excel导入资产"));
            // The depreciation summary and forecast, behind the gate of the depreciation run.
            addGatedItem(menu, QStringLiteral("折旧汇总"), "N2zjhz", QStringLiteral("资产折旧"),
                QStringLiteral("折旧汇总"));
            // The monthly work of the assets depreciated by 工作量法.
            addGatedItem(menu, QStringLiteral("工作量录入"), "N2gzl", QStringLiteral("资产折旧"),
                QStringLiteral("工作量录入"));
        }
        if (g == 1) {
            // The categories' default depreciation methods, with the other category settings.
            addGatedItem(menu, QStringLiteral("折旧方法"), "N1lbzjff", QStringLiteral("资产类别"),
                QStringLiteral("类别折旧方法"));
        }
    }
    // 操作日志 closes the 系统维护 menu, behind a gate function of its own.
    if (QMenu *maintenance = bar->findChild<QMenu *>(QStringLiteral("N%1").arg(groups[2].firstMenuItem - 1))) {
        addGatedItem(maintenance, QStringLiteral("操作日志"), "NCzrz", QStringLiteral("操作日志"),
            QStringLiteral("操作日志"));
    }
    // 资产盘点 closes the 资产管理 menu; it asks the gate of 资产查询.
    if (QMenu *assets = bar->findChild<QMenu *>(QStringLiteral("N1"))) {
        addGatedItem(assets, QStringLiteral("资产盘点"), "NZcpd", QStringLiteral("资产查询"),
            QStringLiteral("资产盘点"));
    }
    QMenu *info = bar->addMenu(QStringLiteral("帮助信息"));
    info->setObjectName(QStringLiteral("N22"));
    QAction *copyright = info->addAction(QStringLiteral("版权信息"));
    copyright->setObjectName(QStringLiteral("N23"));
    connect(copyright, &QAction::triggered, this, &TmainForm::N23Click);
    info->addSeparator()->setObjectName(QStringLiteral("N24"));
    QAction *intro = info->addAction(QStringLiteral("系统介绍"));
    intro->setObjectName(QStringLiteral("N25"));
    connect(intro, &QAction::triggered, this, &TmainForm::N25Click);

    QAction *input = bar->addAction(QStringLiteral("设置输入法"));
    input->setObjectName(QStringLiteral("N27"));
    connect(input, &QAction::triggered, this, &TmainForm::N27Click);
    QAction *exit = bar->addAction(QStringLiteral("退出系统"));
    exit->setObjectName(QStringLiteral("N26"));
    connect(exit, &QAction::triggered, this, &TmainForm::N26Click);
}

void TmainForm::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    const int widths[3] = { 350, 150, 50 };
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The last panel takes the rest of the bar, so a long organisation name shows.
        if (i < 2)
            label->setFixedWidth(widths[i]);
        else
            label->setMinimumWidth(widths[i]);
        bar->addWidget(label, i == 2 ? 1 : 0);
        m_status[i] = label;
    }
    m_status[0]->setText(QStringLiteral(" 欢迎使用翠岭固定资产管理系统，祝您工作顺利！"));
}

void TmainForm::setOpener(const QString &name, std::function<void()> opener)
{
    m_openers.insert(name, std::move(opener));
}

void TmainForm::runFunction(int index)
{
    const QString name = PermissionGate::functionNames().at(index);
    if (!m_gate->check(name, this))
        return;
    // A function whose window this build does not have yet says so instead of doing nothing.
    if (!m_openers.value(name)) {
        Dialogs::warning(this, messageTitle, QStringLiteral("此功能暂未提供！"));
        return;
    }
    runOpener(name);
}

void TmainForm::runOpener(const QString &name)
{
    const auto opener = m_openers.value(name);
    // What the window changes is recorded under its function and the operator.
    m_db.setLogContext(m_gate->currentOperator(), name);
    if (opener)
        opener();
}

void TmainForm::showGroup(int group)
{
    for (int g = 0; g < 3; ++g) {
        if (g != group)
            m_groups[g]->hide();
    }
    m_groups[group]->move(navigationWidth + 10, 4);
    m_groups[group]->show();
    m_groups[group]->raise();
    for (auto it = m_panels.cbegin(); it != m_panels.cend(); ++it)
        it.value()->setHighlighted(it.key() == 2 + group);
}

void TmainForm::Panel2Click() { showGroup(0); }

void TmainForm::Panel3Click() { showGroup(1); }

void TmainForm::Panel4Click() { showGroup(2); }

void TmainForm::Panel9Click()
{
    if (Dialogs::confirm(this, messageTitle, QStringLiteral("您确定退出本系统吗？")))
        endProgram();
}

bool TmainForm::FormClose()
{
    if (m_ending)
        return true;
    if (!Dialogs::confirm(this, messageTitle, QStringLiteral("您确定退出本系统吗？")))
        return false;
    endProgram();
    return true;
}

void TmainForm::endProgram()
{
    // Once decided, a later close of this window does not ask again.
    m_ending = true;
    m_db.close();
    if (m_programEnder)
        m_programEnder();
}

void TmainForm::closeEvent(QCloseEvent *event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

void TmainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
    // The window opens maximised and then keeps that size: a fixed border, which cannot be
    // dragged. (Before it is shown it may get its old size with the maximised state set.)
    if (!m_sizeFixed && isVisible() && (windowState() & Qt::WindowMaximized)) {
        m_sizeFixed = true;
        setFixedSize(event->size());
    }
}

void TmainForm::setReadAhead(const QStringList &queries)
{
    if (!m_readAhead)
        m_readAhead = new ReadAhead(m_db, this);
    m_readAhead->setQueries(queries);
}

void TmainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // After the log-in: the lists are read while the clerk finds the way to a function.
    if (m_readAhead)
        m_readAhead->start();
}

void TmainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A window manager takes the maximised state from a window that cannot be resized and
    // gives it borders; it then still fills the screen, borders included.
    if (event->type() == QEvent::WindowStateChange && m_sizeFixed
        && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        QTimer::singleShot(0, this, &TmainForm::fillAvailableArea);
}

void TmainForm::fillAvailableArea()
{
    if (!screen())
        return;
    const QRect available = screen()->availableGeometry();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
        outer.right() - inner.right(), outer.bottom() - inner.bottom());
    setFixedSize(available.marginsRemoved(frame).size());
    move(available.topLeft());
}

QPoint TmainForm::pictureOrigin(int width, int height) const
{
    // Outer size of the window; C++ division truncates toward zero as required.
    const QRect outer = frameGeometry();
    return QPoint((outer.width() - width) / 2 + 50, (outer.height() - (height + 20)) / 2);
}

void TmainForm::FormResize()
{
    const QSize size = m_pictureSize ? m_pictureSize() : QSize(0, 0);
    m_image->move(pictureOrigin(size.width(), size.height()));
}

void TmainForm::setStatusText(int panel, const QString &text)
{
    if (panel >= 0 && panel < 3)
        m_status[panel]->setText(text);
}

QString TmainForm::statusText(int panel) const
{
    return panel >= 0 && panel < 3 ? m_status[panel]->text() : QString();
}

void TmainForm::setPlainLook(int number)
{
    if (NavPanel *p = m_panels.value(number))
        p->setHighlighted(false);
}

bool TmainForm::loadBackgroundPicture(const QString &file)
{
    const QImage image = readPictureFile(file);
    if (image.isNull()) {
        m_image->clear();
        return false;
    }
    m_image->setPixmap(QPixmap::fromImage(image));
    return true;
}

void TmainForm::setBackgroundStretched(bool on) { m_image->setScaledContents(on); }
