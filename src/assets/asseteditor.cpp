// The asset editor panel: fields, lookup lists, custodian narrowing, asset load and save checks.
#include "assets/asseteditor.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/rowguard.h"
#include "store/money.h"
#include "store/statement.h"
#include "widgets/buttons.h"
#include "widgets/datagrid.h"
#include "widgets/listwatcher.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds the parts the asset windows share and runs the editor that carries one asset between the
// database and its fields. makeWindowParts creates the pieces, the window adds its own controls,
// and finishWindow lays everything out. loadAsset reads a row whole, fills the fields and keeps
// the row with its key; texts reads the fields back for the checks and the stored values; savedAs
// updates the kept row after a write. m_programSelects is set while code selects in the lists, so
// that ComboBox2Change answers only a user's choice.
const QString messageTitle = QStringLiteral("提示信息");

// A list without a selection gives an empty text, so callers need to test for emptiness only.
QString choice(const QComboBox *list)
{
    return list->currentIndex() < 0 ? QString() : list->currentText().trimmed();
}

// "0.00" for a stored number, empty for a null cell. Rounded to cents by the program's one
// rule (an exact half to the even cent), so the editor shows what the grid shows; adding 0.0
// turns a negative zero into "0.00".
QString twoDecimals(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? formatCents(v.toDouble())
                                      : QString();
}

// A null cell gives an empty text, not "0". A floating-point cell is rounded to the nearest whole
// number, so 9.6 is shown as "10".
QString wholeNumber(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(qRound64(v.toDouble()));
    return QString::number(v.toLongLong());
}

// Null and empty text look the same in a field; the difference survives only in the row kept by
// loadAsset.
QString storedText(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

QDate storedDate(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    // Takes the date part of a text cell: "2008-05-01 00:00:00" is cut to "2008-05-01" and then
    // parsed. A text that does not fit the pattern gives an invalid date, the same as a null cell.
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

AssetComboBox::AssetComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
}

void AssetComboBox::showPopup()
{
    // Must come before the base call: a directly connected slot then refills the items before the
    // popup is built from them.
    emit dropDown();
    QComboBox::showPopup();
}

namespace assetregister {

// The column order is tied to columnWidths, which goes by position, and 编号 must stay in the list
// because currentKey looks it up by name. Change both functions together.
QString selectSql()
{
    return QStringLiteral(
        "select [编号],[代码],[名称],[类别],[型号],[使用部门],[使用情况],[存放地点],"
        "[保管员],[原值],[净值] from [固定资产]");
}

// Eleven widths for the eleven columns of selectSql. The leading 0 hides 编号 from the user while
// the dataset still holds it.
QList<int> columnWidths() { return { 0, 100, 150, 100, 100, 120, 100, 100, 80, 80, 80 }; }

void setUpGrid(DataGrid *grid) { grid->setColumnWidths(columnWidths()); }

std::optional<qint64> currentKey(const Dataset &rows)
{
    // Makes sure there is a current row before a value is asked for.
    if (!rows.isOpen() || rows.isEmpty() || rows.recNo() < 0)
        return std::nullopt;
    const QVariant key = rows.value(QStringLiteral("编号"));
    if (!key.isValid() || key.isNull())
        return std::nullopt;
    return key.toLongLong();
}

QWidget *gridPanel(DataGrid *grid, QWidget *parent)
{
    auto frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    // Without this a child frame would not paint the Window colour set in the palette below.
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 0));
    frame->setPalette(pal);
    auto layout = new QVBoxLayout(frame);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(grid);
    grid->setMinimumHeight(260);
    return frame;
}

void setUpWindowFrame(QWidget *window)
{
    // Setting window flags hides a widget that is already visible, so this belongs before the
    // window is shown.
    window->setWindowFlags(
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Ties the window to its layout's size hint, so the user cannot resize it. It has an effect
    // only when the layout exists, which is why finishWindow calls this function last.
    if (window->layout())
        window->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void centreOnScreen(QWidget *window)
{
    // The window takes its final size first, because the centred position depends on it.
    window->adjustSize();
    Dialogs::centreOnScreen(window);
}

QPushButton *WindowParts::addButton(const char *name, const QString &caption) const
{
    QPushButton *b = makeButton(side, name, caption);
    sideRow->addWidget(b);
    return b;
}

// The dataset, statement, grid and editor get the window as parent, so they live as long as it
// does and the returned struct owns nothing. The grid and editor are not in a layout yet;
// finishWindow must follow once the window has added its own controls.
WindowParts makeWindowParts(
    QWidget *window, Connection &db, AssetEditorMode mode, const QString &statementName)
{
    WindowParts parts;
    parts.registerRows = new Dataset(db, selectSql(), window);
    parts.registerRows->setObjectName(QStringLiteral("ADODS_gdzc"));
    parts.statement = new Statement(db, QString(), window);
    parts.statement->setObjectName(statementName);

    parts.grid = new DataGrid(window);
    parts.grid->setObjectName(QStringLiteral("DBGrid1"));
    parts.grid->setDataset(parts.registerRows);
    // Other clerks' changes of the register show up in the open list.
    new ListWatcher(parts.grid, parts.registerRows);

    parts.editor = new AssetEditor(db, mode, window);

    // Created as a child of the editor but not placed yet; finishWindow hands it to setSideWidget.
    parts.side = new QWidget(parts.editor);
    parts.sideRow = new QHBoxLayout(parts.side);
    parts.sideRow->setContentsMargins(0, 0, 0, 0);
    return parts;
}

void finishWindow(
    QWidget *window, const WindowParts &parts, std::initializer_list<QWidget *> tabChain)
{
    parts.editor->setSideWidget(parts.side);
    // Each control is linked to the one before it. In the disposal window the chain runs from
    // Edit11 to the line edit of DateEdit3, then ComboBox7, BitBtn1 and BitBtn2. An empty chain
    // changes nothing.
    QWidget *previous = parts.editor->lastField();
    for (QWidget *next : tabChain) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }

    auto layout = new QVBoxLayout(window);
    layout->addWidget(gridPanel(parts.grid, window));
    layout->addWidget(parts.editor);
    setUpWindowFrame(window);
}

void writeAndRefresh(
    Dataset *registerRows, DataGrid *grid, const std::function<qint64()> &write)
{
    // The widths are set again on both paths, since the register is refreshed even when the write
    // fails. The bare throw keeps the error's type, which the disposal window needs to recognise a
    // ConflictError.
    try {
        registerRows->writeAndRefresh(QStringLiteral("编号"), write);
    } catch (...) {
        setUpGrid(grid);
        throw;
    }
    setUpGrid(grid);
}

bool dropEscape(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    // An accepted key event does not travel on to the parent widget. Callers must also skip their
    // base handler when this returns true.
    event->accept();
    return true;
}

} // namespace assetregister

AssetEditor::AssetEditor(Connection &db, AssetEditorMode mode, QWidget *parent)
    : QWidget(parent)
    , m_db(db)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("assetEditor"));
    auto line = [this](const char *name) {
        auto box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    auto list = [this](const char *name) {
        auto box = new AssetComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        // Reserves room for about eight characters, so a list that is still empty does not shrink
        // to almost nothing.
        box->setMinimumContentsLength(8);
        return box;
    };
    auto date = [this](const char *name) {
        auto box = new DateEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };

    // Created in the tab order of the fields.
    Edit1 = line("Edit1");
    Edit2 = line("Edit2");
    ComboBox1 = list("ComboBox1");
    Edit3 = line("Edit3");
    Edit4 = line("Edit4");
    DateEdit1 = date("DateEdit1");
    Edit5 = line("Edit5");
    DateEdit2 = date("DateEdit2");
    Edit6 = line("Edit6");
    Edit7 = line("Edit7");
    Edit8 = line("Edit8");
    Edit9 = line("Edit9");
    Edit10 = line("Edit10");
    ComboBox2 = list("ComboBox2");
    ComboBox3 = list("ComboBox3");
    ComboBox4 = list("ComboBox4");
    ComboBox5 = list("ComboBox5");
    ComboBox6 = list("ComboBox6");
    Edit11 = line("Edit11");

    auto dataset = [this, &db](const char *name, const QString &sql) {
        auto d = new Dataset(db, sql, this);
        d->setObjectName(QString::fromLatin1(name));
        return d;
    };
    ADODS_lb = dataset("ADODS_lb", QStringLiteral("select [固定资产类别] from [固定资产类别]"));
    ADODS_sybm = dataset("ADODS_sybm", QStringLiteral("select [使用部门] from [使用部门]"));
    ADODS_cfdd = dataset("ADODS_cfdd", QStringLiteral("select [存放地点名称] from [存放地点]"));
    ADODS_zjfs = dataset("ADODS_zjfs", QStringLiteral("select [增加方式] from [增加方式]"));
    // This statement is only a starting point: fillAllCustodians and ComboBox6DropDown replace it
    // before they read.
    ADODS_bgry = dataset("ADODS_bgry", QStringLiteral("select * from [保管人员]"));
    ADOQ_findinfo
        = dataset("ADOQ_findinfo", QStringLiteral("select * from [固定资产] where [编号]=:bh"));

    // Usage states: the four of a new asset, and in the change and disposal windows also
    // the four disposal kinds. Filled once, never reloaded.
    QStringList states = assetrecord::addUsageStates();
    if (m_mode != AssetEditorMode::Add)
        states << QStringLiteral("出售") << QStringLiteral("盘亏") << QStringLiteral("报废")
               << QStringLiteral("清理残值");
    ComboBox3->addItems(states);
    ComboBox3->setCurrentIndex(-1);

    // The disposal window takes numbers without a sign. The other modes let a minus be typed, so a
    // lone "-" can be left in a box, which normaliseNumbers turns into "0".
    const bool disposal = m_mode == AssetEditorMode::Disposal;
    const TypingFilter decimal
        = disposal ? TypingFilter::UnsignedDecimal : TypingFilter::SignedDecimal;
    installTypingFilter(Edit6, decimal);
    installTypingFilter(
        Edit7, disposal ? TypingFilter::UnsignedInteger : TypingFilter::SignedInteger);
    installTypingFilter(Edit8, decimal);
    installTypingFilter(Edit9, decimal);
    installTypingFilter(Edit10, decimal);

    applyInputMethods();
    buildLayout();

    // A DateEdit takes part through its inner line edit, as it does in the focus table of
    // saveChecks.
    const QList<QWidget *> order = { Edit1, Edit2, ComboBox1, Edit3, Edit4, DateEdit1->lineEdit(),
        Edit5, DateEdit2->lineEdit(), Edit6, Edit7, Edit8, Edit9, Edit10, ComboBox2, ComboBox3,
        ComboBox4, ComboBox5, ComboBox6, Edit11 };
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // This signal also fires when code changes the selection, so the handler has to check
    // m_programSelects.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
    connect(ComboBox6, &AssetComboBox::dropDown, this, [this] { ComboBox6DropDown(); });
}

// Runs once, from the constructor. It must come after the fields are created and before
// setSideWidget, which needs m_sideArea.
void AssetEditor::buildLayout()
{
    auto outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);

    auto addField = [](QHBoxLayout *row, const QString &label, QWidget *field) {
        auto l = new QLabel(label);
        l->setBuddy(field);
        row->addWidget(l);
        // The stretch goes to the field, so extra width widens the boxes while the labels keep
        // their size.
        row->addWidget(field, 1);
    };
    auto newRow = [outer] {
        auto row = new QHBoxLayout;
        outer->addLayout(row);
        return row;
    };

    auto r1 = newRow();
    addField(r1, QStringLiteral("代码"), Edit1);
    addField(r1, QStringLiteral("名称"), Edit2);
    addField(r1, QStringLiteral("类别"), ComboBox1);
    addField(r1, QStringLiteral("型号"), Edit3);

    auto r2 = newRow();
    addField(r2, QStringLiteral("生产厂家"), Edit4);
    addField(r2, QStringLiteral("出厂日期"), DateEdit1);
    addField(r2, QStringLiteral("国标编号"), Edit5);

    auto r3 = newRow();
    addField(r3, QStringLiteral("入帐日期"), DateEdit2);
    addField(r3, QStringLiteral("净残值率"), Edit6);
    addField(r3, QStringLiteral("预计使用年限"), Edit7);
    addField(r3, QStringLiteral("原值"), Edit8);
    addField(r3, QStringLiteral("净值"), Edit9);

    auto r4 = newRow();
    addField(r4, QStringLiteral("数量"), Edit10);
    addField(r4, QStringLiteral("使用部门"), ComboBox2);
    addField(r4, QStringLiteral("使用情况"), ComboBox3);
    addField(r4, QStringLiteral("存放地点"), ComboBox4);

    // Lines 5 and 6 on the left, the window's own controls to their right.
    auto middle = new QHBoxLayout;
    outer->addLayout(middle);
    auto lines56 = new QVBoxLayout;
    // Stretch 1 here against 3 for the side area shares the width at roughly one quarter to three
    // quarters.
    middle->addLayout(lines56, 1);
    auto r5 = new QHBoxLayout;
    lines56->addLayout(r5);
    addField(r5, QStringLiteral("增加方式"), ComboBox5);
    auto r6 = new QHBoxLayout;
    lines56->addLayout(r6);
    addField(r6, QStringLiteral("保管人员"), ComboBox6);
    m_sideArea = new QHBoxLayout;
    middle->addLayout(m_sideArea, 3);

    auto r7 = newRow();
    addField(r7, QStringLiteral("备    注"), Edit11);
}

void AssetEditor::setSideWidget(QWidget *side) { m_sideArea->addWidget(side); }

QWidget *AssetEditor::lastField() const { return Edit11; }

void AssetEditor::applyInputMethods()
{
    for (QWidget *box : { static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2),
             static_cast<QWidget *>(Edit3), static_cast<QWidget *>(Edit4),
             static_cast<QWidget *>(Edit5), static_cast<QWidget *>(Edit11) })
        applyInputMethod(box);
}

// Reloads one list from one column and leaves the dataset closed. The texts are collected first
// and added after the read is over, so a read that fails halfway leaves an empty list, not a
// partial one.
void AssetEditor::fillList(QComboBox *list, Dataset *rows, const QString &column)
{
    // The earlier state is remembered and put back, not simply set to false, so a caller that has
    // already raised the flag keeps it raised.
    const bool wasSelecting = m_programSelects;
    m_programSelects = true;
    list->clear();
    rows->close();
    try {
        rows->open();
        QStringList items;
        for (rows->first(); !rows->eof(); rows->next())
            items << rows->fieldText(column);
        rows->close();
        list->addItems(items);
    } catch (...) {
        // The error path must restore the flag too; left set, it would make ComboBox2Change ignore
        // the user's later choices of department.
        rows->close();
        list->setCurrentIndex(-1);
        m_programSelects = wasSelecting;
        throw;
    }
    // Adding items to an empty list selects the first; the program leaves it unchosen.
    list->setCurrentIndex(-1);
    m_programSelects = wasSelecting;
}

void AssetEditor::fillAllCustodians()
{
    // The last drop-down may have left the department query here, so the statement is set again
    // and its sybm parameter dropped; the full query has no place for it.
    ADODS_bgry->setSql(QStringLiteral("select * from [保管人员]"));
    ADODS_bgry->clearParams();
    fillList(ComboBox6, ADODS_bgry, QStringLiteral("保管员"));
}

void AssetEditor::fillLookupLists()
{
    fillList(ComboBox1, ADODS_lb, QStringLiteral("固定资产类别"));
    fillList(ComboBox2, ADODS_sybm, QStringLiteral("使用部门"));
    fillList(ComboBox4, ADODS_cfdd, QStringLiteral("存放地点名称"));
    fillList(ComboBox5, ADODS_zjfs, QStringLiteral("增加方式"));
    // In Add mode the custodian list stays as it is until ComboBox6DropDown fills it. ComboBox3 is
    // left out in every mode, since the constructor gave it its fixed entries.
    if (m_mode != AssetEditorMode::Add)
        fillAllCustodians();
}

void AssetEditor::clear()
{
    const bool wasSelecting = m_programSelects;
    // Resetting ComboBox2 fires its change signal, which must not count as the user's doing.
    m_programSelects = true;
    for (QComboBox *list : { ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox6 })
        list->setCurrentIndex(-1);
    for (QLineEdit *box :
        { Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11 })
        box->clear();
    DateEdit1->setDate(QDate());
    DateEdit2->setDate(m_mode == AssetEditorMode::Add ? QDate::currentDate() : QDate());
    // Key and row go together. With no key, the disposal window's BitBtn1Click returns without
    // writing until another asset is loaded.
    m_loaded.reset();
    m_loadedRow.clear();
    m_programSelects = wasSelecting;
}

void AssetEditor::ComboBox2Change()
{
    // In Disposal mode a change of department leaves the custodian alone.
    if (m_programSelects || m_mode == AssetEditorMode::Disposal)
        return;
    // The chosen custodian may not belong to the new department. Only the selection goes here; the
    // entries are replaced when the list is next opened.
    ComboBox6->setCurrentIndex(-1);
}

void AssetEditor::ComboBox6DropDown()
{
    const QString department = choice(ComboBox2);
    // No selection and a blank entry are treated alike: every custodian is offered.
    if (department.isEmpty()) {
        fillAllCustodians();
        return;
    }
    // The department travels as a bound value, never as statement or filter text.
    ADODS_bgry->setSql(QStringLiteral("select * from [保管人员] where [使用部门]=:sybm"));
    ADODS_bgry->clearParams();
    ADODS_bgry->setParam(QStringLiteral("sybm"), department);
    fillList(ComboBox6, ADODS_bgry, QStringLiteral("保管员"));
}

// The text must agree in full, case included. When it is not in the list, findText gives -1, which
// clears the selection: a stored department that has since been removed from its table shows as
// nothing chosen.
void AssetEditor::selectText(QComboBox *list, const QString &text)
{
    list->setCurrentIndex(list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

bool AssetEditor::loadCurrent(const Dataset &registerRows)
{
    const auto key = assetregister::currentKey(registerRows);
    if (!key)
        return false;
    return loadAsset(*key);
}

bool AssetEditor::loadAsset(qint64 bh)
{
    // Closed before the new key is bound, so that the following open runs the query for this asset
    // and not the one before.
    ADOQ_findinfo->close();
    ADOQ_findinfo->setParam(QStringLiteral("bh"), bh);
    ADOQ_findinfo->open();
    if (ADOQ_findinfo->isEmpty()) {
        ADOQ_findinfo->close();
        return false;
    }
    // Read the whole row first, so that the editor only changes once the row is in hand.
    QHash<QString, QVariant> row;
    for (const QString &column : ADOQ_findinfo->columnNames())
        row.insert(column, ADOQ_findinfo->value(column));
    // The values are already copied into row, so the dataset need not stay open while the fields
    // are filled.
    ADOQ_findinfo->close();

    // The stored custodian must be offered whatever department the last drop-down used.
    fillAllCustodians();

    // Raised for the selections below: the department set here is the stored one and must not set
    // off ComboBox2Change.
    const bool wasSelecting = m_programSelects;
    m_programSelects = true;
    // A null cell, or a column the row does not have, ends up as an empty field.
    Edit1->setText(storedText(row.value(QStringLiteral("代码"))));
    Edit2->setText(storedText(row.value(QStringLiteral("名称"))));
    Edit3->setText(storedText(row.value(QStringLiteral("型号"))));
    Edit4->setText(storedText(row.value(QStringLiteral("生产厂家"))));
    Edit5->setText(storedText(row.value(QStringLiteral("国标编号"))));
    Edit6->setText(twoDecimals(row.value(QStringLiteral("净残值率"))));
    Edit7->setText(wholeNumber(row.value(QStringLiteral("预计使用年限"))));
    Edit8->setText(twoDecimals(row.value(QStringLiteral("原值"))));
    Edit9->setText(twoDecimals(row.value(QStringLiteral("净值"))));
    Edit10->setText(twoDecimals(row.value(QStringLiteral("数量"))));
    Edit11->setText(storedText(row.value(QStringLiteral("备注"))));
    selectText(ComboBox1, storedText(row.value(QStringLiteral("类别"))));
    selectText(ComboBox2, storedText(row.value(QStringLiteral("使用部门"))));
    selectText(ComboBox3, storedText(row.value(QStringLiteral("使用情况"))));
    selectText(ComboBox4, storedText(row.value(QStringLiteral("存放地点"))));
    selectText(ComboBox5, storedText(row.value(QStringLiteral("增加方式"))));
    selectText(ComboBox6, storedText(row.value(QStringLiteral("保管员"))));
    DateEdit1->setDate(storedDate(row.value(QStringLiteral("出厂日期"))));
    DateEdit2->setDate(storedDate(row.value(QStringLiteral("入帐日期"))));
    m_programSelects = wasSelecting;

    // Key and row are replaced last and together, so an error while reading the asset or the
    // custodians leaves the earlier pair in place.
    m_loaded = bh;
    // Holds the values as read, not as shown: a 原值 of 12.3456 stays so here while Edit8 shows
    // "12.35". Guarded saves compare with this row, so it must not be rebuilt from the boxes.
    m_loadedRow = row;
    return true;
}

// Entries are placed by assetrecord's field names, so the order of the lines does not matter. Line
// edits are passed on exactly as typed, while lists go through choice and give an empty text when
// nothing is selected.
assetrecord::Texts AssetEditor::texts() const
{
    using namespace assetrecord;
    Texts t;
    t[Code] = Edit1->text();
    t[Name] = Edit2->text();
    t[Category] = choice(ComboBox1);
    t[Model] = Edit3->text();
    t[Maker] = Edit4->text();
    t[MadeOn] = DateEdit1->text();
    t[StandardNumber] = Edit5->text();
    t[BookedOn] = DateEdit2->text();
    t[ResidualRate] = Edit6->text();
    t[UsefulYears] = Edit7->text();
    t[Cost] = Edit8->text();
    t[NetValue] = Edit9->text();
    t[Quantity] = Edit10->text();
    t[Department] = choice(ComboBox2);
    t[UsageState] = choice(ComboBox3);
    t[Location] = choice(ComboBox4);
    t[AcquisitionMethod] = choice(ComboBox5);
    t[Custodian] = choice(ComboBox6);
    t[Remark] = Edit11->text();
    return t;
}

bool AssetEditor::saveChecks()
{
    const auto problem = assetrecord::saveCheck(texts(), m_mode);
    if (!problem)
        return true;
    // Indexed by the field of the reported problem, so the entries must keep the order of
    // assetrecord's fields. A field added there needs its widget at the same position here, or the
    // focus goes to the wrong box.
    QWidget *const focus[assetrecord::FieldCount] = { Edit1, Edit2, ComboBox1, Edit3, Edit4,
        DateEdit1->lineEdit(), Edit5, DateEdit2->lineEdit(), Edit6, Edit7, Edit8, Edit9, Edit10,
        ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox6, Edit11 };
    Dialogs::error(window(), messageTitle, problem->message);
    focus[problem->field]->setFocus();
    return false;
}

void AssetEditor::normaliseNumbers()
{
    // Box by box, so that 净值 following a changed 原值 is normalised as it then stands.
    for (QLineEdit *box : { Edit6, Edit8, Edit9, Edit10 }) {
        const QString n = assetrecord::normalisedNumber(box->text());
        // setText moves the cursor to the end and clears the undo history, so a box that already
        // holds the right text is not touched.
        if (n != box->text())
            box->setText(n);
    }
}

QList<QPair<QString, QVariant>> AssetEditor::storedValues(bool roundToCents) const
{
    return assetrecord::storedValues(texts(), roundToCents);
}

QList<QPair<QString, QVariant>> AssetEditor::columnValues(bool roundToCents) const
{
    // Depends on storedValues returning its entries in field order: entry i gets the column name
    // of Field(i). Any other order would pair values with the wrong columns.
    auto values = storedValues(roundToCents);
    for (int i = 0; i < values.size(); ++i)
        values[i].first = assetrecord::columnName(assetrecord::Field(i));
    return values;
}

// Keeps m_loadedRow in step with the database, because the next guarded save compares with it.
// After a disposal, a kept 净值 of 500 becomes 0.0; without this, saving the same asset again would
// look like a conflict. Columns that were not passed in keep their values. Call it only after the
// write has succeeded.
void AssetEditor::savedAs(const QList<QPair<QString, QVariant>> &values)
{
    // Only what the save wrote: a value it left alone (the same, or empty for none) stays as read.
    for (const auto &[column, value] : values)
        if (!rowguard::same(m_loadedRow.value(column), value))
            m_loadedRow.insert(column, value);
}
