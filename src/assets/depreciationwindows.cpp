// The shared pieces of the depreciation-method windows.
#include "assets/depreciationwindows.h"

#include "assets/depreciationmethod.h"
#include "store/dataset.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>

namespace depreciation {

// Fills read-only tables, offers the depreciation methods in a combo box and hooks per-asset
// commands onto a grid. The functions share no state. A command looks up its asset only when
// triggered, then hands the key to the caller's handler.
void fillTable(QTableWidget *table, const QStringList &captions, const QList<QStringList> &rows)
{
    table->clear();
    table->setColumnCount(int(captions.size()));
    table->setHorizontalHeaderLabels(captions);
    table->setRowCount(int(rows.size()));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(22);
    // Cells beyond the captions are dropped; a shorter row leaves its last cells without an item.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size() && c < captions.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
    table->horizontalHeader()->setStretchLastSection(true);
}

QComboBox *methodBox(QWidget *parent, const char *name)
{
    auto box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Entries follow the order of Method, so index 2 is Method::DoubleDeclining.
    box->addItems(methodNames());
    return box;
}

void addAssetAction(DataGrid *grid, const QString &caption, const char *name,
    const std::function<bool(QWidget *)> &allowed, const std::function<void(qint64)> &open)
{
    auto action = new QAction(caption, grid);
    action->setObjectName(QString::fromLatin1(name));
    // The callbacks are captured by value because the action can fire after the caller's own
    // objects are gone.
    QObject::connect(action, &QAction::triggered, grid, [grid, allowed, open] {
        const Dataset *list = grid->dataset();
        if (!list || !list->isOpen() || list->recNo() < 0) {
            Dialogs::warning(
                grid->window(), QStringLiteral("提示信息"), QStringLiteral("请先选择一项资产！"));
            return;
        }
        // An empty allowed admits everyone; a refusal ends here without a message from this
        // function.
        if (allowed && !allowed(grid->window()))
            return;
        open(list->value(QStringLiteral("编号")).toLongLong());
    });
    grid->addAction(action);
}

} // namespace depreciation
