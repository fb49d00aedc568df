// The new-operator dialog: its four checks, the operator row with a hashed password, and
// the operator's permission rows copied from the template.
#include "access/operatoraddform.h"

#include "access/passwordbox.h"
#include "access/passwords.h"
#include "access/permissioneditorform.h"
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

// The queries are children of the dialog and are only given their SQL here; BitBtn1Click binds and
// runs them. The editor is not owned and may be null, in which case the operator is still stored
// but no list is refreshed.
TgzrysingleForm::TgzrysingleForm(Connection &db, TczszForm *editor, QWidget *parent)
    : QDialog(parent)
    , ADOQ_findsamery(
          new Dataset(db, QStringLiteral("select * from [工作人员] where [操作人员]=:czry"), this))
    , ADOQ_addgzry(new Statement(db,
          QStringLiteral("insert into [工作人员] ([操作人员],[操作密码]) values(:czry,:czmm)"),
          this))
    , ADODS_gzqx(new Dataset(db, QStringLiteral("select * from [操作权限集合表]"), this))
    , ADOQ_addczqx(new Statement(db,
          QStringLiteral("insert into [工作人员操作权限] ([操作人员],[系统功能类别],"
                         "[系统功能名称],[操作权限]) values(:czry,:lb,:mc,:qx)"),
          this))
    , ADOQ_delczqx(new Statement(
          db, QStringLiteral("delete from [工作人员操作权限] where [操作人员]=:czry"), this))
    , m_editor(editor)
{
    setObjectName(QStringLiteral("TgzrysingleForm"));
    setWindowTitle(QStringLiteral("操作人员设置"));
    // CustomizeWindowHint drops the default decorations, so the title bar gets just the parts
    // named here, with no minimise, maximise or help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ADOQ_findsamery->setObjectName(QStringLiteral("ADOQ_findsamery"));
    ADOQ_addgzry->setObjectName(QStringLiteral("UQ_addgzry"));
    ADODS_gzqx->setObjectName(QStringLiteral("ADODS_gzqx"));
    ADOQ_addczqx->setObjectName(QStringLiteral("UQ_addczqx"));
    ADOQ_delczqx->setObjectName(QStringLiteral("ADOQ_delczqx"));

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    applyInputMethod(Edit1);
    Edit2 = makePasswordBox(this, "Edit2");
    Edit3 = makePasswordBox(this, "Edit3");
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(10);
    // Each entry becomes one grid line of label and box. The captions are narrow literals, so they
    // must be stored as UTF-8 for fromUtf8 to read them back.
    const struct
    {
        const char *caption;
        QLineEdit *box;
    } rows[] = { { "操作人员", Edit1 }, { "操作密码", Edit2 }, { "重复密码", Edit3 } };
    int row = 0;
    for (const auto &r : rows) {
        auto *label = new QLabel(QString::fromUtf8(r.caption), this);
        label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        label->setBuddy(r.box);
        fields->addWidget(label, row, 0);
        fields->addWidget(r.box, row, 1);
        ++row;
    }

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("取消"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 12);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(centredButtonRow({ BitBtn1, BitBtn2 }));
    setFixedSize(300, 190);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    // Esc is the dialog's own reject, which is "取消".
    installEnterKeyRule(this);
    installFocusColouring(this);

    connect(BitBtn1, &QPushButton::clicked, this, &TgzrysingleForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TgzrysingleForm::BitBtn2Click);
}

// Has to run before each showing, since the dialog object is reused and BitBtn2Click leaves
// whatever was typed in the boxes. BitBtn1Click also calls it when the name is taken, so both
// passwords have to be typed again.
void TgzrysingleForm::prepare()
{
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    Edit1->setFocus();
}

void TgzrysingleForm::BitBtn1Click()
{
    // Blanks around the name are dropped before the check and the insert, so " abc " is looked up
    // and stored as "abc", and a name of blanks alone counts as empty.
    const QString name = Edit1->text().trimmed();
    if (name.isEmpty()) {
        Dialogs::error(this, messageTitle, QStringLiteral("操作人员不能为空！"));
        Edit1->setFocus();
        return;
    }
    const QString password = Edit2->text().trimmed();
    if (password.isEmpty()) {
        Dialogs::error(this, messageTitle, QStringLiteral("操作密码不能为空！"));
        Edit2->setFocus();
        return;
    }
    // Both sides are trimmed, so "x1 " and "x1" agree. On a mismatch the name stays and only the
    // two password boxes are emptied.
    if (password != Edit3->text().trimmed()) {
        Dialogs::warning(this, messageTitle, QStringLiteral("两次密码不同,请重新输入！"));
        Edit2->clear();
        Edit3->clear();
        Edit2->setFocus();
        return;
    }
    // The super user has a row of [工作人员] too, so its name is taken as well.
    ADOQ_findsamery->close();
    ADOQ_findsamery->setParam(QStringLiteral(":czry"), name);
    ADOQ_findsamery->open();
    const bool taken = !ADOQ_findsamery->isEmpty();
    ADOQ_findsamery->close();
    if (taken) {
        Dialogs::error(
            this, messageTitle, QStringLiteral("该操作人员已存在，请录入不同名称的操作人员！"));
        prepare();
        return;
    }

    if (m_editor) {
        // Switched permissions wait in the editor's batch until written; reopenOperatorList closes
        // that dataset without writing them, so they have to be stored first.
        m_editor->writeBackPermissions();
        m_editor->closeOperatorList();
    }
    ADOQ_addgzry->setParam(QStringLiteral(":czry"), name);
    // hash throws when it gets no memory, which happens before execSQL, so no operator row is
    // inserted then.
    ADOQ_addgzry->setParam(QStringLiteral(":czmm"), passwords::hash(password));
    ADOQ_addgzry->execSQL();
    if (m_editor)
        m_editor->reopenOperatorList();

    // Permission rows left behind under this name by an operator removed elsewhere would
    // collide with the new ones: the new operator gets exactly the template's rows.
    ADOQ_delczqx->setParam(QStringLiteral(":czry"), name);
    ADOQ_delczqx->execSQL();
    ADODS_gzqx->close();
    ADODS_gzqx->open();
    // One insert for each template row, with all four values bound anew on each pass: a template
    // of 12 rows gives 12 rows for the name, an empty one gives none. The delete above has to come
    // first, or it would remove these rows too.
    for (ADODS_gzqx->first(); !ADODS_gzqx->eof(); ADODS_gzqx->next()) {
        ADOQ_addczqx->setParam(QStringLiteral(":czry"), name);
        ADOQ_addczqx->setParam(
            QStringLiteral(":lb"), ADODS_gzqx->value(QStringLiteral("系统功能类别")));
        ADOQ_addczqx->setParam(
            QStringLiteral(":mc"), ADODS_gzqx->value(QStringLiteral("系统功能名称")));
        ADOQ_addczqx->setParam(
            QStringLiteral(":qx"), ADODS_gzqx->value(QStringLiteral("操作权限")));
        ADOQ_addczqx->execSQL();
    }
    ADODS_gzqx->close();

    Edit2->clear();
    Edit3->clear();
    accept();
    // reopenOperatorList left the permission grid closed, so it is filled again here, for the
    // operator current in the reopened list, who need not be the new one.
    if (m_editor)
        m_editor->showPermissionsOfCurrent();
}

void TgzrysingleForm::BitBtn2Click() { reject(); }
