// The organisation-details window: filling, Enter and focus colouring, storing on close.
#include "mainwindow/userinfoform.h"

#include "mainwindow/mainform.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/rowguard.h"
#include "store/statement.h"
#include "widgets/inputrules.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The columns of [用户信息] shown in Edit1 to Edit5, in that order, and their parameters in
// ADOQ_userinfo.
const struct
{
    // Spelled as in the table, since the same text is the key in m_stored and the column name
    // given to the guarded update. The rows must stay in the order of boxes(), because both are
    // walked with one index: row 2, 联系电话, belongs to Edit3.
    const char *column;
    // Must match the placeholders of the update statement built in the constructor. Used only by
    // the path of FormClose() that runs that statement directly.
    const char *param;
} fields[5] = { { "用户名称", "yhmc" }, { "联系地址", "lxdz" }, { "联系电话", "lxdh" },
    { "邮政编码", "yzbm" }, { "Email", "Email" } };

} // namespace

TuserinfoForm::TuserinfoForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , ADOQ_userinfo(new Statement(db,
          QStringLiteral("update [用户信息] set [用户名称]=:yhmc,[联系地址]=:lxdz,"
                         "[联系电话]=:lxdh,[邮政编码]=:yzbm,[Email]=:Email"),
          this))
{
    setObjectName(QStringLiteral("TuserinfoForm"));
    setWindowTitle(QStringLiteral("用户信息设置"));
    // CustomizeWindowHint switches off the default title-bar hints, so only the title, the system
    // menu and the close button named here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ADOQ_userinfo->setObjectName(QStringLiteral("ADOQ_userinfo"));

    auto *heading = new QLabel(QStringLiteral("本软件用户信息"), this);
    heading->setObjectName(QStringLiteral("Label6"));
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 10);
    big.setBold(true);
    heading->setFont(big);
    heading->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    heading->setAlignment(Qt::AlignCenter);

    // Addresses of the members, not boxes(): the pointers have no value until this loop sets them,
    // and boxes() would only copy them.
    QLineEdit **made[5] = { &Edit1, &Edit2, &Edit3, &Edit4, &Edit5 };
    for (int i = 0; i < 5; ++i) {
        *made[i] = new QLineEdit(this);
        (*made[i])->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        applyInputMethod(*made[i]);
    }
    auto label = [this](const char *text, QLineEdit *buddy) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        return l;
    };

    // 联系电话 and 邮政编码 are short and share a row; the other three are wide.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(label("用户名称", Edit1), 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 3);
    grid->addWidget(label("联系地址", Edit2), 1, 0);
    grid->addWidget(Edit2, 1, 1, 1, 3);
    grid->addWidget(label("联系电话", Edit3), 2, 0);
    grid->addWidget(Edit3, 2, 1);
    grid->addWidget(label("邮政编码", Edit4), 2, 2);
    grid->addWidget(Edit4, 2, 3);
    grid->addWidget(label("Email", Edit5), 3, 0);
    grid->addWidget(Edit5, 3, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(heading);
    layout->addLayout(grid);
    setFixedSize(460, 250);

    // From here on boxes() is usable, as all five pointers are set. Four pairs chain five boxes:
    // 1-2, 2-3, 3-4, 4-5.
    const auto order = boxes();
    for (int i = 0; i < 4; ++i)
        setTabOrder(order[i], order[i + 1]);
    installEnterKeyRule(this);
    installFocusColouring(this);

    FormCreate();
}

void TuserinfoForm::FormCreate()
{
    for (QLineEdit *box : boxes())
        box->clear();
}

// Must run before each showing: it fills the boxes and also takes the snapshot that FormClose()
// compares against. Without a main window it returns at once and leaves boxes and snapshot as they
// were.
void TuserinfoForm::prepare()
{
    Dataset *userinfo = m_main ? m_main->ADODS_userinfo() : nullptr;
    if (!userinfo)
        return;
    // Closed first, so that a dataset left open elsewhere is opened anew and starts at its first
    // row.
    userinfo->close();
    userinfo->open();
    const auto all = boxes();
    m_stored.clear();
    for (int i = 0; i < 5; ++i) {
        const QString column = QString::fromUtf8(fields[i].column);
        all[i]->setText(userinfo->eof() ? QString() : userinfo->fieldText(column));
        // Keeps the value as read, not the text of the box, so that the comparison at closing is
        // made with what the table held.
        if (!userinfo->eof())
            m_stored.insert(column, userinfo->value(column));
    }
    // Asked before the dataset is closed, while eof() still tells whether a row was found. It
    // decides which way FormClose() stores.
    m_shown = !userinfo->eof();
    userinfo->close();
    Edit1->setFocus();
}

// Storing comes first and the main window's texts last, so a failed write leaves organisationName,
// caption and status bar at the old name.
void TuserinfoForm::FormClose()
{
    const auto all = boxes();
    if (m_shown) {
        // Only the details the clerk changed are written, and only if another clerk has not
        // changed them since they were shown; otherwise the window shows them as they are now.
        QList<QPair<QString, QVariant>> values;
        for (int i = 0; i < 5; ++i)
            values.append({ QString::fromUtf8(fields[i].column), all[i]->text().trimmed() });
        try {
            // Key column and key value stay empty because the details are a single row. m_stored
            // tells the update what the clerk was shown.
            rowguard::update(ADOQ_userinfo->connection(), QStringLiteral("用户信息"), QString(),
                QVariant(), values, m_stored);
        } catch (const ConflictError &) {
            // Reading again replaces the clerk's entries with the current details and renews
            // m_stored, so the next attempt to close is compared with the new state. The rethrow
            // keeps done() from closing the window.
            prepare();
            throw;
        }
        // Reached only after a successful write. After any exception the flag stays set, and the
        // next attempt is guarded again.
        m_shown = false;
    } else {
        // No row was shown, so there is nothing to compare with: the statement runs with all five
        // trimmed texts.
        for (int i = 0; i < 5; ++i)
            ADOQ_userinfo->setParam(QLatin1String(fields[i].param), all[i]->text().trimmed());
        ADOQ_userinfo->execSQL();
    }

    organisationName = Edit1->text().trimmed();
    if (m_main) {
        m_main->setWindowTitle(
            QStringLiteral("翠岭固定资产管理系统5.8版     用户名称：") + organisationName);
        m_main->setStatusText(2, QStringLiteral(" 本软件使用单位：") + organisationName);
    }
}

void TuserinfoForm::done(int result)
{
    // Must precede QDialog::done(): an exception from here skips the closing, and the window stays
    // up with its boxes.
    FormClose();
    QDialog::done(result);
}
