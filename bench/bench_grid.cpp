// Benchmarks of the data grid over the whole register: first paint and a filter change.
#include "bench.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"

#include <QElapsedTimer>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QList<int> registerWidths { 0, 100, 150, 100, 100, 120, 100, 100, 80, 80, 80 };
const char *const registerSql = "select * from [固定资产]  where [净值]<>0";
// The goal for both operations at 100,000 assets, used as the baseline figure.
constexpr double goalMs = 50.0;
constexpr int runs = 7;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::unique_ptr<DataGrid> shownGrid()
{
    auto grid = std::make_unique<DataGrid>();
    grid->setAttribute(Qt::WA_DontShowOnScreen);
    grid->resize(1000, 600);
    grid->show();
    return grid;
}

} // namespace

GDZC_BENCH(grid_first_paint)
{
    if (assets != 100000)
        return;
    Connection connection;
    connection.setConnectionString(bench::connectionString(bench::demoFolder(assets)));
    Dataset dataset(connection, QString::fromUtf8(registerSql));
    dataset.open();

    std::vector<double> times;
    for (int i = 0; i < runs + 1; ++i) {
        auto grid = shownGrid();
        QElapsedTimer t;
        t.start();
        grid->setDataset(&dataset);
        grid->setColumnWidths(registerWidths);
        const QPixmap shot = grid->grab();
        const double ms = t.nsecsElapsed() / 1e6;
        if (shot.isNull() || grid->model()->rowCount() != dataset.recordCount())
            qFatal("grid_first_paint: the grid did not show the register");
        if (i > 0) // the first run warms up fonts and caches
            times.push_back(ms);
        grid->setDataset(nullptr);
    }
    bench::report("grid_first_paint", assets, median(times), goalMs);
}

GDZC_BENCH(grid_filter_reset)
{
    if (assets != 100000)
        return;
    Connection connection;
    connection.setConnectionString(bench::connectionString(bench::demoFolder(assets)));
    Dataset dataset(connection, QString::fromUtf8(registerSql));
    dataset.open();
    auto grid = shownGrid();
    grid->setDataset(&dataset);
    grid->setColumnWidths(registerWidths);
    grid->grab();

    std::vector<double> times;
    for (int i = 0; i < runs + 1; ++i) {
        QElapsedTimer t;
        t.start();
        dataset.setFilter(QStringLiteral("[名称] like '*电*'"));
        dataset.setFiltered(true);
        const QPixmap shot = grid->grab();
        const double ms = t.nsecsElapsed() / 1e6;
        if (shot.isNull() || grid->model()->rowCount() != dataset.recordCount()
            || dataset.recordCount() == 0)
            qFatal("grid_filter_reset: the filter showed no rows");
        if (i > 0)
            times.push_back(ms);
        dataset.setFiltered(false);
        grid->grab();
    }
    bench::report("grid_filter_reset", assets, median(times), goalMs);
}
