// The asset search dialog: its eight criteria, the list reloads and the filter it hands over.
#include "assets/assetsearchform.h"

#include "assets/assetsearchtarget.h"
#include "store/dataset.h"
#include "store/filter.h"
#include "widgets/buttons.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Lets the user compose a register filter from eight optional criteria and hands it to the target
// window. Text that is not blank ticks the check box of its row through connections made in the
// form's constructor, and buildFilter() goes by the ticks when it picks the conditions to join.
// Four of the lists signal that they are about to open, upon which the form reads their items
// again and keeps the typed text. prepare() blanks the form before open() shows it.
SearchCriterionBox::SearchCriterionBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    // Without this, pressing Enter would add the typed text to the items, which are to hold only
    // what the form put there.
    setInsertPolicy(QComboBox::NoInsert);
}

void SearchCriterionBox::showPopup()
{
    // The signal goes out first because directly connected slots run before emit returns: the base
    // class then opens a list that already holds the fresh items.
    emit dropDown();
    QComboBox::showPopup();
}

namespace {
enum class Match { Contains, Equals };

// The value is quoted in both cases, while the column goes between the brackets as it stands, so
// callers pass fixed column names. 使用部门 with Equals gives [使用部门]= followed by the quoted value.
QString condition(const QString &column, Match match, const QString &value)
{
    const QString target = QLatin1Char('[') + column + QLatin1Char(']');
    return match == Match::Contains ? target + QStringLiteral(" like ") + quoteContains(value)
                                    : target + QLatin1Char('=') + quoteLiteral(value);
}

Dataset *makeSource(Connection &db, const char *name, const QString &sql, QObject *parent)
{
    auto *source = new Dataset(db, sql, parent);
    source->setObjectName(QString::fromLatin1(name));
    return source;
}
} // namespace

TzccxForm::TzccxForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , ADODS_lb(makeSource(
          db, "ADODS_lb", QStringLiteral("select [固定资产类别] from [固定资产类别]"), this))
    , ADODS_sybm(
          makeSource(db, "ADODS_sybm", QStringLiteral("select [使用部门] from [使用部门]"), this))
    , ADODS_cfdd(makeSource(
          db, "ADODS_cfdd", QStringLiteral("select [存放地点名称] from [存放地点]"), this))
    , ADODS_bgry(makeSource(db, "ADODS_bgry", QStringLiteral("select * from [保管人员]"), this))
{
    setObjectName(QStringLiteral("zccxForm"));
    setWindowTitle(QStringLiteral("资产查询"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *grid = new QGridLayout(panel);

    const auto makeEdit = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        applyInputMethod(edit);
        return edit;
    };
    const auto makeBox = [this](const char *name) {
        auto *box = new SearchCriterionBox(this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    Edit1 = makeEdit("Edit1");
    Edit2 = makeEdit("Edit2");
    ComboBox1 = makeBox("ComboBox1");
    Edit3 = makeEdit("Edit3");
    ComboBox2 = makeBox("ComboBox2");
    ComboBox3 = makeBox("ComboBox3");
    ComboBox4 = makeBox("ComboBox4");
    ComboBox5 = makeBox("ComboBox5");
    ComboBox3->addItems({ QStringLiteral("使用中"), QStringLiteral("未使用"),
        QStringLiteral("不需要"), QStringLiteral("经营性租出") });
    // Adding items to an empty combo box selects the first one; -1 takes that back, so no state is
    // preset.
    ComboBox3->setCurrentIndex(-1);

    // The check box is given by the address of its member because the loop below creates it; the
    // value widgets must exist already, since their pointers are copied.
    struct Row
    {
        QCheckBox **box;
        const char *name;
        const char *caption;
        QWidget *value;
    };
    const Row rows[] = {
        { &CheckBox1, "CheckBox1", "代码", Edit1 },
        { &CheckBox2, "CheckBox2", "名称", Edit2 },
        { &CheckBox3, "CheckBox3", "类别", ComboBox1 },
        { &CheckBox4, "CheckBox4", "型号", Edit3 },
        { &CheckBox5, "CheckBox5", "使用部门", ComboBox2 },
        { &CheckBox6, "CheckBox6", "使用情况", ComboBox3 },
        { &CheckBox7, "CheckBox7", "存放地点", ComboBox4 },
        { &CheckBox8, "CheckBox8", "保管人员", ComboBox5 },
    };
    int line = 0;
    for (const Row &row : rows) {
        auto *box = new QCheckBox(QString::fromUtf8(row.caption), panel);
        box->setObjectName(QString::fromLatin1(row.name));
        *row.box = box;
        row.value->setMinimumWidth(180);
        grid->addWidget(box, line, 0);
        grid->addWidget(row.value, line, 1);
        ++line;
    }

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("取消"));
    QHBoxLayout *buttons = centredButtonRow({ BitBtn1, BitBtn2 });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);
    setFixedSize(330, 340);

    // Tab (and Enter) order: the eight values, the eight boxes, then the buttons.
    const QList<QWidget *> order = { Edit1, Edit2, ComboBox1, Edit3, ComboBox2, ComboBox3,
        ComboBox4, ComboBox5, CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6,
        CheckBox7, CheckBox8, BitBtn1, BitBtn2 };
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    installEnterKeyRule(this);

    // A value that is not blank ticks its box; a blank one unticks it.
    const auto tickOnText = [this](QCheckBox *box) {
        // The inner lambda copies the check box pointer, so the boxes have to be created before
        // these connections are made. A text of three blanks counts as no value.
        return [box](const QString &text) { box->setChecked(!text.trimmed().isEmpty()); };
    };
    connect(Edit1, &QLineEdit::textChanged, this, tickOnText(CheckBox1));
    connect(Edit2, &QLineEdit::textChanged, this, tickOnText(CheckBox2));
    connect(ComboBox1, &QComboBox::currentTextChanged, this, tickOnText(CheckBox3));
    connect(Edit3, &QLineEdit::textChanged, this, tickOnText(CheckBox4));
    connect(ComboBox2, &QComboBox::currentTextChanged, this, tickOnText(CheckBox5));
    connect(ComboBox3, &QComboBox::currentTextChanged, this, tickOnText(CheckBox6));
    connect(ComboBox4, &QComboBox::currentTextChanged, this, tickOnText(CheckBox7));
    connect(ComboBox5, &QComboBox::currentTextChanged, this, tickOnText(CheckBox8));

    connect(ComboBox1, &SearchCriterionBox::dropDown, this, &TzccxForm::ComboBox1DropDown);
    connect(ComboBox2, &SearchCriterionBox::dropDown, this, &TzccxForm::ComboBox2DropDown);
    connect(ComboBox4, &SearchCriterionBox::dropDown, this, &TzccxForm::ComboBox4DropDown);
    connect(ComboBox5, &SearchCriterionBox::dropDown, this, &TzccxForm::ComboBox5DropDown);
    connect(BitBtn1, &QPushButton::clicked, this, &TzccxForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TzccxForm::BitBtn2Click);
}

void TzccxForm::prepare()
{
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    for (QComboBox *box : { ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5 }) {
        box->setCurrentIndex(-1);
        // Text typed freely can leave the index at -1, where setting -1 again changes nothing;
        // this call is what clears it.
        box->setEditText(QString());
    }
    // Clearing the values unticks a box only where a text changed; one ticked by hand beside a
    // blank value needs this.
    for (QCheckBox *box :
        { CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8 })
        box->setChecked(false);
    Edit1->setFocus();
}

void TzccxForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

QString TzccxForm::buildFilter() const
{
    struct Criterion
    {
        const QCheckBox *box;
        QString value;
        const char *column;
        Match match;
    };
    // 类别 is matched by a part of its text although it has a list; the four criteria after 型号 must
    // match whole. The custodian's column is 保管员, unlike the caption 保管人员 of its check box.
    const Criterion criteria[] = {
        { CheckBox1, Edit1->text(), "代码", Match::Contains },
        { CheckBox2, Edit2->text(), "名称", Match::Contains },
        { CheckBox3, ComboBox1->currentText(), "类别", Match::Contains },
        { CheckBox4, Edit3->text(), "型号", Match::Contains },
        { CheckBox5, ComboBox2->currentText(), "使用部门", Match::Equals },
        { CheckBox6, ComboBox3->currentText(), "使用情况", Match::Equals },
        { CheckBox7, ComboBox4->currentText(), "存放地点", Match::Equals },
        { CheckBox8, ComboBox5->currentText(), "保管员", Match::Equals },
    };
    QStringList conditions;
    for (const Criterion &c : criteria) {
        // The tick alone decides: an unticked row is left out even if it holds a text, and a row
        // ticked by hand adds its condition with a blank value too.
        if (c.box->isChecked())
            conditions.append(condition(QString::fromUtf8(c.column), c.match, c.value.trimmed()));
    }
    return conditions.join(QStringLiteral(" and "));
}

void TzccxForm::BitBtn1Click()
{
    const QString filter = buildFilter();
    if (m_target)
        m_target->applySearchFilter(filter);
    // Reached only when the target returned normally; an exception from it skips this, so the
    // criteria stay on screen.
    accept();
}

void TzccxForm::BitBtn2Click() { reject(); }

void TzccxForm::setItemsKeepingText(QComboBox *box, const QStringList &items)
{
    // The reload must neither lose what was typed nor tick or untick the box.
    const QString typed = box->currentText();
    // clear() and addItems() would otherwise send currentTextChanged with the empty text and then
    // with the first item, and the tick would follow them.
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    // Comes last, because going back to index -1 empties the edit line.
    box->setEditText(typed);
}

// The rows are collected and the dataset closed before the box is touched, so an exception while
// reading leaves the old items in place. The dataset's select must have the text to show as its
// first column.
void TzccxForm::reloadItems(QComboBox *box, Dataset *source)
{
    QStringList items;
    source->open();
    for (source->first(); !source->eof(); source->next())
        items.append(source->textAt(source->recNo(), 0));
    source->close();
    setItemsKeepingText(box, items);
}

void TzccxForm::ComboBox1DropDown() { reloadItems(ComboBox1, ADODS_lb); }

void TzccxForm::ComboBox2DropDown() { reloadItems(ComboBox2, ADODS_sybm); }

void TzccxForm::ComboBox4DropDown() { reloadItems(ComboBox4, ADODS_cfdd); }

// Has its own loop because rows are picked by department and the name comes from a named column.
// With 财务部 typed, only rows whose 使用部门 equals that text are listed; an unknown department gives an
// empty list. A custodian already typed stays, even if not among the new items.
void TzccxForm::ComboBox5DropDown()
{
    // The department is compared as a value, never written into a filter.
    const QString department = ComboBox2->currentText().trimmed();
    QStringList items;
    ADODS_bgry->open();
    for (ADODS_bgry->first(); !ADODS_bgry->eof(); ADODS_bgry->next()) {
        if (department.isEmpty() || ADODS_bgry->fieldText(QStringLiteral("使用部门")) == department)
            items.append(ADODS_bgry->fieldText(QStringLiteral("保管员")));
    }
    ADODS_bgry->close();
    setItemsKeepingText(ComboBox5, items);
}
