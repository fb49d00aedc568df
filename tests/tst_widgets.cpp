// Tests of the shared list-window controls: the data grid, the date box, the typing
// filters, the Enter key rule and the focus colouring.
#include "fixture.h"

#include "store/dataset.h"
#include "store/errors.h"
#include "widgets/collation.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/filedialog.h"
#include "widgets/dateedit.h"
#include "widgets/inputrules.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include <memory>

// Each test drives real controls with synthetic keys, clicks or dataset calls and then compares
// what follows: cursor position, table content, focus, palette or painted pixels. Most grid tests
// go through GridWindow, which fills a table by way of a TestFolder, opens a Dataset on its
// connection and attaches that to a DataGrid, so the folder has to be declared first and outlive
// the window. Tests that depend on real focus show and activate their window and wait for it
// before going on. A slot ending in _data supplies rows that the slot of the same name reads with
// QFETCH. The declaration here lets TypingFilter values travel through such a table inside a
// QVariant.
Q_DECLARE_METATYPE(TypingFilter)

namespace {

// Grabbed pixels are compared with green, orange and aqua for exact equality, so a painted shade
// that differs by one unit fails the tests.
const QColor green(100, 255, 100);
const QColor red(255, 50, 50);
const QColor orange(255, 150, 50);
const QColor aqua(0, 255, 255);

// A window with a text box above a grid over the departments table.
struct GridWindow
{
    // Replaces the table's rows with the given names in order, so grid row n shows departments[n];
    // the tests count on that when they expect "c" at row 2.
    explicit GridWindow(TestFolder &folder, const QStringList &departments)
    {
        folder.exec(QStringLiteral("delete from [使用部门]"));
        for (const QString &d : departments)
            folder.exec(QStringLiteral("insert into [使用部门] ([使用部门]) values ('%1')").arg(d));
        dataset = std::make_unique<Dataset>(
            folder.connection(), QStringLiteral("select * from [使用部门]"));
        dataset->open();
        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        grid = new DataGrid(&window);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        layout->addWidget(other);
        layout->addWidget(grid);
        grid->setDataset(dataset.get());
        // Width 0 hides the key column 编号, leaving column 1 as the visible one. The 150 is the
        // width that later tests expect to find again.
        grid->setColumnWidths({ 0, 150 });
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Key presses and focus changes need an active window, so the constructor does not finish
        // its work until that is reached.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // A destructor body runs before the members are destroyed, so the grid lets go of the dataset
    // while both still exist.
    ~GridWindow() { grid->setDataset(nullptr); }

    // The rectangle of a cell in the coordinates of the grid's own picture.
    QRect cellRect(int row, int column) const
    {
        // visualRect answers in viewport coordinates, but a grab of the grid also includes its
        // header and frame; the shift by the viewport's position lines the two up.
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        return r.translated(grid->viewport()->mapTo(grid, QPoint(0, 0)));
    }
    QString text(int row, int column) const
    {
        return grid->model()->index(row, column).data().toString();
    }
    // Unlike cellRect this stays in viewport coordinates, because the tests send their mouse
    // clicks to the viewport.
    QPoint cellCentre(int row, int column) const
    {
        return grid->visualRect(grid->model()->index(row, column)).center();
    }

    // Declared before window: members are destroyed in reverse order, so the window and its child
    // grid go first and the dataset last.
    std::unique_ptr<Dataset> dataset;
    QWidget window;
    QLineEdit *other = nullptr;
    DataGrid *grid = nullptr;
};

// The whole cell is green except the red text, whose ink starts where text drawn from
// 2 px right of the left edge and 2 px below the top puts it.
bool isGreenCell(
    const QImage &img, const QRect &r, const QString &text, const QFont &font, QString *why)
{
    // INT_MAX means that no red pixel has been seen yet; the first one always lowers it through
    // qMin.
    int inkLeft = INT_MAX, inkTop = INT_MAX;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // Blending (255,50,50) into (100,255,100) keeps red at 100 or more and blue at 100 or
            // less. A half-covered pixel, about (177,152,75), counts as ink; a quarter-covered
            // one, about (139,204,88), is neither ink nor foreign and is passed over. White, with
            // blue 255, is foreign.
            const QColor c = img.pixelColor(x, y);
            if (c == green)
                continue;
            // Antialiased text blends red into green; a pixel mostly covered is red-dominant.
            if (c.red() > c.green()) {
                // Left and top are tracked separately and may come from different pixels, as the
                // leftmost stroke of a letter need not be its highest.
                inkLeft = qMin(inkLeft, x - r.left());
                inkTop = qMin(inkTop, y - r.top());
            } else if (c.blue() > 110 || c.red() < 100) {
                *why = QStringLiteral("foreign colour %1 in the selected cell").arg(c.name());
                return false;
            }
        }
    }
    // Without this check an all-green cell would reach the position test with INT_MAX and give a
    // misleading message.
    if (inkLeft == INT_MAX) {
        *why = QStringLiteral("no red text in the selected cell");
        return false;
    }
    const QFontMetrics fm(font);
    // The tight rectangle is measured from the text's origin on the baseline, so its top is
    // negative. With an ascent of 12 and an ink top of -9 the first ink row is 2 + 12 - 9 = 5.
    const QRect ink = fm.tightBoundingRect(text);
    const int expectedLeft = 2 + ink.left();
    const int expectedTop = 2 + fm.ascent() + ink.top();
    // There is no tolerance: text shifted by a single pixel fails.
    if (inkLeft != expectedLeft || inkTop != expectedTop) {
        *why = QStringLiteral("text ink starts at (%1,%2), expected (%3,%4)")
                   .arg(inkLeft)
                   .arg(inkTop)
                   .arg(expectedLeft)
                   .arg(expectedTop);
        return false;
    }
    return true;
}

// Checks sample points, not whole lines. On failure it puts the offending point, relative to the
// cell's corner, into why; on success why is left as it was.
bool hasOrangeEdges(const QImage &img, const QRect &r, QString *why)
{
    // QRect's right and bottom are the last pixels inside the cell, so these points lie on the
    // cell's own edge. bottomRight belongs to both lines.
    const QList<QPoint> edge { r.bottomLeft(), QPoint(r.center().x(), r.bottom()), r.bottomRight(),
        r.topRight(), QPoint(r.right(), r.center().y()) };
    for (const QPoint &p : edge) {
        if (img.pixelColor(p) != orange) {
            *why = QStringLiteral("edge pixel (%1,%2) is %3, not orange")
                       .arg(p.x() - r.left())
                       .arg(p.y() - r.top())
                       .arg(img.pixelColor(p).name());
            return false;
        }
    }
    // Only the bottom and right edges carry the line.
    const QList<QPoint> inside { QPoint(r.left(), r.center().y()), QPoint(r.center().x(), r.top()),
        QPoint(r.right() - 3, r.center().y()) };
    // The point at right - 3 also limits the line's thickness: orange reaching a fourth pixel
    // inwards fails. The plain cell's own colour is not fixed here, only that it is neither orange
    // nor green.
    for (const QPoint &p : inside) {
        const QColor c = img.pixelColor(p);
        if (c == orange || c == green) {
            *why = QStringLiteral("pixel (%1,%2) is %3 but should be the plain cell")
                       .arg(p.x() - r.left())
                       .arg(p.y() - r.top())
                       .arg(c.name());
            return false;
        }
    }
    return true;
}

// Types each character as a key press carrying it (QTest::keyClicks cannot type
// characters outside Latin-1).
void typeText(QWidget *w, const QString &text)
{
    // A '\b' in the text becomes a real Backspace press, which lets a data row describe a
    // correction in the middle of typing. Characters from 0x80 up are sent with the character
    // itself as the event's text.
    for (const QChar c : text) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (c.unicode() < 0x80)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(
                QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

} // namespace

// The class has no data members, so the slots share no state through it and each can run alone.
// QTest pairs a data slot with its test by name, so both must be renamed together.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void gridDrawingRule_data();
    void gridDrawingRule();
    void gridShowsNumbersAsStored_data();
    void gridShowsNumbersAsStored();
    void gridCurrentRowFollowsDataset();
    void gridCurrentRowMovesDataset();
    void gridWidthsReappliedAfterReopen();
    void gridClickEmitsCellClickedKeysDoNot();
    void gridReadOnlyUnlessEditable();
    void gridEditWritesThroughBatch();
    void dateEditReadsText_data();
    void dateEditReadsText();
    void dateEditSetDateAndCalendar();
    void sortForReading_data();
    void sortForReading();
    void typingFilters_data();
    void typingFilters();
    void typingFilterPassesKeysWithoutText();
    void enterKeyMovesFocusLikeTab();
    void enterKeyRuleStaysInItsWindow();
    void focusColouring();
    void fileDialogSpeaksChinese();
};

void TestWidgets::gridDrawingRule_data()
{
    // Both rows run the same pixel checks, which shows that the colouring of the current row does
    // not depend on the grid having the focus.
    QTest::addColumn<bool>("gridFocused");
    QTest::newRow("grid has focus") << true;
    QTest::newRow("focus elsewhere") << false;
}

void TestWidgets::gridDrawingRule()
{
    QFETCH(bool, gridFocused);
    TestFolder folder;
    // Latin names keep the text in one font, so its metrics tell where the ink starts.
    GridWindow w(folder, { "Office", "Finance", "Works" });
    if (gridFocused)
        w.grid->setFocus();
    else
        w.other->setFocus();
    // Focus can arrive late, hence the waiting form. Comparing with gridFocused also proves the
    // opposite case, that the grid really lacks the focus.
    QTRY_COMPARE(w.grid->hasFocus(), gridFocused);

    // Record numbers count from 0, so this is the middle of three rows and has a plain neighbour
    // above and below to check.
    w.dataset->setRecNo(1);
    // cellRect is used directly as pixel positions in this picture, which holds at a device pixel
    // ratio of 1.
    QImage img = w.grid->grab().toImage();
    QString why;
    QVERIFY2(
        isGreenCell(img, w.cellRect(1, 1), w.text(1, 1), w.grid->font(), &why), qPrintable(why));
    QVERIFY2(hasOrangeEdges(img, w.cellRect(0, 1), &why), qPrintable(why));
    QVERIFY2(hasOrangeEdges(img, w.cellRect(2, 1), &why), qPrintable(why));

    // The colouring moves with the current row.
    w.dataset->setRecNo(2);
    img = w.grid->grab().toImage();
    QVERIFY2(
        isGreenCell(img, w.cellRect(2, 1), w.text(2, 1), w.grid->font(), &why), qPrintable(why));
    // Row 1 was green in the first picture, so this shows that a row left by the cursor is drawn
    // plain again.
    QVERIFY2(hasOrangeEdges(img, w.cellRect(1, 1), &why), qPrintable(why));
}

void TestWidgets::gridShowsNumbersAsStored_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a half") << QVariant(2.5) << "2.5";
    QTest::newRow("whole") << QVariant(1.0) << "1";
    // A format fixed at two decimals would lose this value altogether.
    QTest::newRow("below a cent") << QVariant(0.004) << "0.004";
    QTest::newRow("thousandths") << QVariant(123456789.125) << "123456789.125";
    QTest::newRow("negative") << QVariant(-12.5) << "-12.5";
    QTest::newRow("zero") << QVariant(0.0) << "0";
    // The value lies above 2^53, where a double holds only even whole numbers; this one is even
    // and therefore stored exactly.
    QTest::newRow("seventeen digits, no exponent")
        << QVariant(12193263111263526.0) << "12193263111263526";
    // The sum is really 0.30000000000000004. Rounding to 15 significant digits would give 0.3, but
    // would turn the ending 526 of the row above into 500, so the two rows together rule out both
    // that and a plain 17-digit format.
    QTest::newRow("binary noise") << QVariant(0.1 + 0.2) << "0.3";
    // A null must stay an empty cell, distinct from the stored zero, which shows "0".
    QTest::newRow("null") << QVariant() << "";
}

// A number cell shows the field's plain text, as the reports print it.
void TestWidgets::gridShowsNumbersAsStored()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    TestFolder folder;
    folder.addAsset({ { QStringLiteral("数量"), stored } });
    // The column list fixes the positions: 数量 is column 1, the one read from the model below.
    Dataset assets(folder.connection(), QStringLiteral("select [编号],[数量] from [固定资产]"));
    assets.open();
    DataGrid grid;
    grid.setDataset(&assets);
    // The text comes from the model's display role, so the grid need not be shown.
    QCOMPARE(grid.model()->index(0, 1).data().toString(), shown);
    grid.setDataset(nullptr);
}

void TestWidgets::gridCurrentRowFollowsDataset()
{
    TestFolder folder;
    GridWindow w(folder, { "a", "b", "c", "d" });
    // Attaching an open dataset already gives the grid a current row, before any cursor move.
    QCOMPARE(w.grid->currentIndex().row(), 0);
    QVERIFY(!w.grid->isColumnHidden(w.grid->currentIndex().column()));

    w.dataset->setRecNo(2);
    QCOMPARE(w.grid->currentIndex().row(), 2);
    // selectedRows counts only rows selected across all their columns, so a size of 1 means that
    // the whole new row is selected and the former one no longer is.
    const auto selected = w.grid->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 2);
    // Never the hidden key column.
    QVERIFY(!w.grid->isColumnHidden(w.grid->currentIndex().column()));

    // A filter replaces the rows; the grid follows the cursor onto the new first row.
    w.dataset->setFilter(QStringLiteral("[使用部门] >= 'c'"));
    // The text is set first and takes effect when filtering is switched on. The later setFilter
    // call needs no second switch, because filtering is still on by then.
    w.dataset->setFiltered(true);
    QCOMPARE(w.grid->model()->rowCount(), 2);
    QCOMPARE(w.grid->currentIndex().row(), w.dataset->recNo());
    QCOMPARE(w.dataset->fieldText(QStringLiteral("使用部门")), QStringLiteral("c"));

    // A dataset without rows leaves no current row in the grid.
    w.dataset->setFilter(QStringLiteral("[使用部门] = 'zzz'"));
    QCOMPARE(w.grid->model()->rowCount(), 0);
    QVERIFY(!w.grid->currentIndex().isValid());
}

void TestWidgets::gridCurrentRowMovesDataset()
{
    TestFolder folder;
    GridWindow w(folder, { "a", "b", "c", "d" });
    w.grid->setFocus();
    QTRY_VERIFY(w.grid->hasFocus());

    // Covers the direction opposite to the previous test: the grid's own moves must carry the
    // dataset along. From row 0 two Downs reach row 2, "c", and one Up goes back to row 1.
    QTest::keyClick(w.grid, Qt::Key_Down);
    QTest::keyClick(w.grid, Qt::Key_Down);
    QCOMPARE(w.dataset->recNo(), 2);
    QCOMPARE(w.dataset->fieldText(QStringLiteral("使用部门")), QStringLiteral("c"));
    QTest::keyClick(w.grid, Qt::Key_Up);
    QCOMPARE(w.dataset->recNo(), 1);

    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, w.cellCentre(3, 1));
    QCOMPARE(w.dataset->recNo(), 3);
    QCOMPARE(w.dataset->fieldText(QStringLiteral("使用部门")), QStringLiteral("d"));
}

void TestWidgets::gridWidthsReappliedAfterReopen()
{
    TestFolder folder;
    GridWindow w(folder, { "a", "b" });
    // Run after every way the rows can be renewed here: first opening, close and open, reopen and
    // filter. Besides the width it checks that the key column stays hidden and the caption
    // centred.
    auto check = [&] {
        QCOMPARE(w.grid->model()->columnCount(), 2);
        QCOMPARE(w.grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("编号"));
        QVERIFY(w.grid->isColumnHidden(0));
        QVERIFY(!w.grid->isColumnHidden(1));
        QCOMPARE(w.grid->columnWidth(1), 150);
        QCOMPARE(w.grid->model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignCenter));
    };
    check();

    // The operator drags the column wider; a reopening restores the set width.
    w.grid->setColumnWidth(1, 300);
    // Closing empties the grid. The widths were given only once, in GridWindow, so the grid has to
    // keep them and apply them again when the dataset opens.
    w.dataset->close();
    QCOMPARE(w.grid->model()->rowCount(), 0);
    w.dataset->open();
    QCOMPARE(w.grid->model()->rowCount(), 2);
    check();

    w.dataset->reopen();
    // The column is back at 150 by now, so this and the next check show that a reopen and a filter
    // leave it alone.
    check();
    w.dataset->setFilter(QStringLiteral("[使用部门] = 'b'"));
    w.dataset->setFiltered(true);
    check();

    // The key of the current row stays readable although its column is hidden.
    QVERIFY(w.dataset->value(QStringLiteral("编号")).isValid());
}

void TestWidgets::gridClickEmitsCellClickedKeysDoNot()
{
    TestFolder folder;
    GridWindow w(folder, { "a", "b", "c", "d" });
    QList<QPair<int, QString>> clicks; // row, and the dataset's current value at that time
    // Reads the dataset at the moment the signal arrives. Getting "c" for row 2 proves that the
    // cursor moves before cellClicked is emitted, so a handler may read the clicked record from
    // the dataset.
    connect(w.grid, &DataGrid::cellClicked, w.grid, [&](int row, int) {
        clicks.append({ row, w.dataset->fieldText(QStringLiteral("使用部门")) });
    });
    QSignalSpy spy(w.grid, &DataGrid::cellClicked);

    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, w.cellCentre(2, 1));
    QCOMPARE(spy.size(), 1);
    // The signal's arguments are the row and then the column, counted in the model, so the hidden
    // column 0 still counts and the visible one is 1.
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(spy.at(0).at(1).toInt(), 1);
    QCOMPARE(clicks.first().second, QStringLiteral("c"));

    // Keyboard moves change the row but are no clicks.
    QTest::keyClick(w.grid, Qt::Key_Down);
    QTest::keyClick(w.grid, Qt::Key_Up);
    QTest::keyClick(w.grid, Qt::Key_Home);
    QCOMPARE(spy.size(), 1);

    // Below the last row there is no data cell.
    const QRect last = w.grid->visualRect(w.grid->model()->index(3, 1));
    QTest::mouseClick(
        w.grid->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 20));
    QCOMPARE(spy.size(), 1);
}

void TestWidgets::gridReadOnlyUnlessEditable()
{
    TestFolder folder;
    GridWindow w(folder, { "a", "b" });
    // In batch mode an edit is held back as a pending change, so one that slipped through would be
    // seen by the check at the end.
    w.dataset->setBatchMode(true);
    w.grid->setFocus();
    QTRY_VERIFY(w.grid->hasFocus());

    // Typing, a double click and F2 are tried in turn, as each can start an editor in an item
    // view.
    QTest::keyClicks(w.grid, QStringLiteral("x"));
    QTest::mouseDClick(w.grid->viewport(), Qt::LeftButton, {}, w.cellCentre(0, 1));
    QTest::keyClick(w.grid, Qt::Key_F2);
    QVERIFY2(w.grid->viewport()->findChildren<QLineEdit *>().isEmpty(), "a cell editor opened");
    // With no editor open, posting must be harmless and must not mark the dataset as changed.
    w.grid->postEdit();
    QVERIFY(!w.dataset->hasPendingChanges());
    QCOMPARE(w.dataset->fieldText(QStringLiteral("使用部门")), QStringLiteral("a"));
}

void TestWidgets::gridEditWritesThroughBatch()
{
    TestFolder folder;
    GridWindow w(folder, { "a", "b" });
    w.dataset->setBatchMode(true);
    w.grid->setEditable(true);
    w.grid->setFocus();
    QTRY_VERIFY(w.grid->hasFocus());

    // Type over the second row's value; the edit is still open when the window saves.
    QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, w.cellCentre(1, 1));
    QTest::keyClick(w.grid, Qt::Key_F2);
    // A view may delete its editor once it closes. The QPointer turns null then, so the check
    // after postEdit can accept an editor that is gone or one that is merely hidden.
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor && w.grid->viewport()->isAncestorOf(editor));
    // The typed text must replace "b", not be added to it.
    editor->selectAll();
    typeText(editor, QStringLiteral("总务科"));
    // Commits the editor without Enter or a change of focus, as a window must do before it saves;
    // otherwise the open text would be missing from the batch.
    w.grid->postEdit();
    QVERIFY(!editor || !editor->isVisible());
    QVERIFY(w.dataset->hasPendingChanges());
    // Nothing reaches the table before the batch is written.
    QCOMPARE(folder.rows(QStringLiteral("select [使用部门] from [使用部门] order by [编号]")),
        QStringList({ "a", "b" }));

    // A new row typed into the grid.
    w.dataset->append();
    // The appended record becomes current in the grid at once, so edit() below opens on the new
    // row, number 2 after rows 0 and 1.
    QCOMPARE(w.grid->currentIndex().row(), 2);
    QCOMPARE(w.grid->columnWidth(1), 150);
    w.grid->edit(w.grid->currentIndex());
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    typeText(editor, QStringLiteral("新部门"));
    w.grid->postEdit();

    // One call writes both the changed row and the appended one. The new row comes last when
    // ordered by key.
    w.dataset->updateBatch();
    QCOMPARE(folder.rows(QStringLiteral("select [使用部门] from [使用部门] order by [编号]")),
        QStringList({ "a", "总务科", "新部门" }));
}

void TestWidgets::dateEditReadsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<bool>("throws");
    // Empty and blank text are valid input meaning no date; they give a null QDate and must not
    // throw, unlike unreadable text.
    QTest::newRow("empty") << "" << QDate() << false;
    QTest::newRow("blanks") << "   " << QDate() << false;
    QTest::newRow("date") << "2024-02-29" << QDate(2024, 2, 29) << false;
    QTest::newRow("date with blanks") << " 2023-12-01 " << QDate(2023, 12, 1) << false;
    // This and the next two rows are well formed but name no real day, so checking the pattern
    // alone is not enough.
    QTest::newRow("no such day") << "2024-02-30" << QDate() << true;
    QTest::newRow("not a leap year") << "2023-02-29" << QDate() << true;
    QTest::newRow("month 13") << "2024-13-01" << QDate() << true;
    QTest::newRow("other order") << "01-02-2024" << QDate() << true;
    QTest::newRow("letters") << "abc" << QDate() << true;
}

void TestWidgets::dateEditReadsText()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    QFETCH(bool, throws);
    DateEdit box;
    // Counts one signal per keystroke: "2024-02-29" must give 10 and the empty text none.
    QSignalSpy changed(&box, &DateEdit::dateTextChanged);
    // Typed into the inner text box as an operator would.
    QTest::keyClicks(box.lineEdit(), text);
    QCOMPARE(box.text(), text);
    QCOMPARE(changed.size(), text.size());
    // Bad text must not pass as a null date, since a caller could not tell it from an empty box.
    // The message has to quote the text typed.
    if (throws) {
        try {
            box.date();
            QFAIL("no ConversionError");
        } catch (const ConversionError &e) {
            QVERIFY2(e.text().contains(text), qPrintable(e.text()));
        }
    } else {
        QCOMPARE(box.date(), expected);
        QCOMPARE(box.date().isNull(), expected.isNull());
    }
}

void TestWidgets::dateEditSetDateAndCalendar()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new DateEdit(&window);
    layout->addWidget(box);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Month and day are padded to two digits, so 5 January gives "2024-01-05". A null date empties
    // the box.
    box->setDate(QDate(2024, 1, 5));
    QCOMPARE(box->text(), QStringLiteral("2024-01-05"));
    box->setDate(QDate());
    QCOMPARE(box->text(), QString());

    // The drop-down opens on the box's date and writes the date picked.
    box->setText(QStringLiteral("2023-07-14"));
    auto *button = box->findChild<QToolButton *>(QStringLiteral("calendarButton"));
    QVERIFY(button);
    // The button must stay out of the focus chain; enterKeyMovesFocusLikeTab relies on Enter going
    // past it.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    auto *calendar = box->findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    QTRY_VERIFY(calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), QDate(2023, 7, 14));
    // Emitting the signal stands in for picking a day, so the test needs no pixel position inside
    // the calendar.
    emit calendar->clicked(QDate(2023, 7, 20));
    QCOMPARE(box->text(), QStringLiteral("2023-07-20"));
    QCOMPARE(box->date(), QDate(2023, 7, 20));
    // Picking a day must also close the drop-down.
    QVERIFY(!calendar->isVisible());

    // An unreadable text does not stop the drop-down; it opens on today.
    box->setText(QStringLiteral("2023-99-99"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), QDate::currentDate());
    // The calendar is still open here, as no day was picked this time.
    calendar->hide();
}

void TestWidgets::sortForReading_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // The initials run b, d, f, j, zh. Sorting by code point would put 专 (U+4E13) first instead of
    // last.
    QTest::newRow("categories by pinyin")
        << QStringList { "专用设备", "交通运输设备", "办公家具", "电子设备", "房屋及建筑物" }
        << QStringList { "办公家具", "电子设备", "房屋及建筑物", "交通运输设备", "专用设备" };
    // zhang comes before zhao, so the comparison has to look past the initial.
    QTest::newRow("people by pinyin") << QStringList { "赵六", "王五", "张三", "李四" }
                                      << QStringList { "李四", "王五", "张三", "赵六" };
    // Plain text order would give 10, 1, 9, because the character '0' sorts before 号.
    QTest::newRow("numbers by value") << QStringList { "10号楼", "9号楼", "1号楼" }
                                      << QStringList { "1号楼", "9号楼", "10号楼" };
    // An empty name sorts first, and duplicates are kept.
    QTest::newRow("same and empty") << QStringList { "乙", "", "甲", "乙" }
                                    << QStringList { "", "甲", "乙", "乙" };
}

void TestWidgets::sortForReading()
{
    QFETCH(QStringList, names);
    // The call below needs its leading "::"; inside this class the bare name would find the test
    // slot and not the free function, which sorts the list in place.
    QFETCH(QStringList, sorted);
    ::sortForReading(names);
    QCOMPARE(names, sorted);
}

void TestWidgets::typingFilters_data()
{
    QTest::addColumn<TypingFilter>("filter");
    QTest::addColumn<bool>("combo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    const auto sd = TypingFilter::SignedDecimal;
    const auto si = TypingFilter::SignedInteger;
    const auto ud = TypingFilter::UnsignedDecimal;
    const auto ui = TypingFilter::UnsignedInteger;
    QTest::newRow("signed decimal") << sd << false << "-12.5"
                                    << "-12.5";
    QTest::newRow("signed decimal drops letters, comma, blank") << sd << false << "1a2, 3x"
                                                                << "123";
    // The filter judges each character alone, so a misplaced minus and a second point get through.
    // Text from a filtered box may therefore still not be a number.
    QTest::newRow("signed decimal no position check") << sd << false << "1-2.3.4"
                                                      << "1-2.3.4";
    // Dropping the point changes the value from -12.5 to -125: the filter removes single
    // characters and does not reject the entry.
    QTest::newRow("signed integer drops point") << si << false << "-12.5"
                                                << "-125";
    QTest::newRow("unsigned decimal drops minus") << ud << false << "-12.5"
                                                  << "12.5";
    QTest::newRow("unsigned integer digits only") << ui << false << "-1.2e+3"
                                                  << "123";
    // Unicode classes full-width digits as digits too, so a filter built on QChar::isDigit would
    // wrongly let them in.
    QTest::newRow("full-width digits are no digits") << ui << false << "１2３"
                                                     << "2";
    QTest::newRow("Chinese text") << sd << false << "一百元"
                                  << "";
    // Backspace removes the 2 and the 3 follows the 1, giving "13". The key can carry a control
    // character as its text, which must not be dropped as a non-digit.
    QTest::newRow("backspace passes") << ui << false << "12\b3"
                                      << "13";
    QTest::newRow("editable combo box") << sd << true << "-7a.5"
                                        << "-7.5";
}

void TestWidgets::typingFilters()
{
    QFETCH(TypingFilter, filter);
    QFETCH(bool, combo);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QWidget *box = nullptr;
    QLineEdit *text = nullptr;
    if (combo) {
        auto *c = new QComboBox(&window);
        // An editable combo box owns an inner QLineEdit, which exists from here on and is where
        // the result is read.
        c->setEditable(true);
        box = c;
        text = c->lineEdit();
    } else {
        text = new QLineEdit(&window);
        box = text;
    }
    layout->addWidget(box);
    installTypingFilter(box, filter);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();

    // For the combo box the keys go to the box itself and not to its inner editor, so the filter
    // has to act on that path too.
    typeText(box, typed);
    QCOMPARE(text->text(), result);
}

void TestWidgets::typingFilterPassesKeysWithoutText()
{
    QLineEdit box;
    installTypingFilter(&box, TypingFilter::UnsignedInteger);
    installTypingFilter(&box, TypingFilter::SignedDecimal); // a second install replaces
    QTest::keyClicks(&box, QStringLiteral("12"));
    // Left puts the cursor between 1 and 2, so 3 makes "132". Home and a minus then give "-132";
    // the minus would be dropped if the first, unsigned filter were still active beside the
    // second.
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClicks(&box, QStringLiteral("3"));
    QTest::keyClick(&box, Qt::Key_Home);
    QTest::keyClicks(&box, QStringLiteral("-"));
    QCOMPARE(box.text(), QStringLiteral("-132"));
    // The cursor stands just after the minus, so Delete takes the 1. End and Backspace then take
    // the 2.
    QTest::keyClick(&box, Qt::Key_Delete);
    QCOMPARE(box.text(), QStringLiteral("-32"));
    QTest::keyClick(&box, Qt::Key_End);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.text(), QStringLiteral("-3"));
    // Shortcuts type nothing and still work.
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box.selectedText(), QStringLiteral("-3"));
}

void TestWidgets::enterKeyMovesFocusLikeTab()
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *edit1 = new QLineEdit(&dialog);
    auto *date = new DateEdit(&dialog);
    auto *skipped = new QLineEdit(&dialog);
    auto *edit2 = new QLineEdit(&dialog);
    auto *button = new QPushButton(QStringLiteral("保存"), &dialog);
    for (QWidget *w : { static_cast<QWidget *>(edit1), static_cast<QWidget *>(date),
             static_cast<QWidget *>(skipped), static_cast<QWidget *>(edit2),
             static_cast<QWidget *>(button) })
        layout->addWidget(w);
    skipped->setEnabled(false);
    // In a QDialog, Enter in a text box normally clicks the default button. The rule has to
    // swallow the key, or the first Enter would already trigger this button.
    button->setDefault(true);
    installEnterKeyRule(&dialog);
    // A control added after the rule was installed follows the same rule.
    auto *late = new QLineEdit(&dialog);
    layout->addWidget(late);

    // returnPressed must never fire in these boxes: the rule takes the key before the line edit
    // acts on it.
    QSignalSpy returns1(edit1, &QLineEdit::returnPressed);
    QSignalSpy returns2(edit2, &QLineEdit::returnPressed);
    QSignalSpy returnsDate(date->lineEdit(), &QLineEdit::returnPressed);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit1->setFocus();
    QTRY_VERIFY(edit1->hasFocus());

    // Sends the key to whichever widget has the focus at that moment, so each call starts where
    // the last one ended.
    auto pressEnter
        = [](Qt::Key key = Qt::Key_Return) { QTest::keyClick(QApplication::focusWidget(), key); };
    pressEnter();
    QVERIFY(date->lineEdit()->hasFocus());
    pressEnter(Qt::Key_Enter); // the keypad Enter too
    QVERIFY2(edit2->hasFocus(), "the disabled box and the calendar button are skipped");
    pressEnter();
    QVERIFY(button->hasFocus());
    // Enter moved the focus onto the button without pressing it; only the next Enter clicks.
    QCOMPARE(clicked.size(), 0);
    // Enter on the focused button presses it (once, the focus staying there).
    pressEnter();
    QCOMPARE(clicked.size(), 1);
    QVERIFY(button->hasFocus());
    // Tab is needed to leave the button, because Enter on it clicks and does not move on.
    QTest::keyClick(button, Qt::Key_Tab);
    QVERIFY(late->hasFocus());
    pressEnter();
    QVERIFY2(edit1->hasFocus(), "past the last control the focus wraps, as with Tab");

    // Totals for the whole walk: no text box reported Enter, the button was clicked once and the
    // dialog was never accepted.
    QCOMPARE(returns1.size(), 0);
    QCOMPARE(returns2.size(), 0);
    QCOMPARE(returnsDate.size(), 0);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(accepted.size(), 0);
    QVERIFY(dialog.isVisible());

    // No other key is special: text goes in, Tab still moves.
    QTest::keyClicks(edit1, QStringLiteral("ab"));
    QCOMPARE(edit1->text(), QStringLiteral("ab"));
    QTest::keyClick(edit1, Qt::Key_Tab);
    QVERIFY(date->lineEdit()->hasFocus());
}

void TestWidgets::enterKeyRuleStaysInItsWindow()
{
    QWidget ruled;
    auto *ruledLayout = new QVBoxLayout(&ruled);
    auto *a = new QLineEdit(&ruled);
    ruledLayout->addWidget(a);
    ruledLayout->addWidget(new QLineEdit(&ruled));
    installEnterKeyRule(&ruled);
    installEnterKeyRule(&ruled); // installing twice must not move two steps
    ruled.show();

    QWidget plain;
    auto *plainLayout = new QVBoxLayout(&plain);
    auto *p1 = new QLineEdit(&plain);
    auto *p2 = new QLineEdit(&plain);
    plainLayout->addWidget(p1);
    plainLayout->addWidget(p2);
    // The rule is active in the other window all this time. Here Enter must still reach the line
    // edit and leave the focus in place, which fails if the rule acts on the whole application.
    QSignalSpy plainReturns(p1, &QLineEdit::returnPressed);
    plain.show();
    plain.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&plain));
    p1->setFocus();
    QTRY_VERIFY(p1->hasFocus());
    QTest::keyClick(p1, Qt::Key_Return);
    QCOMPARE(plainReturns.size(), 1);
    QVERIFY(p1->hasFocus());

    ruled.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ruled));
    a->setFocus();
    QTRY_VERIFY(a->hasFocus());
    QSignalSpy ruledReturns(a, &QLineEdit::returnPressed);
    QTest::keyClick(a, Qt::Key_Return);
    QCOMPARE(ruledReturns.size(), 0);
    // The window holds two boxes, so two steps for one Enter would land back on this one and fail
    // here.
    QVERIFY(!a->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY2(a->hasFocus(), "one step per Enter");
}

void TestWidgets::focusColouring()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit1 = new QLineEdit(QStringLiteral("甲"), &window);
    auto *edit2 = new QLineEdit(QStringLiteral("乙"), &window);
    auto *button = new QPushButton(QStringLiteral("确定"), &window);
    layout->addWidget(edit1);
    layout->addWidget(edit2);
    layout->addWidget(button);
    installFocusColouring(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Taken from the application's palette, so the expected resting colour follows the style in
    // use.
    const QColor normal = QApplication::palette(edit1).color(QPalette::Base);
    // If the resting colour were aqua itself, the checks below could not tell a focused box from
    // an idle one.
    QVERIFY(normal != aqua);
    auto looks = [](QLineEdit *e, const QColor &base, const QColor &textColour) {
        return e->palette().color(QPalette::Base) == base
            && e->palette().color(QPalette::Text) == textColour;
    };

    edit1->setFocus();
    QTRY_VERIFY(edit1->hasFocus());
    QVERIFY(looks(edit1, aqua, Qt::blue));
    QVERIFY(looks(edit2, normal, Qt::black));
    // What the operator sees: the box's background is painted aqua.
    const QImage shot = edit1->grab().toImage();
    // Six pixels in from the right edge at half height is clear of both the frame and the single
    // character at the left.
    QCOMPARE(shot.pixelColor(shot.width() - 6, shot.height() / 2), aqua);

    edit2->setFocus();
    QTRY_VERIFY(edit2->hasFocus());
    QVERIFY(looks(edit1, normal, Qt::black));
    QVERIFY(looks(edit2, aqua, Qt::blue));

    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    // The box must lose its colours even when the focus goes to a control that is no text box.
    QVERIFY(looks(edit2, normal, Qt::black));
}

// The file dialog over a folder with a 303-byte file: sizes and dates in Chinese and in full,
// the columns wide enough for them, the filter entries shown as written.
void TestWidgets::fileDialogSpeaksChinese()
{
    QTemporaryDir dir;
    {
        // The enclosing block closes the file, so all 303 bytes are on disk before the dialog
        // reads its size.
        QFile file(dir.filePath(QStringLiteral("图片.gif")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(303, 'x'));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("子文件夹")));
    QFileDialog dialog(nullptr, QStringLiteral("选择背景图片"), dir.path());
    Dialogs::prepareFileDialog(dialog, Dialogs::FileDialogKind::Open);
    dialog.setNameFilters({ QStringLiteral("*.bmp;*.dib;*.ico;*.jpg;*.gif (*.bmp *.dib *.ico *.jpg *.gif)"),
        QStringLiteral("*.gif (*.gif)") });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The names treeView and fileTypeCombo belong to Qt's own widget dialog, so the test depends
    // on that one being used and not a native one.
    auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(list);
    QAbstractItemModel *model = list->model();
    // The file model reads the folder in the background, so its two rows may appear late.
    QTRY_COMPARE(model->rowCount(list->rootIndex()), 2);
    QModelIndex folder = model->index(0, 0, list->rootIndex());
    QModelIndex file = model->index(1, 0, list->rootIndex());
    // Makes no assumption about sorting: the rows are swapped if the file comes first.
    if (folder.data().toString() != QStringLiteral("子文件夹"))
        std::swap(folder, file);
    QCOMPARE(folder.data().toString(), QStringLiteral("子文件夹"));
    // The model's columns are 0 name, 1 size, 2 type and 3 date modified. A folder shows no size.
    QCOMPARE(folder.siblingAtColumn(2).data().toString(), QStringLiteral("文件夹"));
    QCOMPARE(folder.siblingAtColumn(1).data().toString(), QString());
    QCOMPARE(file.data().toString(), QStringLiteral("图片.gif"));
    const QString size = file.siblingAtColumn(1).data().toString();
    const QString date = file.siblingAtColumn(3).data().toString();
    QCOMPARE(size, QStringLiteral("303 字节"));
    QCOMPARE(date, QFileInfo(dir.filePath(QStringLiteral("图片.gif")))
                       .lastModified()
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // Every caption of the dialog and of its columns is Chinese (no Latin words).
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    // Two or more Latin letters in a row count as a word, so a shortcut mark such as "(&O)" on a
    // button passes.
    for (int column = 0; column < 4; ++column) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(!latinWord.match(title).hasMatch(), qPrintable(title));
    }
    for (const auto *button : dialog.findChildren<QAbstractButton *>()) {
        // Hidden buttons and those with only an icon show no caption, so they are left out.
        if (button->isVisible() && !button->text().isEmpty())
            QVERIFY2(!latinWord.match(button->text()).hasMatch(), qPrintable(button->text()));
    }
    // Nothing is cut: each column is wider than the texts it shows.
    const QFontMetrics metrics(list->font());
    // Measured against a size text longer than the "303 字节" of this folder, so larger files fit as
    // well.
    QVERIFY(list->columnWidth(1) > metrics.horizontalAdvance(QStringLiteral("1023.9 MB")));
    QVERIFY(list->columnWidth(3) > metrics.horizontalAdvance(date));
    // The name column also draws an icon beside the text, so the width of the text alone would be
    // too little.
    QVERIFY(list->columnWidth(0) > metrics.horizontalAdvance(QStringLiteral("图片.gif")) + 24);

    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    // The list shows only the part before the brackets, so "*.gif (*.gif)" appears as "*.gif".
    QCOMPARE(types->itemText(0), QStringLiteral("*.bmp;*.dib;*.ico;*.jpg;*.gif"));
    QCOMPARE(types->itemText(1), QStringLiteral("*.gif"));
    dialog.reject();
}

// The .moc file is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
GDZC_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
