// The drop-down lists, criteria and list operations of the lending, return and repair windows.
#include "lending/lendingshared.h"

#include "store/dataset.h"
#include "store/filter.h"
#include "widgets/collation.h"
#include "widgets/datagrid.h"
#include "widgets/listwatcher.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Supplies the parts the record windows are assembled from: drop-down lists refilled as they open,
// a criteria object that turns ticked boxes into a filter text, and helpers that open, close and
// delete from a Dataset. RecordCriteria keeps its equality tests in m_equalities, and the order in
// which they are added fixes check box numbers, filter order, grid places and tab order alike.
// layout() and tabOrder() read that list as it stands, so every criterion has to be added before
// they are called. query() then turns the boxes' present state into the filter of a closed list
// and opens it.
DropDownList::DropDownList(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    // Without this, Enter in the edit field would add the typed text to the items.
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumWidth(120);
}

void DropDownList::showPopup()
{
    // An unset callback counts as consent, so such a list opens with the items it already has.
    if (onDropDown && !onDropDown())
        return;
    QComboBox::showPopup();
}

DropDownList *makeDropDownList(QWidget *parent, const char *name)
{
    auto *list = new DropDownList(parent);
    list->setObjectName(QString::fromLatin1(name));
    return list;
}

QLineEdit *makeLineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

void refillOnDropDown(DropDownList *list, std::function<void()> refill)
{
    // The answer is fixed at true, so a refill that finds no rows is not taken for a refusal. An
    // exception from refill() leaves showPopup() before the popup is shown.
    list->onDropDown = [refill = std::move(refill)] {
        refill();
        return true;
    };
}

namespace recordlists {

const QString &messageTitle()
{
    static const QString title = QStringLiteral("提示信息");
    return title;
}

Dataset *makeDataset(Connection &db, QObject *owner, const char *name, const char *sql)
{
    // The SQL text may hold Chinese table and column names, hence UTF-8; the object name is read
    // as Latin-1 and has to stay within that set.
    auto *d = new Dataset(db, QString::fromUtf8(sql), owner);
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

QString trimmedText(const QComboBox *list) { return list->currentText().trimmed(); }

QString trimmedText(const QLineEdit *box) { return box->text().trimmed(); }

void refill(QComboBox *list, Dataset *rows, bool names)
{
    // The texts are collected first and the box is touched only after the dataset is closed, so an
    // error thrown while reading leaves the old items and the typed text in place.
    QStringList items;
    rows->open();
    for (int r = 0; r < rows->recordCount(); ++r) {
        const QString text = rows->textAt(r, 0);
        // Duplicates are kept in both modes, and without names an empty text becomes an empty
        // item.
        if (!names || !text.isEmpty())
            items << text;
    }
    rows->close();
    if (names)
        sortForReading(items);
    const QString typed = list->currentText();
    // Unblocked, clear() and setEditText() would emit editTextChanged, and a criterion with typed
    // text that the user had unticked by hand would come back ticked.
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(items);
    // Filling an empty box selects its first item. Dropping that selection also empties the edit
    // field, so the typed text is put back last.
    list->setCurrentIndex(-1);
    list->setEditText(typed);
}

QVariant dateValue(const DateEdit *box)
{
    const QDate d = box->date();
    return d.isNull() ? QVariant() : QVariant(d);
}

void addLabelled(QGridLayout *grid, int row, int column, const char *caption, QWidget *control)
{
    // The label takes its parent from the grid, which must therefore already be installed on a
    // widget. Column 3 puts the caption in grid column 6 and the control in 7.
    grid->addWidget(new QLabel(QString::fromUtf8(caption), grid->parentWidget()), row, column * 2);
    grid->addWidget(control, row, column * 2 + 1);
}

DataGrid *makeListGrid(QWidget *parent, Dataset *list, const QList<int> &widths)
{
    auto *grid = new DataGrid(parent);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setDataset(list);
    // Other clerks' lendings, returns and repairs show up in the open list.
    new ListWatcher(grid, list);
    grid->setColumnWidths(widths);
    grid->setMinimumSize(960, 260);
    return grid;
}

void chainTabOrder(const QList<QWidget *> &widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *w : widgets) {
        // A date box is linked through its inner line edit. As previous keeps the replaced
        // pointer, both the link into the box and the link out of it use that line edit.
        if (auto *date = qobject_cast<DateEdit *>(w))
            w = date->lineEdit();
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void closeList(Dataset *list)
{
    // Closed first: switching the filter off on an open list would read it all again.
    list->close();
    list->setFiltered(false);
}

void reopenList(Dataset *list, DataGrid *grid, const QList<int> &widths)
{
    list->reopen();
    grid->setColumnWidths(widths);
}

bool requireFilled(QWidget *window, std::initializer_list<Required> required)
{
    // Checking stops at the first empty value, so the order of the entries decides which message
    // appears. Values are not trimmed here: one made of blanks passes unless the caller trimmed
    // it.
    for (const Required &r : required) {
        if (r.value.isEmpty()) {
            Dialogs::error(window, messageTitle(), QString::fromUtf8(r.message));
            r.control->setFocus();
            return false;
        }
    }
    return true;
}

void deleteCurrentRecord(QWidget *window, Dataset *list)
{
    // A closed list is possible while the window is in use, for example after a repair save that
    // stopped on an unreadable number; the button then does nothing and asks nothing.
    if (!list->isOpen() || list->isEmpty())
        return;
    if (!Dialogs::confirm(window, QStringLiteral("删除"), QStringLiteral("您确定删除本记录吗？")))
        return;
    list->deleteCurrent();
}

RecordCriteria::RecordCriteria(QWidget *window, const QString &dateColumn,
    const QString &dateCaption, const char *fromName, const char *toName)
    : m_window(window)
    , m_dateColumn(dateColumn)
{
    // newCheck() numbers the boxes as they are created, so the date box has to come first to be
    // CheckBox1.
    m_dateCheck = newCheck(dateCaption);
    m_from = new DateEdit(window);
    m_from->setObjectName(QString::fromLatin1(fromName));
    m_to = new DateEdit(window);
    m_to->setObjectName(QString::fromLatin1(toName));
}

QCheckBox *RecordCriteria::newCheck(const QString &caption)
{
    auto *check = new QCheckBox(caption, m_window);
    check->setObjectName(QStringLiteral("CheckBox%1").arg(++m_checks));
    return check;
}

DropDownList *RecordCriteria::addList(
    const QString &caption, const char *name, const QString &column)
{
    QCheckBox *check = newCheck(caption);
    DropDownList *list = makeDropDownList(m_window, name);
    // Exactly one of the two control pointers is set; the methods that walk m_equalities tell the
    // kinds apart by whether list is null.
    m_equalities.append({ check, list, nullptr, column });
    // The lambda holds the check box itself and not its Equality entry, because entries may move
    // as m_equalities grows. With the box as context object, the connection ends when the box is
    // destroyed.
    QObject::connect(list, &QComboBox::editTextChanged, check,
        [check](const QString &text) { check->setChecked(!text.trimmed().isEmpty()); });
    return list;
}

QLineEdit *RecordCriteria::addText(const QString &caption, const char *name, const QString &column)
{
    QCheckBox *check = newCheck(caption);
    QLineEdit *edit = makeLineEdit(m_window, name);
    applyInputMethod(edit);
    m_equalities.append({ check, nullptr, edit, column });
    QObject::connect(edit, &QLineEdit::textChanged, check,
        [check](const QString &text) { check->setChecked(!text.trimmed().isEmpty()); });
    return edit;
}

void RecordCriteria::reset()
{
    // Values first: emptying them unticks their boxes.
    for (const Equality &e : std::as_const(m_equalities)) {
        if (e.list)
            e.list->setEditText(QString());
        else
            e.edit->clear();
        // Still needed after the emptying: a box ticked by hand over an empty value sees no text
        // change and would stay ticked.
        e.check->setChecked(false);
    }
    m_dateCheck->setChecked(true);
    const QDate today = QDate::currentDate();
    // The 01 in the pattern is literal text, so on the 17th of May the range runs from 05-01 to
    // 05-17.
    m_from->setText(today.toString(QStringLiteral("yyyy-MM-01")));
    m_to->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
}

QString RecordCriteria::filter() const
{
    QStringList conditions;
    if (m_dateCheck->isChecked()) {
        // An empty box (a null date) gives an empty literal, which the filter refuses for a
        // date column.
        auto literal = [](const DateEdit *box) {
            return quoteLiteral(box->date().toString(QStringLiteral("yyyy-MM-dd")));
        };
        // Both bounds are inclusive, so a range with the same day in both boxes selects that day.
        conditions << QStringLiteral("[%1] >= %2").arg(m_dateColumn, literal(m_from))
                   << QStringLiteral("[%1] <= %2").arg(m_dateColumn, literal(m_to));
    }
    for (const Equality &e : m_equalities) {
        if (!e.check->isChecked())
            continue;
        const QString value = e.list ? trimmedText(e.list) : trimmedText(e.edit);
        // The two-argument arg() fills both places in one pass, so a typed value containing %1 is
        // not substituted again. A box ticked by hand over an empty value still adds its test,
        // against an empty literal.
        conditions << QStringLiteral("[%1] = %2").arg(e.column, quoteLiteral(value));
    }
    return conditions.join(QStringLiteral(" and "));
}

void RecordCriteria::query(Dataset *list, DataGrid *grid, const QList<int> &widths) const
{
    list->close();
    list->setFiltered(false);
    // The old filter is dropped before filter() gets a chance to throw, so a bad date leaves
    // neither an open list nor the previous criteria behind.
    list->setFilter(QString());
    const QString text = filter();
    if (!text.isEmpty()) {
        list->setFilter(text);
        list->setFiltered(true);
    }
    // Reached with nothing ticked as well; the list then opens unfiltered.
    list->open();
    grid->setColumnWidths(widths);
}

// The returned layout has no parent yet; the caller has to add it to a layout or widget.
QHBoxLayout *RecordCriteria::layout(int columns, const QList<QPushButton *> &buttons) const
{
    auto *grid = new QGridLayout;
    auto *dates = new QHBoxLayout;
    dates->addWidget(m_dateCheck);
    dates->addWidget(m_from);
    dates->addWidget(new QLabel(QStringLiteral("至"), m_window));
    dates->addWidget(m_to);
    dates->addStretch(1);
    grid->addLayout(dates, 0, 0, 1, columns * 2);
    for (int i = 0; i < m_equalities.size(); ++i) {
        const Equality &e = m_equalities.at(i);
        // Row 0 belongs to the dates. With three columns, i = 4 gives row 2 and grid column 2,
        // with the value control beside it in column 3.
        const int row = 1 + i / columns;
        const int column = (i % columns) * 2;
        grid->addWidget(e.check, row, column);
        grid->addWidget(e.list ? static_cast<QWidget *>(e.list) : e.edit, row, column + 1);
    }
    auto *column = new QVBoxLayout;
    for (QPushButton *b : buttons)
        column->addWidget(b);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addLayout(grid, 1);
    row->addLayout(column);
    return row;
}

QList<QWidget *> RecordCriteria::tabOrder() const
{
    QList<QWidget *> order { m_from, m_to };
    for (const Equality &e : m_equalities)
        order << (e.list ? static_cast<QWidget *>(e.list) : e.edit);
    order << m_dateCheck;
    for (const Equality &e : m_equalities)
        order << e.check;
    return order;
}

QCheckBox *RecordCriteria::check(int index) const
{
    // The index is the check box number less one: check(2) is CheckBox3, held at position 1 of
    // m_equalities.
    return index == 0 ? m_dateCheck : m_equalities.at(index - 1).check;
}

// On criteria that hold only the date range so far, the calls below create CheckBox2 (借用部门) to
// CheckBox8 (国标编号); reordering them would renumber the boxes and reorder the filter. The array
// reference makes a list of names of another length fail to compile.
LendingCriteria addLendingCriteria(RecordCriteria &criteria, const char *const (&names)[7])
{
    LendingCriteria c;
    c.department
        = criteria.addList(QStringLiteral("借用部门"), names[0], QStringLiteral("借用部门"));
    c.borrower = criteria.addList(QStringLiteral("借用人"), names[1], QStringLiteral("借用人"));
    c.category = criteria.addList(QStringLiteral("类别"), names[2], QStringLiteral("类别"));
    c.name = criteria.addText(QStringLiteral("名称"), names[3], QStringLiteral("名称"));
    c.code = criteria.addText(QStringLiteral("代码"), names[4], QStringLiteral("代码"));
    c.model = criteria.addText(QStringLiteral("型号"), names[5], QStringLiteral("型号"));
    c.number = criteria.addText(QStringLiteral("国标编号"), names[6], QStringLiteral("国标编号"));
    return c;
}

} // namespace recordlists
