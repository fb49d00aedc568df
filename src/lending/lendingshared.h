// What the lending, return and repair windows share: drop-down lists refilled before they
// open, the ticked criteria of their query areas, and the operations on their record lists.
#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>

class Connection;
class DataGrid;
class Dataset;
class DateEdit;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QLineEdit;
class QWidget;

// An editable drop-down list that asks its window before it opens, so the window can refill
// the items first. Typed text that is not among the items is kept.
class DropDownList : public QComboBox
{
    Q_OBJECT
public:
    explicit DropDownList(QWidget *parent = nullptr);
    // Runs before the list opens; false keeps it closed (the window reported why).
    std::function<bool()> onDropDown;
    void showPopup() override;
};

DropDownList *makeDropDownList(QWidget *parent, const char *name);
// A text box with its object name.
QLineEdit *makeLineEdit(QWidget *parent, const char *name);
// Runs `refill` every time the list drops down (a list with no requirement).
void refillOnDropDown(DropDownList *list, std::function<void()> refill);

namespace recordlists {

const QString &messageTitle(); // "提示信息"

// A dataset over the fixed SQL text `sql` (UTF-8), owned by `owner`, with its object name.
Dataset *makeDataset(Connection &db, QObject *owner, const char *name, const char *sql);

QString trimmedText(const QComboBox *list);
QString trimmedText(const QLineEdit *box);

// Replaces the items of a list with the first column of every row of `rows`, in row order
// (opened and closed again here); the typed text stays. A list of `names` (the borrowers)
// leaves empty texts out and is sorted by pinyin for reading.
void refill(QComboBox *list, Dataset *rows, bool names = false);

// A date box's value for a statement: its date, or NULL when the box is empty. Throws
// ConversionError for a text that is no date.
QVariant dateValue(const DateEdit *box);

// A caption and its control at one place of an entry area's grid (two grid columns each).
void addLabelled(QGridLayout *grid, int row, int column, const char *caption, QWidget *control);

// DBGrid1 over the record list, with its column widths.
DataGrid *makeListGrid(QWidget *parent, Dataset *list, const QList<int> &widths);

// Lets the tab (and so the Enter) order run through the widgets as listed.
void chainTabOrder(const QList<QWidget *> &widgets);

// Switches the list's filter off and closes it (what closing a window does).
void closeList(Dataset *list);
// Opens the list again, keeping its filter, and sets the grid's widths.
void reopenList(Dataset *list, DataGrid *grid, const QList<int> &widths);

// A value an entry needs before it is stored, the control that holds it and the message
// when it is empty.
struct Required
{
    QString value;
    QWidget *control;
    const char *message; // UTF-8
};
// The first empty value is reported as an error titled "提示信息", the focus goes to its
// control and false is returned; true when none is empty.
bool requireFilled(QWidget *window, std::initializer_list<Required> required);

// "删除": when the list is open and has rows, asks "您确定删除本记录吗？" and on OK deletes
// the list's current row from its table.
void deleteCurrentRecord(QWidget *window, Dataset *list);

// The query area's criteria: a date range, then equality tests, each with its check box, in
// the order they enter the filter. Check boxes are named CheckBox1, CheckBox2, … in that order.
class RecordCriteria
{
public:
    RecordCriteria(QWidget *window, const QString &dateColumn, const QString &dateCaption,
        const char *fromName, const char *toName);

    // An equality criterion whose value is an editable drop-down list / a text box. A change
    // of the value's text ticks the check box when the trimmed text is not empty and unticks
    // it when it is.
    DropDownList *addList(const QString &caption, const char *name, const QString &column);
    QLineEdit *addText(const QString &caption, const char *name, const QString &column);

    // The date criterion ticked and the others not, every value empty, the range from the
    // first of this month to today.
    void reset();
    // The ticked criteria as a filter text, values as quoted literals; empty when nothing is
    // ticked. Throws ConversionError for a ticked date range with a text that is no date.
    QString filter() const;

    // Closes the list, sets its filter from the criteria and opens it with the widths. The
    // list stays closed when the criteria cannot become a filter (the error is passed on).
    void query(Dataset *list, DataGrid *grid, const QList<int> &widths) const;

    // The date range on the first line, the other criteria below in `columns` columns, and the
    // buttons in a column to the right.
    QHBoxLayout *layout(int columns, const QList<QPushButton *> &buttons) const;
    // Value controls in filter order (the date boxes' texts first), then the check boxes.
    QList<QWidget *> tabOrder() const;

    QCheckBox *check(int index) const; // 0 is the date range
    DateEdit *fromDate() const { return m_from; }
    DateEdit *toDate() const { return m_to; }

private:
    struct Equality
    {
        QCheckBox *check;
        QComboBox *list;
        QLineEdit *edit;
        QString column;
    };
    QCheckBox *newCheck(const QString &caption);

    QWidget *m_window;
    QString m_dateColumn;
    QCheckBox *m_dateCheck;
    DateEdit *m_from;
    DateEdit *m_to;
    QList<Equality> m_equalities;
    int m_checks = 0;
};

// The seven equality criteria the lending and return windows share, after the date range.
struct LendingCriteria
{
    DropDownList *department; // 借用部门
    DropDownList *borrower; // 借用人
    DropDownList *category; // 类别
    QLineEdit *name; // 名称
    QLineEdit *code; // 代码
    QLineEdit *model; // 型号
    QLineEdit *number; // 国标编号
};
// Adds them to `criteria` with the given object names, in filter order.
LendingCriteria addLendingCriteria(RecordCriteria &criteria, const char *const (&names)[7]);

} // namespace recordlists
