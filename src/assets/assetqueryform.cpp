// The asset query window: its criteria, the filter they build, and the result grid.
#include "assets/assetqueryform.h"

#include "store/convert.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/filter.h"
#include "widgets/datagrid.h"
#include "widgets/listwatcher.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Applied in the constructor and again by openResultList after each opening. Entries go by column
// position, so they depend on the order in which the result query returns its columns.
const QList<int> columnWidths = { 0, 100, 150, 100, 100, 120, 100, 100, 100, 80, 120, 80, 80, 80,
    120, 100, 120, 80, 80, 150 };

// An editable drop-down list that tells its window before it drops down, so the
// window can reload its items.
class DropDownComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Empty until the constructor assigns a handler; the usage list never gets one, because its
    // items are fixed.
    std::function<void()> onDropDown;
    void showPopup() override
    {
        if (onDropDown)
            onDropDown();
        // The handler has to finish before the base class opens the popup, otherwise the list on
        // screen would still show the items from the previous loading.
        QComboBox::showPopup();
    }
};

// Returns the derived type so that the constructor can set onDropDown. The members of the form
// hold the same boxes as plain QComboBox pointers, through which onDropDown cannot be reached.
DropDownComboBox *makeList(QWidget *parent, const char *name)
{
    auto box = new DropDownComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // Pressing Enter after typing would otherwise add the typed text to the items.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(140);
    return box;
}

// The number as the filter language writes it: plain digits, never an exponent.
QString numberLiteral(double value)
{
    // The shortest digits that give back the same double, in fixed notation: 1500000.0 becomes
    // 1500000 and 0.10 becomes 0.1. QString::number ignores the system locale, so the decimal sign
    // is a point everywhere.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

// Builds the controls in dependent steps: numericGroup fills the operator and value pointers
// before they are named, laid out or connected, and the tab order comes after every widget exists.
// The result list is not opened here; prepare does that.
TgdzccxForm::TgdzccxForm(Connection &db, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_db(db)
{
    setObjectName(QStringLiteral("gdzccxForm"));
    setWindowTitle(QStringLiteral("固定资产查询"));
    resize(1000, 640);

    // This condition is part of the query itself, so it holds whatever filter the user builds and
    // also when none is set. Rows whose 净值 is null drop out too, since a SQL comparison with null
    // is not true.
    m_gdzc = new Dataset(db, QStringLiteral("select * from [固定资产]  where [净值]<>0"), this);
    m_gdzc->setObjectName(QStringLiteral("ADODS_gdzc"));
    m_lb = new Dataset(db, QStringLiteral("select [固定资产类别] from [固定资产类别]"), this);
    m_lb->setObjectName(QStringLiteral("ADODS_lb"));
    m_zjfs = new Dataset(db, QStringLiteral("select [增加方式] from [增加方式]"), this);
    m_zjfs->setObjectName(QStringLiteral("ADODS_zjfs"));
    m_cfdd = new Dataset(db, QStringLiteral("select [存放地点名称] from [存放地点]"), this);
    m_cfdd->setObjectName(QStringLiteral("ADODS_cfdd"));
    m_sybm = new Dataset(db, QStringLiteral("select [使用部门] from [使用部门]"), this);
    m_sybm->setObjectName(QStringLiteral("ADODS_sybm"));
    m_bgry = new Dataset(db, QStringLiteral("select * from [保管人员]"), this);
    m_bgry->setObjectName(QStringLiteral("ADODS_bgry"));

    static const char *const captions[11] = { "入帐日期", "类别", "名称", "预计年限", "原值",
        "净值", "使用情况", "增加方式", "存放地点", "使用部门", "保管人员" };
    // The index runs from 0 and the object name from 1, so m_checks[9] is CheckBox10. The rest of
    // the class addresses the boxes by this index, so reordering the captions would break
    // buildFilter and the automatic ticking.
    for (int i = 0; i < 11; ++i) {
        m_checks[i] = new QCheckBox(QString::fromUtf8(captions[i]), this);
        m_checks[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
    }

    m_fromDate = new DateEdit(this);
    m_fromDate->setObjectName(QStringLiteral("DateEdit1"));
    m_toDate = new DateEdit(this);
    m_toDate->setObjectName(QStringLiteral("DateEdit2"));

    auto category = makeList(this, "ComboBox1");
    auto usage = makeList(this, "ComboBox2");
    auto method = makeList(this, "ComboBox3");
    auto location = makeList(this, "ComboBox4");
    auto department = makeList(this, "ComboBox5");
    auto custodian = makeList(this, "ComboBox6");
    m_category = category;
    m_usage = usage;
    m_method = method;
    m_location = location;
    m_department = department;
    m_custodian = custodian;
    m_usage->addItems({ QStringLiteral("使用中"), QStringLiteral("未使用"),
        QStringLiteral("不需要"), QStringLiteral("经营性租出") });
    // Adding items to an empty combo box selects the first one. Resetting the index leaves the
    // text blank, so no usage state is preset.
    m_usage->setCurrentIndex(-1);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Edit1"));
    applyInputMethod(m_name);

    // Only the check box and the two names are known yet; numericGroup supplies the four null
    // pointers. The first text is the column used in the filter, the second the caption used in
    // the error message, and for this criterion they differ.
    m_life = { m_checks[3], nullptr, nullptr, nullptr, nullptr, "预计使用年限", "预计年限" };
    m_cost = { m_checks[4], nullptr, nullptr, nullptr, nullptr, "原值", "原值" };
    m_net = { m_checks[5], nullptr, nullptr, nullptr, nullptr, "净值", "净值" };
    // The second argument numbers the radio buttons through all groups: 1 gives RadioButton1 to 3,
    // 4 gives 4 to 6, and 7 gives 7 to 9.
    QWidget *lifeGroup = numericGroup(m_life, 1);
    QWidget *costGroup = numericGroup(m_cost, 4);
    QWidget *netGroup = numericGroup(m_net, 7);
    lifeGroup->setObjectName(QStringLiteral("GroupBox1"));
    costGroup->setObjectName(QStringLiteral("GroupBox2"));
    netGroup->setObjectName(QStringLiteral("GroupBox3"));
    m_life.value->setObjectName(QStringLiteral("Edit2"));
    m_cost.value->setObjectName(QStringLiteral("Edit3"));
    m_net.value->setObjectName(QStringLiteral("Edit4"));
    // These filters act on typing only; buildFilter still tests the finished text before it uses
    // it.
    installTypingFilter(m_life.value, TypingFilter::SignedInteger);
    installTypingFilter(m_cost.value, TypingFilter::SignedDecimal);
    installTypingFilter(m_net.value, TypingFilter::SignedDecimal);

    m_query = new QPushButton(QStringLiteral("查询"), this);
    m_query->setObjectName(QStringLiteral("BitBtn1"));
    m_print = new QPushButton(QStringLiteral("打印"), this);
    m_print->setObjectName(QStringLiteral("BitBtn2"));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataset(m_gdzc);
    new ListWatcher(m_grid, m_gdzc);
    m_grid->setColumnWidths(columnWidths);

    // Layout: five lines of criteria, the buttons, the grid.
    auto criteria = new QGridLayout;
    // Puts the optional operator group between the check box and its value, and lets the value
    // take the spare width.
    auto pair = [this](QWidget *check, QWidget *value, QWidget *extra = nullptr) {
        auto row = new QHBoxLayout;
        row->addWidget(check);
        if (extra)
            row->addWidget(extra);
        row->addWidget(value, 1);
        return row;
    };
    auto dates = new QHBoxLayout;
    dates->addWidget(m_checks[0]);
    dates->addWidget(m_fromDate);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(m_toDate);
    criteria->addLayout(pair(m_checks[1], m_category), 0, 0);
    criteria->addLayout(pair(m_checks[2], m_name), 0, 1);
    criteria->addLayout(dates, 0, 2);
    criteria->addLayout(pair(m_checks[3], m_life.value, lifeGroup), 1, 0);
    criteria->addLayout(pair(m_checks[4], m_cost.value, costGroup), 1, 1);
    criteria->addLayout(pair(m_checks[5], m_net.value, netGroup), 2, 0);
    criteria->addLayout(pair(m_checks[6], m_usage), 2, 1);
    criteria->addLayout(pair(m_checks[7], m_method), 3, 0);
    criteria->addLayout(pair(m_checks[8], m_location), 3, 1);
    criteria->addLayout(pair(m_checks[9], m_department), 4, 0);
    criteria->addLayout(pair(m_checks[10], m_custodian), 4, 1);
    auto buttons = new QHBoxLayout;
    buttons->addWidget(m_query);
    buttons->addWidget(m_print);
    buttons->addStretch(1);
    auto layout = new QVBoxLayout(this);
    layout->addLayout(criteria);
    layout->addLayout(buttons);
    layout->addWidget(m_grid, 1);

    // Enter moves through the values first, then the check boxes and operator groups.
    QList<QWidget *> order
        = { m_category, m_name, m_fromDate->lineEdit(), m_toDate->lineEdit(), m_life.value,
              m_cost.value, m_net.value, m_usage, m_method, m_location, m_department, m_custodian };
    for (QCheckBox *c : m_checks)
        order << c;
    for (NumericCriterion *c : { &m_life, &m_cost, &m_net })
        order << c->greater << c->equal << c->less;
    order << m_query << m_print << m_grid;
    // Each call links one widget to the next, so the chain has to be built from front to back.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    installEnterKeyRule(this);

    // Automatic ticking: a value ticks its box while its trimmed text is not empty.
    auto follow = [](QCheckBox *check) {
        // The check box pointer is copied into the returned function, which outlives this call. A
        // user may still tick or untick by hand; that choice stands until the text changes again.
        return [check](const QString &text) { check->setChecked(!text.trimmed().isEmpty()); };
    };
    // The signal fires for typed text, for a picked item and for setEditText alike. The date boxes
    // have no such connection, because prepare always fills them; their criterion applies only
    // when ticked by hand.
    connect(m_category, &QComboBox::editTextChanged, this, follow(m_checks[1]));
    connect(m_name, &QLineEdit::textChanged, this, follow(m_checks[2]));
    connect(m_life.value, &QLineEdit::textChanged, this, follow(m_checks[3]));
    connect(m_cost.value, &QLineEdit::textChanged, this, follow(m_checks[4]));
    connect(m_net.value, &QLineEdit::textChanged, this, follow(m_checks[5]));
    connect(m_usage, &QComboBox::editTextChanged, this, follow(m_checks[6]));
    connect(m_method, &QComboBox::editTextChanged, this, follow(m_checks[7]));
    connect(m_location, &QComboBox::editTextChanged, this, follow(m_checks[8]));
    // The department needs its own slot, as a change there also resets the custodian.
    connect(m_department, &QComboBox::editTextChanged, this, &TgdzccxForm::ComboBox5Change);
    connect(m_custodian, &QComboBox::editTextChanged, this, follow(m_checks[10]));

    // Set through the local variables, since m_category and the other members have the base type.
    category->onDropDown = [this] { ComboBox1DropDown(); };
    method->onDropDown = [this] { ComboBox3DropDown(); };
    location->onDropDown = [this] { ComboBox4DropDown(); };
    department->onDropDown = [this] { ComboBox5DropDown(); };
    custodian->onDropDown = [this] { ComboBox6DropDown(); };

    connect(m_query, &QPushButton::clicked, this, &TgdzccxForm::BitBtn1Click);
    connect(m_print, &QPushButton::clicked, this, &TgdzccxForm::BitBtn2Click);
}

TgdzccxForm::~TgdzccxForm() = default;

// Creates the three operator buttons and the value box, stores them in c and returns the button
// group for the layout. The value box belongs to the window, not to the group, and is placed
// separately.
QWidget *TgdzccxForm::numericGroup(NumericCriterion &c, int firstButton)
{
    // Each group has its own parent, so its three buttons exclude only each other.
    auto group = new QWidget(this);
    auto row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    c.greater = new QRadioButton(QStringLiteral("大于"), group);
    c.equal = new QRadioButton(QStringLiteral("等于"), group);
    c.less = new QRadioButton(QStringLiteral("小于"), group);
    int n = firstButton;
    for (QRadioButton *b : { c.greater, c.equal, c.less }) {
        b->setObjectName(QStringLiteral("RadioButton%1").arg(n++));
        row->addWidget(b);
    }
    // One button is checked from the start and the buttons exclude each other, so a group always
    // has an operator. buildFilter relies on this when it takes "小于" as the remaining case.
    c.equal->setChecked(true);
    c.value = new QLineEdit(this);
    return group;
}

void TgdzccxForm::prepare()
{
    // Clearing the values would not be enough: a box ticked by hand beside an empty value gets no
    // change signal, and the date criterion has no automatic ticking at all.
    for (QCheckBox *c : m_checks)
        c->setChecked(false);
    for (NumericCriterion *c : { &m_life, &m_cost, &m_net })
        c->equal->setChecked(true);
    // Only the text is emptied and the offered items stay. Emptying a filled department also runs
    // ComboBox5Change, which does no harm to the custodian because it is to be emptied anyway.
    for (QComboBox *box : { m_category, m_usage, m_method, m_location, m_department, m_custodian })
        box->setEditText(QString());
    for (QLineEdit *box : { m_name, m_life.value, m_cost.value, m_net.value })
        box->clear();
    const QDate today = QDate::currentDate();
    // The 01 in the pattern is literal text. On 17 March 2024 the range reads 2024-03-01 to
    // 2024-03-17, so it ends today and not at the end of the month.
    m_fromDate->setText(today.toString(QStringLiteral("yyyy-MM-01")));
    m_toDate->setText(today.toString(QStringLiteral("yyyy-MM-dd")));

    m_gdzc->close();
    m_gdzc->setFiltered(false);
    m_gdzc->setFilter(QString());
    openResultList();
}

void TgdzccxForm::open()
{
    // Runs at each opening, so criteria left from an earlier use of the same window do not
    // survive.
    prepare();
    Dialogs::showModal(this);
}

// Turns each ticked box into one condition and joins them. With 原值 "大于" 5000.50 and 净值 "小于" 100
// ticked, the result is [原值] > 5000.5 and [净值] < 100. It changes no state, so an exception leaves
// the controls as they were.
QString TgdzccxForm::buildFilter() const
{
    QStringList conditions;
    if (m_checks[0]->isChecked()) {
        // DateEdit::date() throws for a text that is no date; an empty box gives an empty
        // literal, which the filter refuses for a date column.
        auto literal = [](const DateEdit *box) {
            const QDate d = box->date();
            return quoteLiteral(d.isNull() ? QString() : d.toString(QStringLiteral("yyyy-MM-dd")));
        };
        // Both ends belong to the range, so the same date in both boxes asks for that single day.
        conditions << QStringLiteral("[入帐日期] >= %1").arg(literal(m_fromDate))
                   << QStringLiteral("[入帐日期] <= %1").arg(literal(m_toDate));
    }
    if (m_checks[1]->isChecked())
        conditions << QStringLiteral("[类别] like %1")
                          .arg(quoteContains(m_category->currentText().trimmed()));
    if (m_checks[2]->isChecked())
        conditions << QStringLiteral("[名称] like %1").arg(quoteContains(m_name->text().trimmed()));
    for (const NumericCriterion *c : { &m_life, &m_cost, &m_net }) {
        // The value is examined only for a ticked criterion; leftover text beside an unticked box
        // cannot stop the query.
        if (!c->check->isChecked())
            continue;
        const QString text = c->value->text().trimmed();
        // Only a number ever reaches the filter text.
        if (!convert::isNumber(text))
            throw DataError(QStringLiteral("“%1”的查询值“%2”不是有效的数值")
                                .arg(QString::fromUtf8(c->caption), text));
        const QString op = c->greater->isChecked() ? QStringLiteral(">")
            : c->equal->isChecked()                ? QStringLiteral("=")
                                                   : QStringLiteral("<");
        // The number is written anew from its double instead of being copied from the box, so the
        // filter text does not depend on how the user typed it.
        conditions << QStringLiteral("[%1] %2 %3")
                          .arg(QString::fromUtf8(c->column), op,
                              numberLiteral(convert::toDouble(text)));
    }
    // Ties the index in m_checks to its box and column. The custodian's column is 保管员, although
    // the check box reads 保管人员.
    const struct
    {
        int check;
        QComboBox *box;
        const char *column;
    } equalities[]
        = { { 6, m_usage, "使用情况" }, { 7, m_method, "增加方式" }, { 8, m_location, "存放地点" },
              { 9, m_department, "使用部门" }, { 10, m_custodian, "保管员" } };
    for (const auto &e : equalities) {
        // These criteria need the whole value, unlike category and name, which match a part. A box
        // ticked by hand with no text still adds its condition, comparing with an empty literal.
        if (m_checks[e.check]->isChecked())
            conditions << QStringLiteral("[%1] = %2")
                              .arg(QString::fromUtf8(e.column),
                                  quoteLiteral(e.box->currentText().trimmed()));
    }
    // All conditions must hold together. With nothing ticked the join gives an empty string, which
    // BitBtn1Click takes as no filter.
    return conditions.join(QStringLiteral(" and "));
}

void TgdzccxForm::BitBtn1Click()
{
    // The old filter goes before the new one is built, so a failing criterion cannot leave earlier
    // results on display.
    m_gdzc->close();
    m_gdzc->setFiltered(false);
    m_gdzc->setFilter(QString());
    // A criterion that cannot become a filter leaves the list closed, so it shows nothing.
    const QString filter = buildFilter();
    // Without conditions filtering stays off and the list shows every asset the base query
    // returns.
    if (!filter.isEmpty()) {
        m_gdzc->setFilter(filter);
        m_gdzc->setFiltered(true);
    }
    openResultList();
}

void TgdzccxForm::BitBtn2Click()
{
    // Calling an empty std::function would throw, so the button does nothing until setPrintHook
    // has been used.
    if (m_printHook)
        m_printHook();
}

void TgdzccxForm::FormClose()
{
    // Closed first: switching the filter off on the open list would read it all again.
    m_gdzc->close();
    // The filter text itself remains set; prepare clears it at the next opening.
    m_gdzc->setFiltered(false);
}

void TgdzccxForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TgdzccxForm::openResultList()
{
    m_gdzc->open();
    m_grid->setColumnWidths(columnWidths);
}

// Reads the lookup table afresh at each drop-down, so new entries appear without reopening the
// window. The items are gathered and the dataset closed before the box is touched.
void TgdzccxForm::reloadList(QComboBox *box, Dataset *ds, const QString &column)
{
    QStringList items;
    ds->open();
    for (ds->first(); !ds->eof(); ds->next())
        items << ds->fieldText(column);
    ds->close();
    // The typed value stays; only the offered items change.
    const QString text = box->currentText();
    // Signals stay blocked until the method returns. Otherwise clearing and refilling would alter
    // the tick, and for the department box would run ComboBox5Change and wipe the custodian merely
    // because the list was opened.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    // The first added item becomes current in an emptied box, so the selection is dropped before
    // the saved text is put back.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void TgdzccxForm::ComboBox1DropDown()
{
    reloadList(m_category, m_lb, QStringLiteral("固定资产类别"));
}

void TgdzccxForm::ComboBox3DropDown() { reloadList(m_method, m_zjfs, QStringLiteral("增加方式")); }

void TgdzccxForm::ComboBox4DropDown()
{
    reloadList(m_location, m_cfdd, QStringLiteral("存放地点名称"));
}

void TgdzccxForm::ComboBox5DropDown()
{
    reloadList(m_department, m_sybm, QStringLiteral("使用部门"));
}

void TgdzccxForm::ComboBox6DropDown()
{
    // Narrowed to the department in the department box, compared as a value.
    const QString department = m_department->currentText().trimmed();
    QStringList items;
    m_bgry->open();
    for (m_bgry->first(); !m_bgry->eof(); m_bgry->next()) {
        // An empty department offers all custodians. Otherwise the field has to equal the trimmed
        // text exactly, so a partly typed department name does not bring up its custodians.
        if (department.isEmpty() || m_bgry->fieldText(QStringLiteral("使用部门")) == department)
            items << m_bgry->fieldText(QStringLiteral("保管员"));
    }
    m_bgry->close();
    const QString text = m_custodian->currentText();
    // As in reloadList, the refill must not change the custodian's tick while the typed text is
    // kept.
    const QSignalBlocker block(m_custodian);
    m_custodian->clear();
    m_custodian->addItems(items);
    m_custodian->setCurrentIndex(-1);
    m_custodian->setEditText(text);
}

void TgdzccxForm::ComboBox5Change()
{
    // A custodian chosen under the previous department may not belong to the new one, so the
    // choice is dropped at each change of the text, even a single typed character.
    m_custodian->setEditText(QString());
    // Needed besides the line above: if the custodian was already empty but ticked by hand, no
    // change signal comes to untick it.
    m_checks[10]->setChecked(false);
    m_checks[9]->setChecked(!m_department->currentText().trimmed().isEmpty());
}
