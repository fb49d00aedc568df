// The return window's criteria and list, and the dialog that writes a record's return.
#include "lending/returnform.h"

#include "assets/asseteditor.h"
#include "lending/lendingshared.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/rowguard.h"
#include "store/statement.h"
#include "widgets/buttons.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCloseEvent>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using recordlists::trimmedText;

namespace {

// 编号 (hidden), 类别, 代码, 名称, 型号, 国标编号, 借用日期, 借用部门, 借用人, 数量, 归还日期;
// 注销人 keeps the grid's default width.
const QList<int> openingWidths = { 0, 100, 100, 150, 100, 100, 100, 120, 80, 100, 80 };
// Widths for a list reopened by a query or after a return. They differ from openingWidths only in
// the sixth entry, 国标编号, which is 80 instead of 100. Entries go by column position, so a column
// added to the table before another shifts every width after it.
const QList<int> laterWidths = { 0, 100, 100, 150, 100, 80, 100, 120, 80, 100, 80 };

} // namespace

// Builds the dialog without a return window or a record: m_returnWindow stays null until
// TgdzcghForm's constructor registers itself, and bh stays 0 until a cell click sets it.
// BitBtn1Click therefore tests the pointer each time it uses it.
TghsingleForm::TghsingleForm(Connection &db, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ghsingleForm"));
    setWindowTitle(QStringLiteral("归还日期和注销人"));

    ADOQ_changegh = new Statement(db,
        QStringLiteral("update [固定资产借出] set [归还日期]=:ghrq,[注销人]=:zxr where [编号]=:bh"),
        this);
    ADOQ_changegh->setObjectName(QStringLiteral("ADOQ_changegh"));

    DateEdit1 = new DateEdit(this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    Edit1 = makeLineEdit(this, "Edit1");
    applyInputMethod(Edit1);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("取消"));

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("归还日期"), this), 0, 0);
    fields->addWidget(DateEdit1, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("注 销 人"), this), 1, 0);
    fields->addWidget(Edit1, 1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(centredButtonRow({ BitBtn1, BitBtn2 }));
    assetregister::setUpWindowFrame(this);

    recordlists::chainTabOrder({ DateEdit1, Edit1, BitBtn1, BitBtn2 });
    installEnterKeyRule(this);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // Cancelling goes straight to reject, so nothing is written and the return window's list stays
    // open as it was.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs in a fixed order: check the two entries, take the record as shown, close the list, write,
// reopen the list, close the dialog. The record written is the one named by bh, which
// DBGrid1CellClick sets before showing the dialog.
void TghsingleForm::BitBtn1Click()
{
    // Both texts are trimmed first, so an entry of spaces counts as empty. The check stands before
    // the list is closed, so a refused press leaves the list untouched.
    if (!recordlists::requireFilled(this,
            {
                { DateEdit1->text().trimmed(), DateEdit1, "归还日期不能为空！" },
                { trimmedText(Edit1), Edit1, "注销人不能为空！" },
            }))
        return;
    // A date that cannot be converted stops here: nothing is written, the dialog stays open
    // and the return window's list stays closed until it is next opened.
    // The record as the list showed it; without the list, one not yet returned.
    QHash<QString, QVariant> stored;
    // The row has to be read before close(), since it comes from the open list. It is handed to
    // rowguard::update as the state the record is expected to have.
    if (m_returnWindow) {
        stored = m_returnWindow->ADODS_gdzcjc->storedRow(QStringLiteral("编号"), bh);
        m_returnWindow->ADODS_gdzcjc->close();
    }
    const QVariant date = recordlists::dateValue(DateEdit1);
    try {
        // Written only while the record still is as shown: a return another clerk made or
        // a record deleted meanwhile is reported, not overwritten.
        rowguard::update(ADOQ_changegh->connection(), QStringLiteral("固定资产借出"),
            QStringLiteral("编号"), bh,
            { { QStringLiteral("归还日期"), date }, { QStringLiteral("注销人"), trimmedText(Edit1) } },
            stored);
    } catch (const ConflictError &) {
        // After a conflict the list is reopened first, so that it shows the record as it now
        // stands rather than the outdated row.
        if (m_returnWindow)
            m_returnWindow->reopenList();
        // The dialog is closed before the rethrow because nothing after the throw would run. The
        // caller still receives the ConflictError.
        reject();
        throw;
    }
    // The list was closed before the write, so it is opened again here to show the new 归还日期 and
    // 注销人.
    if (m_returnWindow)
        m_returnWindow->reopenList();
    accept();
}

// The dialog must not be null: it is used at once to register this window. The two then hold plain
// pointers to each other, this window to fill and show the dialog, the dialog to close and reopen
// the list. Neither deletes the other through them, so both have to stay alive while either is in
// use.
TgdzcghForm::TgdzcghForm(Connection &db, TghsingleForm *dialog, QWidget *parent)
    : QDialog(parent)
    , m_dialog(dialog)
{
    setObjectName(QStringLiteral("gdzcghForm"));
    setWindowTitle(QStringLiteral("固定资产归还"));
    m_dialog->setReturnWindow(this);

    auto dataset = [&](const char *name, const char *sql) {
        return recordlists::makeDataset(db, this, name, sql);
    };
    ADODS_gdzcjc = dataset("ADODS_gdzcjc", "select * from [固定资产借出]");
    ADODS_jybm = dataset("ADODS_jybm", "select [使用部门] from [使用部门]");
    // Borrowers come from the lending records themselves, where one person can appear many times,
    // hence the distinct. Departments and categories are read from tables of their own.
    ADODS_jyr = dataset("ADODS_jyr", "select distinct([借用人]) from [固定资产借出]");
    ADODS_lb = dataset("ADODS_lb", "select [固定资产类别] from [固定资产类别]");

    auto *criteriaBox = new QGroupBox(QStringLiteral("资产/设备归还情况录入"), this);
    // The date column in the records is 借用日期, while the window calls the same range 借出日期; both
    // names are passed.
    m_criteria = std::make_unique<recordlists::RecordCriteria>(criteriaBox,
        QStringLiteral("借用日期"), QStringLiteral("借出日期"), "DateEdit1", "DateEdit2");
    // The names are given by position: department, borrower, category, name, code, model, number.
    // Swapping two of them would put the wrong object name on a control.
    const auto c = recordlists::addLendingCriteria(
        *m_criteria, { "ComboBox1", "ComboBox2", "ComboBox3", "Edit1", "Edit2", "Edit3", "Edit4" });
    ComboBox1 = c.department;
    ComboBox2 = c.borrower;
    ComboBox3 = c.category;
    Edit1 = c.name;
    Edit2 = c.code;
    Edit3 = c.model;
    Edit4 = c.number;
    BitBtn1 = makeButton(criteriaBox, "BitBtn1", QStringLiteral("查询"));
    BitBtn2 = makeButton(criteriaBox, "BitBtn2", QStringLiteral("打印"));
    criteriaBox->setLayout(m_criteria->layout(4, { BitBtn1, BitBtn2 }));

    // 编号 has width 0 and so is not visible, but it stays in the dataset, where DBGrid1CellClick
    // reads it as the record's key.
    DBGrid1 = recordlists::makeListGrid(this, ADODS_gdzcjc, openingWidths);
    DBGrid1->setMinimumHeight(300);

    auto *instruction
        = new QLabel(QStringLiteral("请先选择查询条件，并查询已借出资产/设备。"
                                    "然后在列表中录入归还资产/设备的归还日期及注销人。"),
            this);
    instruction->setObjectName(QStringLiteral("Panel1"));
    instruction->setFrameStyle(QFrame::Panel | QFrame::Raised);
    instruction->setMargin(6);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(criteriaBox);
    // The stretch factor of 1 gives the grid the spare height when the window grows; the other two
    // rows have none.
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(instruction);
    assetregister::setUpWindowFrame(this);

    QList<QWidget *> order = m_criteria->tabOrder();
    order << BitBtn1 << BitBtn2 << DBGrid1;
    recordlists::chainTabOrder(order);
    installEnterKeyRule(this);

    // The three choice lists are not filled here but by these handlers when a box is dropped down.
    refillOnDropDown(ComboBox1, [this] { ComboBox1DropDown(); });
    refillOnDropDown(ComboBox2, [this] { ComboBox2DropDown(); });
    refillOnDropDown(ComboBox3, [this] { ComboBox3DropDown(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(DBGrid1, &DataGrid::cellClicked, this, [this] { DBGrid1CellClick(); });
}

// Defined here rather than in the header because RecordCriteria is only forward-declared there,
// and the unique_ptr needs the complete type to delete it.
TgdzcghForm::~TgdzcghForm() = default;

// The reset comes first because the query filters by the criteria as they stand at that moment.
void TgdzcghForm::prepare()
{
    m_criteria->reset();
    m_criteria->query(ADODS_gdzcjc, DBGrid1, openingWidths);
}

// Replaces QDialog::open(), which is virtual, so a call through a QDialog pointer also prepares
// the list before the window appears.
void TgdzcghForm::open()
{
    prepare();
    assetregister::centreOnScreen(this);
    Dialogs::showModal(this);
}

void TgdzcghForm::BitBtn1Click() { m_criteria->query(ADODS_gdzcjc, DBGrid1, laterWidths); }

// Without a hook the button does nothing.
void TgdzcghForm::BitBtn2Click()
{
    if (m_printHook)
        m_printHook();
}

// Copies the clicked record's return and key into the dialog, then shows it. The copying has to be
// finished before the dialog appears, because its 确定 closes and reopens this very list.
void TgdzcghForm::DBGrid1CellClick()
{
    // A click is ignored when the list is closed, has no rows or has no current record, so the
    // dialog never opens without a row behind it.
    if (!ADODS_gdzcjc->isOpen() || ADODS_gdzcjc->isEmpty() || ADODS_gdzcjc->recNo() < 0)
        return;
    // A null cell gives an invalid value, and so a null date: the box is emptied.
    m_dialog->DateEdit1->setDate(ADODS_gdzcjc->value(QStringLiteral("归还日期")).toDate());
    m_dialog->Edit1->setText(ADODS_gdzcjc->fieldText(QStringLiteral("注销人")));
    // BitBtn1Click looks up and updates the record by this key, so it must be set anew for each
    // click; otherwise the previous record would be written.
    m_dialog->bh = ADODS_gdzcjc->value(QStringLiteral("编号")).toLongLong();
    m_dialog->DateEdit1->setFocus();
    Dialogs::showModal(m_dialog);
}

// Called by the dialog after a successful write and after a conflict.
void TgdzcghForm::reopenList() { recordlists::reopenList(ADODS_gdzcjc, DBGrid1, laterWidths); }

void TgdzcghForm::FormClose() { recordlists::closeList(ADODS_gdzcjc); }

void TgdzcghForm::ComboBox1DropDown() { recordlists::refill(ComboBox1, ADODS_jybm); }

void TgdzcghForm::ComboBox2DropDown() { recordlists::refill(ComboBox2, ADODS_jyr, true); }

void TgdzcghForm::ComboBox3DropDown() { recordlists::refill(ComboBox3, ADODS_lb); }

void TgdzcghForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

// QDialog would turn Escape into reject(). The key is offered to dropEscape first, and an event it
// takes does not reach the base class.
void TgdzcghForm::keyPressEvent(QKeyEvent *event)
{
    if (!assetregister::dropEscape(event))
        QDialog::keyPressEvent(event);
}
