// The re-login window: operator list, password check, and the change of current operator.
#include "access/reloginform.h"

#include "access/passwordbox.h"
#include "access/passwords.h"
#include "store/dataset.h"
#include "widgets/buttons.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Lets another operator take over by choosing a name and entering a password. prepare() fills the
// list, but BitBtn1Click() looks the chosen name up again in the database before it checks the
// password. On success the name goes to the sink, then out through operatorChanged, and the dialog
// is accepted. Accepting and rejecting both pass through done(), which emits closing before
// QDialog finishes.
const QString messageTitle = QStringLiteral("提示信息");
} // namespace

TreloginForm::TreloginForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , ADODS_users(
          new Dataset(db, QStringLiteral("select [操作人员],[操作密码] from [工作人员]"), this))
    , ADOQ_findkey(new Dataset(
          db, QStringLiteral("select [操作密码] from [工作人员] where [操作人员]=:zyxm"), this))
{
    setObjectName(QStringLiteral("TreloginForm"));
    setWindowTitle(QStringLiteral("重新登陆"));
    // CustomizeWindowHint switches off the default title bar hints, so the wanted ones are listed
    // one by one; minimize and maximize are not among them.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ADODS_users->setObjectName(QStringLiteral("ADODS_users"));
    ADOQ_findkey->setObjectName(QStringLiteral("ADOQ_findkey"));

    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("GroupBox1"));
    ComboBox1 = new QComboBox(frame);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    Edit1 = makePasswordBox(frame, "Edit1");
    auto *userLabel = new QLabel(QStringLiteral("操作人员"), frame);
    userLabel->setObjectName(QStringLiteral("Label1"));
    userLabel->setBuddy(ComboBox1);
    auto *passwordLabel = new QLabel(QStringLiteral("用户密码"), frame);
    passwordLabel->setObjectName(QStringLiteral("Label2"));
    passwordLabel->setBuddy(Edit1);
    auto *grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->setColumnStretch(1, 1);

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("登陆"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("取消"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(frame);
    layout->addLayout(centredButtonRow({ BitBtn1, BitBtn2 }));
    setFixedSize(320, 170);

    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    // Esc is the dialog's own reject, which is "取消".
    installEnterKeyRule(this);

    // activated is emitted for a choice by the user, not for setCurrentIndex(), so filling the
    // list in prepare() does not move the focus to the password box.
    connect(ComboBox1, &QComboBox::activated, this, &TreloginForm::ComboBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TreloginForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TreloginForm::BitBtn2Click);
}

void TreloginForm::prepare()
{
    ComboBox1->clear();
    ADODS_users->close();
    // Opened afresh each time, so operators added or deleted since the last showing are reflected
    // in the list.
    ADODS_users->open();
    for (ADODS_users->first(); !ADODS_users->eof(); ADODS_users->next())
        ComboBox1->addItem(ADODS_users->fieldText(QStringLiteral("操作人员")));
    ADODS_users->close();
    // An empty table leaves the index at -1, which makes currentText() an empty name at "登陆".
    ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
    Edit1->clear();
}

void TreloginForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

void TreloginForm::ComboBox1Click() { Edit1->setFocus(); }

void TreloginForm::BitBtn1Click()
{
    const QString name = ComboBox1->currentText();
    ADOQ_findkey->close();
    ADOQ_findkey->setParam(QStringLiteral(":zyxm"), name);
    ADOQ_findkey->open();
    // The list may be older than the table: an operator deleted after prepare() is still offered
    // but no longer found here. Dropping the selection then makes the user choose again.
    if (ADOQ_findkey->isEmpty()) {
        ADOQ_findkey->close();
        Dialogs::error(this, messageTitle, QStringLiteral("查无此人！"));
        ComboBox1->setCurrentIndex(-1);
        ComboBox1->setFocus();
        return;
    }
    // Taken into a variable of its own, so the query can be closed before the password is checked
    // and both outcomes leave it closed.
    const QVariant stored = ADOQ_findkey->value(QStringLiteral("操作密码"));
    ADOQ_findkey->close();
    if (!passwords::verifyStored(Edit1->text().trimmed(), stored)) {
        Dialogs::error(this, messageTitle, QStringLiteral("您输入的密码不对，不能登陆！"));
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    // The sink runs before the signal, so a slot that asks for the current operator already gets
    // the new name.
    if (m_setCurrentOperator)
        m_setCurrentOperator(name);
    emit operatorChanged(name);
    // accept() only hides the dialog, so the typed password would otherwise stay in the box.
    Edit1->clear();
    accept();
}

void TreloginForm::BitBtn2Click() { reject(); }

void TreloginForm::FormClose() { emit closing(); }

// QDialog's accept() and reject() both call done(), which makes this the one place that has to
// announce the closing. The signal goes out while the dialog has not yet been hidden and before
// finished is emitted.
void TreloginForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}
