// The lookup lists editor window: layout, opening per list, in-place editing and the save.
#include "masterdata/lookupeditorform.h"

#include "masterdata/masterdatashared.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

namespace {
// One entry per list, found by its List value, so the entries must keep the order of that enum.
// The value column is named separately because it can differ from the table name: the table 存放地点
// keeps its text in 存放地点名称.
struct ListInfo
{
    const char *caption;
    const char *valueColumn;
};
// Caption and value column of each list, in the order of TdaszForm::List.
const ListInfo lists[] = {
    { "资产类别设置", "固定资产类别" },
    { "使用部门设置", "使用部门" },
    { "存放地点设置", "存放地点名称" },
    { "增加方式设置", "增加方式" },
};

// Batch mode holds the edits back until saveAll calls updateBatch. The list is not opened here;
// prepare does that for the one list it shows.
Dataset *makeList(Connection &db, const char *name, const QString &sql, QObject *parent)
{
    auto *list = new Dataset(db, sql, parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setBatchMode(true);
    return list;
}
} // namespace

TdaszForm::TdaszForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , ADODS_lb(makeList(db, "ADODS_lb", QStringLiteral("select * from [固定资产类别]"), this))
    , ADODS_sybm(makeList(db, "ADODS_sybm", QStringLiteral("select * from [使用部门]"), this))
    , ADODS_cfdd(makeList(db, "ADODS_cfdd", QStringLiteral("select * from [存放地点]"), this))
    , ADODS_zjfs(makeList(db, "ADODS_zjfs", QStringLiteral("select * from [增加方式]"), this))
{
    setObjectName(QStringLiteral("daszForm"));
    setWindowTitle(QStringLiteral("档案设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    const auto [panel, grid] = masterdata::greenGridPanel(this);
    DBGrid1 = grid;
    DBGrid1->setEditable(true);

    const auto buttons = masterdata::listButtons(this);
    BitBtn1 = buttons.add;
    BitBtn2 = buttons.remove;
    BitBtn3 = buttons.exit;

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons.column);
    setFixedSize(300, 320);

    connect(BitBtn1, &QPushButton::clicked, this, &TdaszForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TdaszForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TdaszForm::BitBtn3Click);
}

// Gives null for a number outside the enum, which prepare relies on as its range check.
Dataset *TdaszForm::datasetFor(int which) const
{
    switch (which) {
    case Categories:
        return ADODS_lb;
    case Departments:
        return ADODS_sybm;
    case Locations:
        return ADODS_cfdd;
    case Methods:
        return ADODS_zjfs;
    }
    return nullptr;
}

void TdaszForm::prepare(int which)
{
    Dataset *list = datasetFor(which);
    if (!list)
        return;
    m_appended = 0;
    // Indexing is within bounds because datasetFor has already turned away any number without a
    // list.
    m_valueColumn = QString::fromUtf8(lists[which].valueColumn);
    list->open();
    m_shown = list;
    DBGrid1->setDataset(list);
    // Width 0 hides the key, which therefore has to be the first column that "select *" returns.
    DBGrid1->setColumnWidths({ 0, 120 });
    setWindowTitle(QString::fromUtf8(lists[which].caption));
}

void TdaszForm::open(int which)
{
    prepare(which);
    Dialogs::showModal(this);
}

void TdaszForm::BitBtn1Click()
{
    if (!m_shown || !m_shown->isOpen())
        return;
    // A cell still being edited is stored first, while its row is still the current one.
    DBGrid1->postEdit();
    m_shown->append();
    ++m_appended;
    // Typing then goes straight into the new row's value, not the hidden key.
    const int column = m_shown->columnIndex(m_valueColumn);
    if (column >= 0)
        DBGrid1->setCurrentIndex(DBGrid1->model()->index(m_shown->recNo(), column));
    DBGrid1->setFocus();
}

void TdaszForm::BitBtn2Click()
{
    if (!m_shown || !m_shown->isOpen() || m_shown->isEmpty())
        return;
    // Posting comes before the row number is read, so the row tested below is the one that gets
    // deleted.
    DBGrid1->postEdit();
    if (m_shown->recNo() < 0)
        return;
    // Appended rows are the last m_appended ones. With 10 rows of which 2 are appended, rows 8 and
    // 9 lower the count and row 7 does not.
    if (m_shown->recNo() >= m_shown->recordCount() - m_appended)
        --m_appended;
    m_shown->deleteRow();
}

void TdaszForm::dropUntypedRows(Dataset *list)
{
    if (list != m_shown || m_appended <= 0)
        return;
    const int column = list->columnIndex(m_valueColumn);
    if (column < 0)
        return;
    // With 10 rows and 3 appended the loop visits rows 9, 8 and 7. Going backwards keeps the
    // numbers of the rows still to be visited unchanged by a deletion.
    const int firstAppended = std::max(0, list->recordCount() - m_appended);
    for (int row = list->recordCount() - 1; row >= firstAppended; --row) {
        if (!list->valueAt(row, column).isValid()) {
            // deleteRow works on the current row, so that has to be set first.
            list->setRecNo(row);
            list->deleteRow();
            --m_appended;
        }
    }
}

bool TdaszForm::saveAll()
{
    // Text still in the cell editor must reach the dataset before untyped rows are dropped, or a
    // row just typed would count as empty.
    DBGrid1->postEdit();
    try {
        for (Dataset *list : { ADODS_lb, ADODS_sybm, ADODS_zjfs, ADODS_cfdd }) {
            if (!list->isOpen())
                continue;
            dropUntypedRows(list);
            list->updateBatch();
        }
    } catch (const std::exception &e) {
        Dialogs::reportException(e);
        return false;
    }
    // Closing waits until every list has been written, so after a failure the lists are still open
    // and leaving can be tried again.
    for (Dataset *list : { ADODS_lb, ADODS_sybm, ADODS_zjfs, ADODS_cfdd })
        list->close();
    // Without a shown list the add and delete buttons do nothing until the next prepare.
    m_shown = nullptr;
    return true;
}

void TdaszForm::BitBtn3Click()
{
    // The base class is called by name because this class's own reject() would save a second time.
    if (saveAll())
        QDialog::reject();
}

void TdaszForm::FormClose(QCloseEvent *event)
{
    if (!saveAll()) {
        event->ignore();
        return;
    }
    // QDialog::closeEvent calls the virtual reject(), which runs saveAll again; that pass finds
    // the lists closed and skips them.
    QDialog::closeEvent(event);
}

void TdaszForm::closeEvent(QCloseEvent *event) { FormClose(event); }

void TdaszForm::reject()
{
    if (saveAll())
        QDialog::reject();
}
