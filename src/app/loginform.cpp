// The login window: operator list, password check, and the preparation of the main window.
#include "app/loginform.h"

#include "store/changelog.h"

#include "access/passwordbox.h"
#include "access/passwordchangeform.h"
#include "access/passwords.h"
#include "app/splashform.h"
#include "mainwindow/mainform.h"
#include "store/dataset.h"
#include "store/schema.h"
#include "store/secret.h"
#include "store/settings.h"
#include "widgets/dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Runs the login window from its construction until the main window takes over. The constructor
// builds the widgets, ties three datasets to the one shared connection and ends with FormCreate(),
// which sets the connection string; the operator list is filled later by listOperators().
// currentOperator carries the chosen name from the list to the password lookup, the log context
// and the main window's status text. A login or password change first runs the step given to
// setStartupFinisher(), as that step may make the windows it needs. A successful login hides this
// window and goes on to showMainForm(), while closing the window closes the connection and emits
// closed().
const QString messageTitle = QStringLiteral("提示信息");

} // namespace

// mainADOC is declared ahead of the three datasets in the class, so it exists before they are
// given it and is destroyed after them; keep that order. The :zyxm parameter in the second query
// is filled by BitBtn1Click() at each attempt.
TLoginForm::TLoginForm(QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
            | Qt::MSWindowsFixedSizeDialogHint)
    , m_users(std::make_unique<Dataset>(
          mainADOC, QStringLiteral("select [操作人员],[操作密码] from [工作人员]")))
    , m_findkey(std::make_unique<Dataset>(
          mainADOC, QStringLiteral("select [操作密码] from [工作人员] where [操作人员]=:zyxm")))
    , m_userinfo(std::make_unique<Dataset>(mainADOC,
          QStringLiteral("select [用户名称],[图片路径],[图片宽度],[图片高度],"
                         "[显示方式] from [用户信息]")))
{
    setObjectName(QStringLiteral("TLoginForm"));
    setWindowTitle(QStringLiteral("欢迎使用翠岭固定资产管理系统"));
    mainADOC.setObjectName(QStringLiteral("mainADOC"));
    // Stays open between windows, so reopening a list reads from a warm page cache.
    mainADOC.setKeepOpen(true);
    m_users->setObjectName(QStringLiteral("ADODS_users"));
    m_findkey->setObjectName(QStringLiteral("ADOQ_findkey"));
    m_userinfo->setObjectName(QStringLiteral("ADODS_userinfo"));

    auto *banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("Image1"));
    banner->setPixmap(TsplashForm::picture(false));
    banner->setScaledContents(true);
    banner->setFixedHeight(56);

    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    auto *userLabel = new QLabel(QStringLiteral("操作人员"), frame);
    userLabel->setObjectName(QStringLiteral("Label1"));
    m_operators = new QComboBox(frame);
    m_operators->setObjectName(QStringLiteral("ComboBox1"));
    // Not editable, so a name can only be picked from the rows listOperators() read, not typed.
    m_operators->setEditable(false);
    auto *passwordLabel = new QLabel(QStringLiteral("用户密码"), frame);
    passwordLabel->setObjectName(QStringLiteral("Label2"));
    m_password = makePasswordBox(frame, "Edit1");
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_operators, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->setColumnStretch(1, 1);

    m_login = new QPushButton(QStringLiteral("用户登陆"), this);
    m_login->setObjectName(QStringLiteral("BitBtn1"));
    m_login->setDefault(true);
    m_quit = new QPushButton(QStringLiteral("关闭系统"), this);
    m_quit->setObjectName(QStringLiteral("BitBtn2"));
    m_change = new QPushButton(QStringLiteral("密码更改"), this);
    m_change->setObjectName(QStringLiteral("BitBtn3"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_login);
    buttons->addWidget(m_quit);
    buttons->addWidget(m_change);

    m_hint = new QLabel(QStringLiteral("系统超级用户初始密码为\"%1\"，请更改此密码。")
                            .arg(schema::initialPassword()),
        this);
    m_hint->setObjectName(QStringLiteral("Panel2"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_hint->setStyleSheet(QStringLiteral("color: rgb(0, 0, 160);"));
    m_hint->setMinimumHeight(26);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(banner);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->addWidget(m_hint);
    setTabOrder(m_operators, m_password);
    setTabOrder(m_password, m_login);
    setTabOrder(m_login, m_quit);
    setTabOrder(m_quit, m_change);

    // activated is emitted only for a choice the user makes, not for setCurrentIndex() called from
    // code, which is why listOperators() sets currentOperator itself.
    connect(m_operators, &QComboBox::activated, this, &TLoginForm::ComboBox1Click);
    connect(m_login, &QPushButton::clicked, this, &TLoginForm::BitBtn1Click);
    connect(m_quit, &QPushButton::clicked, this, &TLoginForm::BitBtn2Click);
    connect(m_change, &QPushButton::clicked, this, &TLoginForm::BitBtn3Click);

    const QRect place = screenPlace();
    setFixedSize(place.size());
    move(place.topLeft());

    // Comes last because FormCreate() empties m_password, which has to exist by then.
    FormCreate();
}

// Defined here rather than in the header: the header only forward-declares Dataset and
// TsplashForm, and unique_ptr needs the complete types to delete them.
TLoginForm::~TLoginForm() = default;

QRect TLoginForm::screenPlace()
{
    // Without a primary screen the rectangle keeps this size and stays at the origin.
    QRect place(0, 0, 400, 290);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The offset of the free area is added so that a panel on the left or top edge is allowed
        // for. A free area of 1920 by 1040 starting at (0, 40) puts the corner at x = 1520 / 2 =
        // 760 and y = 40 + 750 / 2 = 415.
        place.moveTopLeft(QPoint(area.x() + (area.width() - place.width()) / 2,
                                 area.y() + (area.height() - place.height()) / 2));
    }
    return place;
}

void TLoginForm::setSplash(std::unique_ptr<TsplashForm> splash) { m_splash = std::move(splash); }

void TLoginForm::FormCreate()
{
    // Has to run before listOperators(), which opens its dataset over this connection.
    mainADOC.setConnectionString(
        connstr::working(paths::programFolder(), settings::databasePassword()));
    m_password->clear();
}

void TLoginForm::listOperators()
{
    // Emptied first, so that a second call replaces the list instead of adding to it.
    m_operators->clear();
    try {
        m_users->open();
        for (m_users->first(); !m_users->eof(); m_users->next())
            m_operators->addItem(m_users->fieldText(QStringLiteral("操作人员")));
        m_users->close();
    } catch (const std::exception &e) {
        // The window still opens, with whatever the list holds (normally nothing).
        m_users->close();
        Dialogs::reportException(e);
    }
    // Selecting by code does not reach ComboBox1Click(), so the name is copied here. With an empty
    // list currentOperator keeps the value it had.
    if (m_operators->count() > 0) {
        m_operators->setCurrentIndex(0);
        currentOperator = m_operators->itemText(0);
    }
}

void TLoginForm::finishStartup()
{
    // The member is emptied before the step is called, so the step runs at most once, even if it
    // throws or leads back here. Later calls find an empty function and do nothing.
    if (auto finisher = std::exchange(m_finishStartup, {}))
        finisher();
}

void TLoginForm::ComboBox1Click()
{
    currentOperator = m_operators->currentText();
    m_password->setFocus();
}

void TLoginForm::BitBtn1Click()
{
    finishStartup();
    // An attempt leaves this dataset open, so it is closed before the next name is bound.
    m_findkey->close();
    m_findkey->setParam(QStringLiteral(":zyxm"), currentOperator);
    m_findkey->open();
    // Set before the outcome is known, so that refused and successful attempts are recorded under
    // the same context.
    mainADOC.setLogContext(currentOperator, QStringLiteral("登录"));
    if (m_findkey->eof()) {
        changelog::recordLogin(mainADOC, changelog::kindLoginFailed, currentOperator,
                               QStringLiteral("查无此人"));
        Dialogs::error(this, messageTitle, QStringLiteral("查无此人！"));
        m_operators->setCurrentIndex(-1);
        m_operators->setFocus();
        return;
    }
    // The box's text exactly as typed. An absent stored password admits nobody.
    const QVariant stored = m_findkey->value(QStringLiteral("操作密码"));
    QString typed = m_password->text();
    // The verdict has to be taken before the wipe below destroys the characters it is based on.
    const bool admitted = passwords::verifyStored(typed, stored);
    // The typed password is not kept: its characters (the box's own copy) are wiped.
    secret::wipeShared(typed);
    // Done for both outcomes, so a refused operator starts again with an empty box.
    m_password->clear();
    if (!admitted) {
        changelog::recordLogin(mainADOC, changelog::kindLoginFailed, currentOperator,
                               QStringLiteral("密码不对"));
        Dialogs::error(this, messageTitle, QStringLiteral("您输入的密码不对，不能登陆！"));
        m_password->setFocus();
        return;
    }
    changelog::recordLogin(mainADOC, changelog::kindLogin, currentOperator);

    // A server lists the session under the operator's name.
    runGuarded([this] { mainADOC.setOperator(currentOperator); });
    // On a later login the pointer is already null and this is skipped.
    if (m_splash) {
        m_splash->hide();
        m_splash.reset();
    }
    // Hidden, not closed: close() would pass through closeEvent(), which closes the connection and
    // emits closed(), and that signal ends the program.
    hide();
    showMainForm();
}

void TLoginForm::showMainForm()
{
    if (!m_mainForm)
        return;
    // The operator is logged in whatever happens here: an error while reading the
    // organisation details is reported and the main window still comes up.
    runGuarded([this] {
        // A read that threw halfway skipped the close at the end of this block, so the dataset may
        // still be open from the login before.
        m_userinfo->close();
        m_userinfo->open();
        QString name;
        QString picturePath;
        int displayMode = 0;
        // Without a row the name and the path stay empty, the title and status text end after
        // their labels, and the picture size keeps its earlier values.
        if (!m_userinfo->eof()) {
            pictureWidth = m_userinfo->value(QStringLiteral("图片宽度")).toInt();
            pictureHeight = m_userinfo->value(QStringLiteral("图片高度")).toInt();
            name = m_userinfo->fieldText(QStringLiteral("用户名称"));
            picturePath = m_userinfo->fieldText(QStringLiteral("图片路径"));
            displayMode = m_userinfo->value(QStringLiteral("显示方式")).toInt();
        }
        m_organisationName = name;
        if (m_organisationSink)
            m_organisationSink(name);
        m_mainForm->setWindowTitle(
            QStringLiteral("翠岭固定资产管理系统5.8版     用户名称：") + name);
        m_mainForm->setStatusText(2, QStringLiteral(" 本软件使用单位：") + name);
        if (!picturePath.isEmpty() && QFileInfo(picturePath).isFile()) {
            // A file that cannot be decoded leaves the picture empty.
            m_mainForm->loadBackgroundPicture(picturePath);
            QLabel *image = m_mainForm->Image1();
            image->setGeometry(QRect(m_mainForm->pictureOrigin(pictureWidth, pictureHeight),
                QSize(pictureWidth, pictureHeight)));
            // Only display mode 2 stretches the picture; other values, including the 0 that
            // toInt() gives for a null field, do not.
            m_mainForm->setBackgroundStretched(displayMode == 2);
        }
        m_userinfo->close();
    });
    m_mainForm->setStatusText(1, QStringLiteral(" 操作人员：") + currentOperator);
    m_mainForm->showMaximized();
}

void TLoginForm::BitBtn2Click()
{
    // close() below leads to closeEvent() and FormClose(), so the connection is closed twice on
    // this path and has to accept that.
    mainADOC.close();
    close();
}

void TLoginForm::BitBtn3Click()
{
    // Must come before m_changeForm is tested, since the start-up step may be what sets it.
    finishStartup();
    const QString name = m_operators->currentText().trimmed();
    if (name.isEmpty() || !m_changeForm)
        return;
    // The form object is reused, so text left in its boxes from an earlier use is removed before
    // it is shown again.
    for (QLineEdit *box : m_changeForm->findChildren<QLineEdit *>())
        box->clear();
    m_changeForm->targetOperator = name;
    Dialogs::showModal(m_changeForm);
}

void TLoginForm::FormClose() { mainADOC.close(); }

void TLoginForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    // The signal follows the closing of the connection, so whoever receives it finds the
    // connection already closed.
    event->accept();
    emit closed();
}

void TLoginForm::keyPressEvent(QKeyEvent *event)
{
    // Enter presses the focused button, and the default button "用户登陆" anywhere else.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // focusWidget() may be null; qobject_cast then gives null as well and the login button is
        // clicked.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            m_login->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
