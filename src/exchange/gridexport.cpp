// Copying a grid's rows as spreadsheet text and exporting them to an Excel workbook.
#include "exchange/gridexport.h"

#include "store/errors.h"
#include "store/settings.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProgressDialog>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

namespace {

// Takes what a data grid currently shows and turns it into tab-separated clipboard text or an
// Excel workbook. Both ways use the same list of visible columns in screen order; the text is read
// from the grid's model and covers the selected rows, while the workbook is built on the dataset
// behind the grid. The export asks for a file, remembers its folder in the settings for the next
// proposal, then writes, with a progress dialog for long lists. Export errors travel as exceptions
// up to the grid action, which shows them in a message box.
const char *const title = "提示信息";

// Lists longer than this show a progress dialog with a cancel button while they are written.
constexpr int progressAbove = 5000;

// The grid's shown columns in on-screen order.
QList<int> shownColumns(const DataGrid &grid)
{
    QList<int> columns;
    const QHeaderView *header = grid.horizontalHeader();
    // Walks the visual positions and maps each to its logical column: if column 3 was dragged to
    // the front, position 0 yields 3 first.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!grid.isColumnHidden(logical))
            columns.append(logical);
    }
    return columns;
}

// One cell of tab-separated text: quoted the way spreadsheets paste it when it holds a tab,
// a line break or starts with a quote.
QString tsvField(const QString &text)
{
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')) && !text.startsWith(QLatin1Char('"')))
        return text;
    // Quotes inside are doubled before the outer pair is added, so "a becomes """a". A quote
    // further in, as in 5" pipe, does not call for quoting by itself.
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString proposedFolder()
{
    // A remembered folder may have been deleted or be on a drive that is gone, so it is used only
    // while it is still a directory; next come the documents folder and the home folder.
    const QString remembered = settings::value(QString::fromLatin1(exchange::exportFolderKey));
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace

namespace exchange {

DatasetRows gridRows(const DataGrid &grid)
{
    const Dataset *dataset = grid.dataset();
    if (!dataset)
        throw DataError(QStringLiteral("列表中没有数据。"));
    DatasetRows rows(*dataset);
    const QAbstractItemModel *model = grid.model();
    // The same number c addresses the dataset column and the model's header, so the grid's model
    // has to keep the dataset's column order.
    for (int c : shownColumns(grid))
        rows.addColumn(c, model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
            grid.columnWidth(c));
    return rows;
}

QString gridRowsText(const DataGrid &grid)
{
    const QAbstractItemModel *model = grid.model();
    if (model->rowCount() == 0)
        return {};
    std::vector<int> rows;
    for (const QItemSelectionRange &range : grid.selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    // Selection ranges can share rows and come in any order: 4-5 and 2-4 give 4, 5, 2, 3, 4, which
    // ends as 2, 3, 4, 5. std::unique drops only equal neighbours, hence the sort first.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) {
        if (!grid.currentIndex().isValid())
            return {};
        rows.push_back(grid.currentIndex().row());
    }

    const QList<int> columns = shownColumns(grid);
    QStringList fields;
    for (int c : columns)
        fields << tsvField(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    QString text = fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int r : rows) {
        fields.clear();
        for (int c : columns)
            fields << tsvField(model->index(r, c).data(Qt::DisplayRole).toString());
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void copyGridRows(const DataGrid &grid)
{
    const QString text = gridRowsText(grid);
    // With nothing to copy the clipboard keeps its content.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void addGridActions(DataGrid &grid)
{
    auto copy = new QAction(QStringLiteral("复制"), &grid);
    copy->setObjectName(QStringLiteral("copyAction"));
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the grid itself has focus, so several grids in one window do
    // not compete for Ctrl+C.
    copy->setShortcutContext(Qt::WidgetShortcut);
    DataGrid *g = &grid;
    QObject::connect(copy, &QAction::triggered, g, [g] { copyGridRows(*g); });
    auto toExcel = new QAction(QStringLiteral("导出到Excel…"), &grid);
    toExcel->setObjectName(QStringLiteral("exportAction"));
    QObject::connect(toExcel, &QAction::triggered, g, [g] { exportGridToExcel(*g); });
    grid.addActions({ copy, toExcel });
}

QString gridCaption(const DataGrid &grid)
{
    const QString caption = grid.window()->windowTitle().trimmed();
    return caption.isEmpty() ? QStringLiteral("列表") : caption;
}

QString fileNameFor(const QString &caption)
{
    QString name = caption;
    // Characters are replaced one for one, so the length stays: A/B:1 becomes A_B_1. Control
    // characters are replaced too.
    for (QChar &c : name) {
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return name;
}

QString askExportFile(QWidget *parent, const QString &caption, const QString &title,
    const QString &suffix, const QString &filter)
{
    const QString proposed
        = QDir(proposedFolder())
              .filePath(fileNameFor(caption) + QLatin1Char('-')
                  + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + suffix);
    QString file = Dialogs::saveFileName(parent, title, proposed, filter);
    if (file.isEmpty())
        return {};
    if (!file.endsWith(suffix, Qt::CaseInsensitive))
        file += suffix;
    const QString folder = QFileInfo(file).absolutePath();
    if (folder != settings::value(QString::fromLatin1(exportFolderKey))) {
        // Remembering the folder is a convenience: a settings file that cannot be written
        // does not stop the export.
        try {
            settings::setValue(QString::fromLatin1(exportFolderKey), folder);
        } catch (const DataError &) { }
    }
    return file;
}

void exportRowsToExcel(QWidget *window, const SheetRows &rows, const QString &caption)
{
    const QString dialogTitle = QStringLiteral("导出到Excel");
    const QString file = askExportFile(window, caption, dialogTitle, QStringLiteral(".xlsx"),
        QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (file.isEmpty())
        return;
    WriteOptions options;
    std::unique_ptr<QProgressDialog> progress;
    // At 5000 rows or fewer no callback is set, and the user gets no way to cancel.
    if (rows.rowCount() > progressAbove) {
        progress = std::make_unique<QProgressDialog>(
            QStringLiteral("正在导出到Excel…"), QStringLiteral("取消"), 0, rows.rowCount(), window);
        progress->setWindowTitle(dialogTitle);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        // setValue on a window-modal dialog also handles pending events, which is how a click on
        // cancel gets in; returning false asks the writer to stop. The lambda refers to the local
        // pointer, so the dialog is released only after writeWorkbook returns.
        options.progress = [&progress](int done) {
            progress->setValue(done);
            return !progress->wasCanceled();
        };
    }
    const WriteResult result = writeWorkbook(rows, caption, file, options);
    progress.reset();
    if (result.cancelled)
        return;
    Dialogs::information(window, QString::fromUtf8(title),
        QStringLiteral("已导出%1行到文件：\n%2")
            .arg(result.rows)
            .arg(QDir::toNativeSeparators(file)));
}

void exportGridToExcel(DataGrid &grid)
{
    QWidget *window = grid.window();
    // This runs from a menu action, and an exception must not escape into Qt's event loop.
    try {
        exportRowsToExcel(window, gridRows(grid), gridCaption(grid));
    } catch (const std::exception &e) {
        Dialogs::error(window, QString::fromUtf8(title), exceptionText(e));
    }
}

} // namespace exchange
