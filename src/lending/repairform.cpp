// The repair window: its entry area with the amount rule, the save, the query and the delete.
#include "lending/repairform.h"

#include "assets/asseteditor.h"
#include "lending/assetcascade.h"
#include "lending/lendingshared.h"
#include "store/convert.h"
#include "store/dataset.h"
#include "store/money.h"
#include "store/statement.h"
#include "widgets/buttons.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

using recordlists::trimmedText;

namespace {

// 编号 (hidden), 类别, 代码, 名称, 型号, 国标编号, 送修日期, 配件名称, 数量, 单价, 金额, 故障原因,
// 维修日期, 维修状况.
const QList<int> columnWidths = { 0, 100, 100, 150, 100, 100, 100, 120, 80, 80, 80, 150, 100, 150 };

// UQ_changewx: the insert of a repair record; 编号 is assigned by the database.
const QString insertSql = QStringLiteral(
    "insert into [固定资产维修] ([类别],[代码],[名称],[型号],[国标编号],[送修日期],[配件名称],"
    "[数量],[单价],[金额],[故障原因],[维修日期],[维修状况]) values(:lb,:dm,:mc,:xh,:gbbh,:sxrq,"
    ":pjmc,:sl,:dj,:je,:gzyy,:wxrq,:wxzk)");

} // namespace

// Builds the window in the order its parts need one another: the dataset and the insert statement,
// the entry controls that the cascade is then given, the query area around the criteria, the tab
// chain over all of them, and the signal connections last, when every pointer a handler uses is
// set. Query, save and delete share the one dataset ADODS_gdzcwx. It is not opened here; prepare()
// does that through the criteria's query().
TgdzcwxForm::TgdzcwxForm(Connection &db, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("gdzcwxForm"));
    setWindowTitle(QStringLiteral("固定资产维修"));

    ADODS_gdzcwx
        = recordlists::makeDataset(db, this, "ADODS_gdzcwx", "select * from [固定资产维修]");
    ADOQ_changewx = new Statement(db, insertSql, this);
    ADOQ_changewx->setObjectName(QStringLiteral("ADOQ_changewx"));

    // Entry area, created in its Enter order.
    auto *entry = new QGroupBox(QStringLiteral("维修情况登记"), this);
    DateEdit1 = new DateEdit(entry);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    ComboBox1 = makeDropDownList(entry, "ComboBox1");
    ComboBox2 = makeDropDownList(entry, "ComboBox2");
    ComboBox3 = makeDropDownList(entry, "ComboBox3");
    ComboBox4 = makeDropDownList(entry, "ComboBox4");
    ComboBox5 = makeDropDownList(entry, "ComboBox5");
    Edit1 = makeLineEdit(entry, "Edit1");
    DateEdit2 = new DateEdit(entry);
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    Edit2 = makeLineEdit(entry, "Edit2");
    Edit3 = makeLineEdit(entry, "Edit3");
    Edit4 = makeLineEdit(entry, "Edit4");
    Edit5 = makeLineEdit(entry, "Edit5");
    Edit6 = makeLineEdit(entry, "Edit6");
    for (QLineEdit *text : { Edit1, Edit2, Edit3 })
        applyInputMethod(text);
    for (QLineEdit *number : { Edit4, Edit5, Edit6 })
        installTypingFilter(number, TypingFilter::UnsignedDecimal);
    BitBtn2 = makeButton(entry, "BitBtn2", QStringLiteral("维修数据保存"));
    // The order of the lists matters: category, name, code, model and number, matching the
    // captions below and the messages in BitBtn2Click().
    m_cascade = new AssetCascade(db, this, ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5);

    // Installed on the group box at once, because addLabelled() takes the labels' parent from the
    // grid.
    auto *entryGrid = new QGridLayout(entry);
    recordlists::addLabelled(entryGrid, 0, 0, "送修日期", DateEdit1);
    recordlists::addLabelled(entryGrid, 0, 1, "资产类别", ComboBox1);
    recordlists::addLabelled(entryGrid, 0, 2, "名称", ComboBox2);
    recordlists::addLabelled(entryGrid, 0, 3, "代码", ComboBox3);
    recordlists::addLabelled(entryGrid, 1, 0, "型号", ComboBox4);
    recordlists::addLabelled(entryGrid, 1, 1, "国标编号", ComboBox5);
    recordlists::addLabelled(entryGrid, 1, 2, "故障原因", Edit1);
    recordlists::addLabelled(entryGrid, 1, 3, "维修日期", DateEdit2);
    recordlists::addLabelled(entryGrid, 2, 0, "维修状况", Edit2);
    recordlists::addLabelled(entryGrid, 2, 1, "配件名称", Edit3);
    recordlists::addLabelled(entryGrid, 2, 2, "数量", Edit4);
    recordlists::addLabelled(entryGrid, 2, 3, "单价", Edit5);
    recordlists::addLabelled(entryGrid, 3, 0, "金额", Edit6);
    // Column 7 is the control column of the fourth caption pair, so the button stands below the 单价
    // box.
    entryGrid->addWidget(BitBtn2, 3, 7);

    // Query area, on the olive background the skin leaves alone.
    auto *query = new QGroupBox(QStringLiteral("资产/设备维修情况查询"), this);
    // Qt fills a child widget's background from its palette only with this switched on; the olive
    // set below would otherwise not be painted.
    query->setAutoFillBackground(true);
    QPalette olive = query->palette();
    olive.setColor(QPalette::Window, QColor(128, 128, 0));
    query->setPalette(olive);
    // The group box, not the dialog, is given as the window, so the criteria's controls become its
    // direct children and the colour loop further down reaches them.
    m_criteria = std::make_unique<recordlists::RecordCriteria>(
        query, QStringLiteral("送修日期"), QStringLiteral("送修日期"), "DateEdit3", "DateEdit4");
    ComboBox6 = m_criteria->addList(QStringLiteral("类别"), "ComboBox6", QStringLiteral("类别"));
    Edit7 = m_criteria->addText(QStringLiteral("名称"), "Edit7", QStringLiteral("名称"));
    Edit8 = m_criteria->addText(QStringLiteral("代码"), "Edit8", QStringLiteral("代码"));
    Edit9 = m_criteria->addText(QStringLiteral("型号"), "Edit9", QStringLiteral("型号"));
    // Caption and column differ here: the box reads 国标号, while the filter tests 国标编号.
    Edit10 = m_criteria->addText(QStringLiteral("国标号"), "Edit10", QStringLiteral("国标编号"));
    BitBtn1 = makeButton(query, "BitBtn1", QStringLiteral("查询"));
    BitBtn3 = makeButton(query, "BitBtn3", QStringLiteral("打印"));
    BitBtn4 = makeButton(query, "BitBtn4", QStringLiteral("删除"));
    DBGrid1 = recordlists::makeListGrid(query, ADODS_gdzcwx, columnWidths);
    auto *queryLayout = new QVBoxLayout(query);
    // Called after the last criterion is added. Five criteria in three columns fill one row of
    // three and one of two.
    queryLayout->addLayout(m_criteria->layout(3, { BitBtn1, BitBtn3, BitBtn4 }));
    queryLayout->addWidget(DBGrid1, 1);

    // Only the area itself is olive: its boxes, buttons and grid keep the ordinary colours
    // (set as explicit roles, or they would inherit the olive).
    const QColor ordinary = QApplication::palette().color(QPalette::Window);
    // Runs once the grid, the buttons and the layout's label exist, since it only sees children
    // already created. Check boxes and labels are skipped and keep the olive; deeper widgets take
    // their colour from the direct child that holds them.
    for (QWidget *child : query->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QCheckBox *>(child) || qobject_cast<QLabel *>(child))
            continue;
        QPalette p = child->palette();
        p.setColor(QPalette::Window, ordinary);
        child->setPalette(p);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(entry);
    layout->addWidget(query, 1);
    assetregister::setUpWindowFrame(this);

    QList<QWidget *> order { DateEdit1, ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5,
        Edit1, DateEdit2, Edit2, Edit3, Edit4, Edit5, Edit6, BitBtn2 };
    order << m_criteria->tabOrder() << BitBtn1 << BitBtn3 << BitBtn4 << DBGrid1;
    recordlists::chainTabOrder(order);
    installEnterKeyRule(this);

    // Only the query's category list is wired here; ComboBox1 to ComboBox5 were handed to the
    // cascade.
    refillOnDropDown(ComboBox6, [this] { ComboBox6DropDown(); });
    connect(Edit4, &QLineEdit::textChanged, this, [this] { Edit4Change(); });
    connect(Edit5, &QLineEdit::textChanged, this, [this] { Edit5Change(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
}

TgdzcwxForm::~TgdzcwxForm() = default;

void TgdzcwxForm::prepare()
{
    m_criteria->reset();
    m_cascade->clearTexts();
    // Clearing Edit4 and Edit5 fires the amount rule, which returns at once because the quantity
    // is already empty by then.
    for (QLineEdit *box : { Edit1, Edit2, Edit3, Edit4, Edit5, Edit6 })
        box->clear();
    DateEdit1->setDate(QDate::currentDate());
    DateEdit2->setDate(QDate::currentDate());
    // Has to follow reset(), which ticked the date range: the list opens with the records whose
    // 送修日期 lies between the first of this month and today.
    m_criteria->query(ADODS_gdzcwx, DBGrid1, columnWidths);
}

void TgdzcwxForm::open()
{
    // Done at each opening, so entries left from the last time are gone and the list that
    // FormClose() closed is open again.
    prepare();
    assetregister::centreOnScreen(this);
    DateEdit1->setFocus();
    Dialogs::showModal(this);
}

// Recomputes the amount from the quantity and price as they stand. While either is empty, Edit6 is
// left alone, so an amount can be typed without them.
void TgdzcwxForm::amountRule()
{
    const QString quantity = trimmedText(Edit4);
    const QString price = trimmedText(Edit5);
    if (quantity.isEmpty() || price.isEmpty())
        return;
    // A quantity of 3 and a price of 12.5 send 37.5 through formatCents(). A text that cannot be
    // converted throws before setText(), so the former amount stays. An amount typed by hand is
    // overwritten at the next change of either number.
    Edit6->setText(formatCents(convert::toDouble(quantity) * convert::toDouble(price)));
}

// Reported here rather than thrown, so the box that is being typed into is left in order.
void TgdzcwxForm::Edit4Change()
{
    runGuarded([this] { amountRule(); });
}

void TgdzcwxForm::Edit5Change()
{
    runGuarded([this] { amountRule(); });
}

void TgdzcwxForm::BitBtn1Click() { m_criteria->query(ADODS_gdzcwx, DBGrid1, columnWidths); }

void TgdzcwxForm::BitBtn2Click()
{
    // Only category and name are demanded. Both are checked before anything is changed, so a
    // refusal leaves the entries and the list as they were.
    if (!recordlists::requireFilled(this,
            {
                { m_cascade->category(), ComboBox1, "固定资产类别不能为空！" },
                { m_cascade->name(), ComboBox2, "固定资产名称不能为空！" },
            }))
        return;
    // An empty number becomes "0"; for 数量 and 单价 that is a change of the text, so the
    // amount rule runs (here directly, so that a number it cannot read stops the save).
    for (QLineEdit *number : { Edit4, Edit5, Edit6 }) {
        // With quantity 3 and the other two empty, Edit4 is skipped, Edit5 becomes 0 and the rule
        // writes a zero amount; Edit6 is then no longer empty and is skipped as well.
        if (!trimmedText(number).isEmpty())
            continue;
        {
            // Unblocked, the change would run the rule through Edit4Change() or Edit5Change(),
            // where runGuarded() reports the error and the save would carry on.
            const QSignalBlocker quiet(number);
            number->setText(QStringLiteral("0"));
        }
        // The amount is the rule's result and not one of its inputs, so filling it in calls for no
        // recalculation.
        if (number != Edit6)
            amountRule();
    }

    // A number or date that cannot be converted stops here: nothing is stored and the list
    // stays closed until it is next opened.
    ADODS_gdzcwx->close();
    // Parameters are set by name, so their order is free, but each of the thirteen placeholders in
    // insertSql needs its value here.
    ADOQ_changewx->clearParams();
    ADOQ_changewx->setParam("lb", m_cascade->category());
    ADOQ_changewx->setParam("dm", m_cascade->code());
    ADOQ_changewx->setParam("mc", m_cascade->name());
    ADOQ_changewx->setParam("xh", m_cascade->model());
    ADOQ_changewx->setParam("gbbh", m_cascade->number());
    ADOQ_changewx->setParam("sxrq", recordlists::dateValue(DateEdit1));
    // The box numbers do not follow the columns: Edit3 is 配件名称, while Edit1 is 故障原因 and Edit2 is
    // 维修状况.
    ADOQ_changewx->setParam("pjmc", trimmedText(Edit3));
    ADOQ_changewx->setParam("sl", convert::toDouble(trimmedText(Edit4)));
    ADOQ_changewx->setParam("dj", convert::toDouble(trimmedText(Edit5)));
    // The amount is stored as it stands in Edit6 and not multiplied again, so a correction typed
    // after quantity and price were filled is kept.
    ADOQ_changewx->setParam("je", convert::toDouble(trimmedText(Edit6)));
    ADOQ_changewx->setParam("gzyy", trimmedText(Edit1));
    ADOQ_changewx->setParam("wxrq", recordlists::dateValue(DateEdit2));
    ADOQ_changewx->setParam("wxzk", trimmedText(Edit2));
    ADOQ_changewx->execSQL();
    // The filter of the last query still applies, so a new record whose 送修日期 lies outside the
    // ticked range is stored but does not appear in the list.
    recordlists::reopenList(ADODS_gdzcwx, DBGrid1, columnWidths);

    // Reached only after the insert and the reopening succeeded; an error before this keeps the
    // entries for another try. The two dates are left standing for the next record.
    m_cascade->clearTexts();
    for (QLineEdit *box : { Edit1, Edit2, Edit3, Edit4, Edit5, Edit6 })
        box->clear();
}

void TgdzcwxForm::BitBtn3Click()
{
    // Calling an empty std::function throws, so without a hook the button does nothing.
    if (m_printHook)
        m_printHook();
}

void TgdzcwxForm::BitBtn4Click() { recordlists::deleteCurrentRecord(this, ADODS_gdzcwx); }

void TgdzcwxForm::FormClose() { recordlists::closeList(ADODS_gdzcwx); }

// Borrows the cascade's category dataset, which refill() opens and closes again. The categories
// keep the order of the rows, since the sorting for names is not asked for.
void TgdzcwxForm::ComboBox6DropDown() { recordlists::refill(ComboBox6, m_cascade->ADODS_lb); }

void TgdzcwxForm::closeEvent(QCloseEvent *event)
{
    // The list is closed and its filter switched off before the base class handles the event, so
    // nothing stays open behind a closed window.
    FormClose();
    QDialog::closeEvent(event);
}

void TgdzcwxForm::keyPressEvent(QKeyEvent *event)
{
    // QDialog answers Escape with reject(), so a key that dropEscape() claims must not reach it;
    // other keys go on to the usual dialog handling.
    if (!assetregister::dropEscape(event))
        QDialog::keyPressEvent(event);
}
