// Benchmarks of the data grid over the whole register (first paint, a filter change) beside
// a plain QTableView over a minimal model of the same rows, and of opening the change window.
#include "bench.h"

#include "assets/assetchangeform.h"
#include "assets/asseteditor.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <sqlcipher/sqlite3.h>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <memory>
#include <vector>

namespace {

const QList<int> registerWidths { 0, 100, 150, 100, 100, 120, 100, 100, 80, 80, 80 };
const char *const registerSql = "select * from [固定资产]  where [净值]<>0";

// The least a table model does: rows as variants, a filter as an index vector.
class MinimalModel : public QAbstractTableModel
{
public:
    explicit MinimalModel(const QString &folder)
    {
        sqlite3 *db = bench::rawOpen(folder);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, registerSql, -1, &st, nullptr);
        m_columns = sqlite3_column_count(st);
        for (int c = 0; c < m_columns; ++c)
            m_names << QString::fromUtf8(sqlite3_column_name(st, c));
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto row = std::vector<QVariant>(size_t(m_columns));
            for (int c = 0; c < m_columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    row[size_t(c)] = sqlite3_column_int64(st, c);
                    break;
                case SQLITE_FLOAT:
                    row[size_t(c)] = sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT:
                    row[size_t(c)] = QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                        sqlite3_column_bytes(st, c));
                    break;
                default:
                    break;
                }
            }
            m_rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        setFilter({});
    }
    int rowCount(const QModelIndex & = {}) const override { return int(m_shown.size()); }
    int columnCount(const QModelIndex & = {}) const override { return m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return m_rows[m_shown[size_t(index.row())]][size_t(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return o == Qt::Horizontal ? QVariant(m_names.value(section)) : QVariant(section + 1);
    }
    // Keeps the rows whose 名称 contains `part` (all when empty).
    void setFilter(const QString &part)
    {
        beginResetModel();
        m_shown.clear();
        const int name = int(m_names.indexOf(QStringLiteral("名称")));
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (part.isEmpty() || m_rows[i][size_t(name)].toString().contains(part))
                m_shown.push_back(i);
        endResetModel();
    }

private:
    int m_columns = 0;
    QStringList m_names;
    std::vector<std::vector<QVariant>> m_rows;
    std::vector<size_t> m_shown;
};

template <class View> std::unique_ptr<View> shown()
{
    auto view = std::make_unique<View>();
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1000, 600);
    view->show();
    return view;
}

std::unique_ptr<QTableView> plainView(MinimalModel *model)
{
    auto view = shown<QTableView>();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->setModel(model);
    for (int c = 0; c < registerWidths.size(); ++c)
        view->setColumnWidth(c, registerWidths[c]);
    return view;
}

} // namespace

GDZC_BENCH(grid_first_paint)
{
    if (assets != 100000)
        return;
    const QString folder = bench::demoFolder(assets);
    Connection connection;
    connection.setConnectionString(bench::connectionString(folder));
    Dataset dataset(connection, QString::fromUtf8(registerSql));
    dataset.open();
    MinimalModel model(folder);
    if (model.rowCount() != dataset.recordCount())
        qFatal("grid_first_paint: the baseline holds other rows");

    bench::reportPaired(
        "grid_first_paint", assets,
        [&] {
            auto grid = shown<DataGrid>();
            grid->setDataset(&dataset);
            grid->setColumnWidths(registerWidths);
            if (grid->grab().isNull() || grid->model()->rowCount() != dataset.recordCount())
                qFatal("grid_first_paint: the grid did not show the register");
            grid->setDataset(nullptr);
        },
        [&] {
            auto view = plainView(&model);
            if (view->grab().isNull())
                qFatal("grid_first_paint: the baseline did not paint");
        },
        7);
}

GDZC_BENCH(grid_filter_reset)
{
    if (assets != 100000)
        return;
    const QString folder = bench::demoFolder(assets);
    Connection connection;
    connection.setConnectionString(bench::connectionString(folder));
    Dataset dataset(connection, QString::fromUtf8(registerSql));
    dataset.open();
    auto grid = shown<DataGrid>();
    grid->setDataset(&dataset);
    grid->setColumnWidths(registerWidths);
    grid->grab();
    MinimalModel model(folder);
    auto view = plainView(&model);
    view->grab();

    bench::reportPaired(
        "grid_filter_reset", assets,
        [&] {
            dataset.setFilter(QStringLiteral("[名称] like '*电*'"));
            dataset.setFiltered(true);
            if (grid->grab().isNull() || dataset.recordCount() == 0)
                qFatal("grid_filter_reset: the filter showed no rows");
            dataset.setFiltered(false);
            grid->grab();
        },
        [&] {
            model.setFilter(QStringLiteral("电"));
            view->grab();
            model.setFilter({});
            view->grab();
        },
        7);
}

// The change window from the main window's click to its first paint, the register read
// included. Warm: the program's connection stays open and the register is unchanged since
// the last opening, so the window shares the rows read before; no baseline does that work, so
// the time is printed beside its goal. Cold: the connection is closed before each opening (as
// after a backup), so the file is opened, read and decrypted again, beside a raw handle opened
// on the file, stepped through the same rows and closed.
static void openChange(int assets, const char *name, bool cold)
{
    if (assets < 10000)
        return;
    const QString folder = bench::demoFolder(assets);
    Connection connection;
    bench::programConnection(connection, folder);
    TgdzcbgForm form(connection);
    form.setAttribute(Qt::WA_DontShowOnScreen);
    // The window is shown modally: the host shows and paints it, then returns at once.
    Dialogs::RecordingHost host;
    bool painted = false;
    host.onModal = [&](QWidget *w) {
        w->show();
        painted = !w->grab().isNull();
        return 0;
    };
    Dialogs::setHost(&host);
    const QByteArray sql = assetregister::selectSql().toUtf8();
    const auto ours = [&] {
        if (cold)
            connection.close();
        painted = false;
        form.open();
        if (!painted || form.ADODS_gdzc->recordCount() == 0)
            qFatal("window_open_change: the window showed no register");
        form.close();
    };
    const auto base = [&] {
        sqlite3 *raw = bench::rawOpen(folder);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr);
        const int n = sqlite3_column_count(st);
        size_t bytes = 0;
        // Texts as text, numbers as numbers: asking a number for its bytes would format it.
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < n; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    bytes += size_t(sqlite3_column_bytes(st, c))
                        + (sqlite3_column_text(st, c) != nullptr);
                else
                    bytes += size_t(sqlite3_column_double(st, c) != 0);
            }
        sqlite3_finalize(st);
        sqlite3_close(raw);
        if (bytes == 0)
            qFatal("window_open_change: the baseline read nothing");
    };
    if (cold)
        bench::reportPaired(name, assets, ours, base, bench::readPairs);
    else
        bench::reportAbsolute(name, assets, bench::timeMs(ours), 30);
    Dialogs::setHost(nullptr);
}

GDZC_BENCH(window_open_change) { openChange(assets, "window_open_change", false); }
GDZC_BENCH(window_open_change_cold) { openChange(assets, "window_open_change_cold", true); }
