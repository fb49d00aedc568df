// The lending window: its entry area, the save of a lending record, the query and the delete.
#include "lending/lendingform.h"

#include "assets/asseteditor.h"
#include "lending/assetcascade.h"
#include "lending/lendingshared.h"
#include "store/convert.h"
#include "store/dataset.h"
#include "store/statement.h"
#include "widgets/buttons.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using recordlists::trimmedText;

namespace {

// 编号 (hidden), 类别, 代码, 名称, 型号, 国标编号, 借用日期, 借用部门, 借用人, 数量, 归还日期,
// 注销人.
const QList<int> columnWidths = { 0, 100, 100, 150, 100, 80, 80, 100, 120, 80, 100, 80 };

// UQ_changejc: the insert of a lending record; 编号 is assigned by the database.
const QString insertSql = QStringLiteral(
    "insert into [固定资产借出] ([类别],[代码],[名称],[型号],[国标编号],[借用日期],[借用部门],"
    "[借用人],[数量],[归还日期],[注销人]) values(:lb,:dm,:mc,:xh,:gbbh,:jyrq,:jybm,:jyr,:sl,"
    ":ghrq,:zxr)");

} // namespace

// Ties an entry area and a searchable grid to the table 固定资产借出. open calls prepare, which empties
// the entries and criteria and loads the list, and then shows the window modally. Saving runs the
// ADOQ_changejc statement while the grid reads the dataset ADODS_gdzcjc, so BitBtn2Click closes
// the list, inserts, and reopens it to show the new record. The asset's five texts are read
// through m_cascade, whose category dataset also fills the list of the query area. Closing the
// window closes the list as well.
TgdzcjcForm::TgdzcjcForm(Connection &db, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("gdzcjcForm"));
    setWindowTitle(QStringLiteral("固定资产借出"));

    // columnWidths gives its widths by position, starting with 0 for the hidden 编号, so the table's
    // column order behind `select *` has to stay the one listed there.
    ADODS_gdzcjc
        = recordlists::makeDataset(db, this, "ADODS_gdzcjc", "select * from [固定资产借出]");
    ADODS_sybm
        = recordlists::makeDataset(db, this, "ADODS_sybm", "select [使用部门] from [使用部门]");
    // Borrowers are taken from the lendings themselves, so a name saved once can be offered in
    // later queries without a list of its own.
    ADODS_jyr = recordlists::makeDataset(
        db, this, "ADODS_jyr", "select distinct([借用人]) from [固定资产借出]");
    ADOQ_changejc = new Statement(db, insertSql, this);
    ADOQ_changejc->setObjectName(QStringLiteral("ADOQ_changejc"));

    // Entry area, created in its Enter order.
    auto *entry = new QGroupBox(QStringLiteral("资产/设备借出登记"), this);
    DateEdit1 = new DateEdit(entry);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    ComboBox1 = makeDropDownList(entry, "ComboBox1");
    Edit1 = makeLineEdit(entry, "Edit1");
    applyInputMethod(Edit1);
    Edit6 = makeLineEdit(entry, "Edit6");
    installTypingFilter(Edit6, TypingFilter::UnsignedDecimal);
    ComboBox2 = makeDropDownList(entry, "ComboBox2");
    ComboBox3 = makeDropDownList(entry, "ComboBox3");
    ComboBox4 = makeDropDownList(entry, "ComboBox4");
    ComboBox5 = makeDropDownList(entry, "ComboBox5");
    ComboBox6 = makeDropDownList(entry, "ComboBox6");
    BitBtn2 = makeButton(entry, "BitBtn2", QStringLiteral("借出数据保存"));
    // The five lists must exist by now, as the cascade sets their handlers at once. They go in as
    // category, name, code, model and number; all have the same type, so the compiler would not
    // notice a swap.
    m_cascade = new AssetCascade(db, this, ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox6);

    auto *entryGrid = new QGridLayout(entry);
    // The first four on one line, the five cascade lists on the next.
    recordlists::addLabelled(entryGrid, 0, 0, "借出日期", DateEdit1);
    recordlists::addLabelled(entryGrid, 0, 1, "借用部门", ComboBox1);
    recordlists::addLabelled(entryGrid, 0, 2, "借用人", Edit1);
    recordlists::addLabelled(entryGrid, 0, 3, "借用数量", Edit6);
    entryGrid->addWidget(BitBtn2, 0, 9);
    recordlists::addLabelled(entryGrid, 1, 0, "资产类别", ComboBox2);
    recordlists::addLabelled(entryGrid, 1, 1, "名称", ComboBox3);
    recordlists::addLabelled(entryGrid, 1, 2, "代码", ComboBox4);
    recordlists::addLabelled(entryGrid, 1, 3, "型号", ComboBox5);
    recordlists::addLabelled(entryGrid, 1, 4, "国标编号", ComboBox6);

    // Query area.
    auto *query = new QGroupBox(QStringLiteral("资产/设备借出情况查询"), this);
    m_criteria = std::make_unique<recordlists::RecordCriteria>(
        query, QStringLiteral("借用日期"), QStringLiteral("借出日期"), "DateEdit2", "DateEdit3");
    // The boxes come back by their role and are stored under the window's own names, so the
    // pairing below must agree with the object names passed here.
    const auto c = recordlists::addLendingCriteria(
        *m_criteria, { "ComboBox7", "ComboBox8", "ComboBox9", "Edit2", "Edit3", "Edit4", "Edit5" });
    ComboBox7 = c.department;
    ComboBox8 = c.borrower;
    ComboBox9 = c.category;
    Edit2 = c.name;
    Edit3 = c.code;
    Edit4 = c.model;
    Edit5 = c.number;
    BitBtn1 = makeButton(query, "BitBtn1", QStringLiteral("查询"));
    BitBtn3 = makeButton(query, "BitBtn3", QStringLiteral("打印"));
    BitBtn4 = makeButton(query, "BitBtn4", QStringLiteral("删除"));
    DBGrid1 = recordlists::makeListGrid(query, ADODS_gdzcjc, columnWidths);
    auto *queryLayout = new QVBoxLayout(query);
    queryLayout->addLayout(m_criteria->layout(4, { BitBtn1, BitBtn3, BitBtn4 }));
    queryLayout->addWidget(DBGrid1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(entry);
    layout->addWidget(query, 1);
    assetregister::setUpWindowFrame(this);

    // BitBtn2 stands in the first grid row but comes after the cascade lists here, so the focus
    // reaches the save button only once the last entry field has been passed.
    QList<QWidget *> order { DateEdit1, ComboBox1, Edit1, Edit6, ComboBox2, ComboBox3, ComboBox4,
        ComboBox5, ComboBox6, BitBtn2 };
    order << m_criteria->tabOrder() << BitBtn1 << BitBtn3 << BitBtn4 << DBGrid1;
    recordlists::chainTabOrder(order);
    installEnterKeyRule(this);

    // ComboBox2 to ComboBox6 are absent here because the cascade's constructor has already set
    // their drop-down handlers.
    refillOnDropDown(ComboBox1, [this] { ComboBox1DropDown(); });
    refillOnDropDown(ComboBox7, [this] { ComboBox7DropDown(); });
    refillOnDropDown(ComboBox8, [this] { ComboBox8DropDown(); });
    refillOnDropDown(ComboBox9, [this] { ComboBox9DropDown(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
}

// Defined here, where the shared header is included, since deleting m_criteria needs the full type
// of RecordCriteria.
TgdzcjcForm::~TgdzcjcForm() = default;

void TgdzcjcForm::prepare()
{
    // The criteria are reset before the query at the end of this method reads them; otherwise the
    // previous search would still narrow the list on opening.
    m_criteria->reset();
    ComboBox1->setEditText(QString());
    m_cascade->clearTexts();
    for (QLineEdit *box : { Edit1, Edit6 })
        box->clear();
    DateEdit1->setDate(QDate::currentDate());
    m_criteria->query(ADODS_gdzcjc, DBGrid1, columnWidths);
}

void TgdzcjcForm::open()
{
    prepare();
    assetregister::centreOnScreen(this);
    DateEdit1->setFocus();
    Dialogs::showModal(this);
}

void TgdzcjcForm::BitBtn1Click() { m_criteria->query(ADODS_gdzcjc, DBGrid1, columnWidths); }

void TgdzcjcForm::BitBtn2Click()
{
    // Code, model and national standard number are not demanded, so a record can be stored with
    // these empty. A missing field returns before the list is closed, leaving window and entries
    // as they were.
    if (!recordlists::requireFilled(this,
            {
                { trimmedText(ComboBox1), ComboBox1, "借用部门名称不能为空！" },
                { trimmedText(Edit1), Edit1, "借用人不能为空！" },
                { m_cascade->category(), ComboBox2, "固定资产类别不能为空！" },
                { m_cascade->name(), ComboBox3, "固定资产名称不能为空！" },
                { trimmedText(Edit6), Edit6, "借用数量不能为空！" },
            }))
        return;

    // A quantity or date that cannot be converted stops here: nothing is stored and the
    // list stays closed until it is next opened.
    ADODS_gdzcjc->close();
    // The statement is reused for every save, so the previous record's values are dropped first.
    // The names set below must cover all eleven placeholders of insertSql.
    ADOQ_changejc->clearParams();
    ADOQ_changejc->setParam("lb", m_cascade->category());
    ADOQ_changejc->setParam("dm", m_cascade->code());
    ADOQ_changejc->setParam("mc", m_cascade->name());
    ADOQ_changejc->setParam("xh", m_cascade->model());
    ADOQ_changejc->setParam("gbbh", m_cascade->number());
    ADOQ_changejc->setParam("jyrq", recordlists::dateValue(DateEdit1));
    ADOQ_changejc->setParam("jybm", trimmedText(ComboBox1));
    ADOQ_changejc->setParam("jyr", trimmedText(Edit1));
    ADOQ_changejc->setParam("sl", convert::toDouble(trimmedText(Edit6)));
    // A new lending has no return yet: the return date is passed as an invalid QVariant, that is
    // no value at all, and `zxr` as an empty text.
    ADOQ_changejc->setParam("ghrq", QVariant());
    ADOQ_changejc->setParam("zxr", QString());
    ADOQ_changejc->execSQL();
    recordlists::reopenList(ADODS_gdzcjc, DBGrid1, columnWidths);

    // Reached only after the insert and the reopening went through, so a failure leaves the typed
    // entries in place for another try. DateEdit1 is not reset, which lets several lendings of one
    // day be entered in a row.
    ComboBox1->setEditText(QString());
    Edit1->clear();
    Edit6->clear();
    m_cascade->clearTexts();
}

void TgdzcjcForm::BitBtn3Click()
{
    // Without a hook the print button does nothing.
    if (m_printHook)
        m_printHook();
}

void TgdzcjcForm::BitBtn4Click() { recordlists::deleteCurrentRecord(this, ADODS_gdzcjc); }

void TgdzcjcForm::FormClose() { recordlists::closeList(ADODS_gdzcjc); }

void TgdzcjcForm::ComboBox1DropDown() { recordlists::refill(ComboBox1, ADODS_sybm); }

// Shares ADODS_sybm with ComboBox1, so a change to that query affects both the entry and the query
// area.
void TgdzcjcForm::ComboBox7DropDown() { recordlists::refill(ComboBox7, ADODS_sybm); }

void TgdzcjcForm::ComboBox8DropDown() { recordlists::refill(ComboBox8, ADODS_jyr, true); }

// Uses the same dataset as the cascade's own category list, so both offer the same categories.
void TgdzcjcForm::ComboBox9DropDown() { recordlists::refill(ComboBox9, m_cascade->ADODS_lb); }

void TgdzcjcForm::closeEvent(QCloseEvent *event)
{
    // The list is closed before the base class handles the event, so this happens whatever QDialog
    // then decides.
    FormClose();
    QDialog::closeEvent(event);
}

void TgdzcjcForm::keyPressEvent(QKeyEvent *event)
{
    // A key that dropEscape takes ends here; QDialog would otherwise answer Escape by rejecting
    // the dialog, and half-entered data would vanish from view with it.
    if (!assetregister::dropEscape(event))
        QDialog::keyPressEvent(event);
}
