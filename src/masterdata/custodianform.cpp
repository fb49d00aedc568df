// The custodian list window: layout, department filter, delete, and the add dialog's opener.
#include "masterdata/custodianform.h"

#include "masterdata/custodianaddform.h"
#include "masterdata/masterdatashared.h"
#include "store/dataset.h"
#include "store/filter.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The entry at index 0 of the filter box; ComboBox1Change() recognises it by that position, not by
// this text.
const QString allDepartments = QStringLiteral("所有部门");
// In the column order of the select: 编号 gets width 0, 保管员 and 使用部门 get 75 each. 编号 must stay in
// the select although it takes no room, because writeAndRefresh() finds rows by it.
const QList<int> listWidths = { 0, 75, 75 };
} // namespace

TbgryForm::TbgryForm(Connection &db, TbgrysingleForm *addForm, QWidget *parent)
    : QDialog(parent)
    , ADODS_bgry(new Dataset(
          db, QStringLiteral("select [编号],[保管员],[使用部门] from [保管人员]"), this))
    , ADODS_sybm(new Dataset(db, QStringLiteral("select [使用部门] from [使用部门]"), this))
    , m_addForm(addForm)
{
    setObjectName(QStringLiteral("bgryForm"));
    setWindowTitle(QStringLiteral("保管人员设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ADODS_bgry->setObjectName(QStringLiteral("ADODS_bgry"));
    ADODS_sybm->setObjectName(QStringLiteral("ADODS_sybm"));

    auto *label = new QLabel(QStringLiteral("使用部门"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumWidth(120);
    label->setBuddy(ComboBox1);
    auto *filterLine = new QHBoxLayout;
    filterLine->addWidget(label);
    filterLine->addWidget(ComboBox1, 1);

    const auto [panel, grid] = masterdata::greenGridPanel(this);
    DBGrid1 = grid;
    DBGrid1->setDataset(ADODS_bgry);

    auto *left = new QVBoxLayout;
    left->addLayout(filterLine);
    left->addWidget(panel, 1);

    const auto buttons = masterdata::listButtons(this);
    BitBtn1 = buttons.add;
    BitBtn2 = buttons.remove;
    BitBtn3 = buttons.exit;

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons.column);
    setFixedSize(320, 340);

    installEnterKeyRule(this);

    // activated is emitted for the operator's choice only, so clear() and setCurrentIndex() in
    // prepare() do not set off the filter.
    connect(ComboBox1, &QComboBox::activated, this, &TbgryForm::ComboBox1Change);
    connect(BitBtn1, &QPushButton::clicked, this, &TbgryForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TbgryForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TbgryForm::BitBtn3Click);

    // Makes the link mutual: the add dialog sends its insert back through writeAndRefresh() of
    // this window.
    if (m_addForm)
        m_addForm->setListForm(this);
}

void TbgryForm::prepare()
{
    ComboBox1->clear();
    ComboBox1->addItem(allDepartments);
    ADODS_sybm->open();
    for (ADODS_sybm->first(); !ADODS_sybm->eof(); ADODS_sybm->next())
        ComboBox1->addItem(ADODS_sybm->fieldText(QStringLiteral("使用部门")));
    ADODS_sybm->close();
    ComboBox1->setCurrentIndex(0);

    // The list is closed before the old filter is dropped, so it is read once, unfiltered, by the
    // open() below, matching the "所有部门" entry just selected.
    ADODS_bgry->close();
    ADODS_bgry->setFiltered(false);
    ADODS_bgry->setFilter(QString());
    ADODS_bgry->open();
    DBGrid1->setColumnWidths(listWidths);
}

void TbgryForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

void TbgryForm::ComboBox1Change()
{
    // Only the index tells "所有部门" apart from a department of the same name.
    if (ComboBox1->currentIndex() <= 0) {
        // Switches the condition off without erasing it; the next department chosen overwrites it.
        ADODS_bgry->setFiltered(false);
        return;
    }
    // The condition is set before filtering is switched on. quoteLiteral() turns the name into a
    // literal, so that its characters are taken as data and not as part of the expression.
    ADODS_bgry->setFilter(QStringLiteral("[使用部门]=") + quoteLiteral(ComboBox1->currentText()));
    ADODS_bgry->setFiltered(true);
}

void TbgryForm::BitBtn1Click()
{
    if (!m_addForm)
        return;
    m_addForm->prepare();
    // Nothing is refreshed after this returns, because the add dialog has already updated the list
    // during its insert.
    Dialogs::showModal(m_addForm);
}

void TbgryForm::BitBtn2Click()
{
    // Without an open list, a row in it and a current record there is nothing to delete; a
    // negative recNo() means no row is current.
    if (!ADODS_bgry->isOpen() || ADODS_bgry->isEmpty() || ADODS_bgry->recNo() < 0)
        return;
    ADODS_bgry->deleteCurrent();
}

// Leaves the filter settings alone, unlike leave(), which is why reopenList() comes back with the
// same department.
void TbgryForm::closeList() { ADODS_bgry->close(); }

void TbgryForm::reopenList()
{
    ADODS_bgry->open();
    DBGrid1->setColumnWidths(listWidths);
}

// Exceptions from the write pass through to the add dialog, which then stays open.
void TbgryForm::writeAndRefresh(const std::function<qint64()> &write)
{
    if (!ADODS_bgry->isOpen()) {
        // With the list closed, the write comes first so that the opening after it already reads
        // the new row.
        write();
        reopenList();
        return;
    }
    try {
        ADODS_bgry->writeAndRefresh(QStringLiteral("编号"), write);
    } catch (...) {
        // The widths are set again on failure too, since the refresh may have touched the list
        // before it threw.
        DBGrid1->setColumnWidths(listWidths);
        throw;
    }
    DBGrid1->setColumnWidths(listWidths);
}

void TbgryForm::leave()
{
    // Closed first: switching the filter off on the open list would read it all again.
    ADODS_bgry->close();
    // Switched off so that no department filter stays active for the next opening.
    ADODS_bgry->setFiltered(false);
}

void TbgryForm::BitBtn3Click()
{
    leave();
    QDialog::reject();
}

void TbgryForm::FormClose(QCloseEvent *event)
{
    // QDialog::closeEvent() calls reject() on a visible dialog, so leave() runs a second time on
    // this path and has to stay repeatable.
    leave();
    QDialog::closeEvent(event);
}

void TbgryForm::closeEvent(QCloseEvent *event) { FormClose(event); }

// Escape arrives here without a close event, so the list has to be closed here as well.
void TbgryForm::reject()
{
    leave();
    QDialog::reject();
}
