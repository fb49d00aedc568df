// The add-custodian dialog: department and name, their two checks, and the insert.
#include "masterdata/custodianaddform.h"

#include "masterdata/custodianform.h"
#include "store/dataset.h"
#include "store/statement.h"
#include "widgets/buttons.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shared by both input checks of BitBtn1Click().
const QString messageTitle = QStringLiteral("提示信息");
}

// Only builds the dialog. The department list stays unread until prepare(), which has to run
// before each showing. Dataset, statement and widgets are children of the dialog and are deleted
// with it.
TbgrysingleForm::TbgrysingleForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , ADODS_sybm(new Dataset(db, QStringLiteral("select [使用部门] from [使用部门]"), this))
    , ADOQ_bgry(new Statement(db,
          QStringLiteral("insert into [保管人员] ([使用部门],[保管员]) values(:sybm,:bgy)"), this))
{
    setObjectName(QStringLiteral("bgrysingleForm"));
    setWindowTitle(QStringLiteral("保管人员"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ADODS_sybm->setObjectName(QStringLiteral("ADODS_sybm"));
    ADOQ_bgry->setObjectName(QStringLiteral("ADOQ_bgry"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Not editable, so a department can only be picked from the rows prepare() loaded, never
    // typed.
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumWidth(150);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    applyInputMethod(Edit1);

    auto *fields = new QGridLayout;
    auto *departmentLabel = new QLabel(QStringLiteral("所在部门"), this);
    departmentLabel->setBuddy(ComboBox1);
    auto *nameLabel = new QLabel(QStringLiteral("保管人员"), this);
    nameLabel->setBuddy(Edit1);
    fields->addWidget(departmentLabel, 0, 0);
    fields->addWidget(ComboBox1, 0, 1);
    fields->addWidget(nameLabel, 1, 0);
    fields->addWidget(Edit1, 1, 1);

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("取消"));
    QHBoxLayout *buttons = centredButtonRow({ BitBtn1, BitBtn2 });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setFixedSize(280, 140);

    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    // Esc is the dialog's own reject, which is "取消".
    installEnterKeyRule(this);

    connect(BitBtn1, &QPushButton::clicked, this, &TbgrysingleForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TbgrysingleForm::BitBtn2Click);
}

void TbgrysingleForm::prepare()
{
    // The dialog is reused, so the entries of the last showing go first; otherwise each opening
    // would append the departments again.
    ComboBox1->clear();
    ADODS_sybm->open();
    for (ADODS_sybm->first(); !ADODS_sybm->eof(); ADODS_sybm->next())
        ComboBox1->addItem(ADODS_sybm->fieldText(QStringLiteral("使用部门")));
    ADODS_sybm->close();
    // Adding the first item to an empty combo box selects it. Index -1 undoes that and makes
    // currentText() empty, so the check in BitBtn1Click() insists on a deliberate choice.
    ComboBox1->setCurrentIndex(-1);
    Edit1->clear();
    ComboBox1->setFocus();
}

// The checks run in the order of the fields, and the first failure shows its message, puts the
// focus on the field concerned and leaves the dialog open with nothing written.
void TbgrysingleForm::BitBtn1Click()
{
    const QString department = ComboBox1->currentText().trimmed();
    if (department.isEmpty()) {
        Dialogs::error(this, messageTitle, QStringLiteral("保管人员所在部门不能为空！"));
        ComboBox1->setFocus();
        return;
    }
    // Trimmed before the check, so a name of blanks counts as empty, and " A " is stored as "A".
    const QString name = Edit1->text().trimmed();
    if (name.isEmpty()) {
        Dialogs::error(this, messageTitle, QStringLiteral("保管人员不能为空！"));
        Edit1->setFocus();
        return;
    }
    // Packed as a function so that the list window can decide when the insert runs. It returns the
    // new row's id, by which the list finds that row. The captured locals outlive the call, as the
    // function is used only within this method.
    const auto write = [&]() -> qint64 {
        ADOQ_bgry->setParam(QStringLiteral("sybm"), department);
        ADOQ_bgry->setParam(QStringLiteral("bgy"), name);
        ADOQ_bgry->execSQL();
        return ADOQ_bgry->lastInsertId();
    };
    // With a list window the insert goes through it and the list is brought up to date; without
    // one the insert simply runs.
    if (m_list)
        m_list->writeAndRefresh(write);
    else
        write();
    // Reached only if the insert and refresh did not throw; otherwise the dialog stays open with
    // the entries kept.
    accept();
}

void TbgrysingleForm::BitBtn2Click() { reject(); }
