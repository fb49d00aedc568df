// The password-change window: old and new password, the old one's check, and the update.
#include "access/passwordchangeform.h"

#include "access/passwordbox.h"
#include "access/passwords.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/statement.h"
#include "widgets/buttons.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString messageTitle = QStringLiteral("提示信息");
}

// Both statements are keyed by the operator name, which is bound from targetOperator only when
// "确定" is pressed, so the window can be created before an operator is chosen.
TchangemmForm::TchangemmForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , ADOQ_oldmm(new Dataset(
          db, QStringLiteral("select [操作密码] from [工作人员] where [操作人员]=:czry"), this))
    , ADOQ_changemm(new Statement(db,
          QStringLiteral("update [工作人员] set [操作密码]=:czmm where [操作人员]=:czry"), this))
{
    setObjectName(QStringLiteral("TchangemmForm"));
    setWindowTitle(QStringLiteral("更改密码"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ADOQ_oldmm->setObjectName(QStringLiteral("ADOQ_oldmm"));
    ADOQ_changemm->setObjectName(QStringLiteral("ADOQ_changemm"));

    Edit1 = makePasswordBox(this, "Edit1");
    Edit2 = makePasswordBox(this, "Edit2");
    auto *oldLabel = new QLabel(QStringLiteral("原密码"), this);
    oldLabel->setObjectName(QStringLiteral("Label1"));
    oldLabel->setBuddy(Edit1);
    auto *newLabel = new QLabel(QStringLiteral("新密码"), this);
    newLabel->setObjectName(QStringLiteral("Label2"));
    newLabel->setBuddy(Edit2);
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(12);
    fields->addWidget(oldLabel, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(newLabel, 1, 0);
    fields->addWidget(Edit2, 1, 1);

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("取消"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(centredButtonRow({ BitBtn1, BitBtn2 }));
    setFixedSize(300, 160);

    // Each call places its second widget right after the first, so the pairs have to be given in
    // chain order.
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    // Esc is the dialog's own reject, which is "取消".
    installEnterKeyRule(this);
    installFocusColouring(this);

    connect(BitBtn1, &QPushButton::clicked, this, &TchangemmForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TchangemmForm::BitBtn2Click);
}

void TchangemmForm::BitBtn1Click()
{
    // The new password is checked first, before the database is read, so a blank one costs no
    // query. It is trimmed because the old password is trimmed as well when typed: a stored "x1 "
    // could otherwise never be matched by this window.
    const QString newPassword = Edit2->text().trimmed();
    if (newPassword.isEmpty()) {
        Dialogs::error(this, messageTitle, QStringLiteral("操作密码不能为空！"));
        Edit2->setFocus();
        return;
    }
    ADOQ_oldmm->close();
    ADOQ_oldmm->setParam(QStringLiteral(":czry"), targetOperator);
    ADOQ_oldmm->open();
    // No row, or no stored value, does not verify.
    const QVariant stored
        = ADOQ_oldmm->isEmpty() ? QVariant() : ADOQ_oldmm->value(QStringLiteral("操作密码"));
    // The stored value has been copied out, so the query is closed ahead of the hash check and no
    // path below leaves it open.
    ADOQ_oldmm->close();
    if (!passwords::verifyStored(Edit1->text().trimmed(), stored)) {
        Dialogs::error(this, messageTitle, QStringLiteral("您输入的原密码不正确，不能登陆！"));
        // Only the old password is emptied; the new one stays for the next attempt.
        Edit1->clear();
        Edit1->setFocus();
        return;
    }
    // A row still holding plain text can pass the check above and gets hash form here, so it moves
    // over with its first change. hash may throw, and it does so before the update, leaving the
    // old password in force.
    ADOQ_changemm->setParam(QStringLiteral(":czmm"), passwords::hash(newPassword));
    ADOQ_changemm->setParam(QStringLiteral(":czry"), targetOperator);
    // The change of the row is the record: the log notes it without the hash.
    ADOQ_oldmm->connection().setLogContext(targetOperator, QStringLiteral("更改密码"));
    ADOQ_changemm->execSQL();
    // Reached only when the update did not throw; after a data error the window stays open with
    // both boxes as typed.
    Edit1->clear();
    Edit2->clear();
    accept();
}

void TchangemmForm::BitBtn2Click() { reject(); }
