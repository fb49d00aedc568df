// The asset-change window: the register grid, the editor, the update and the delete of an asset.
#include "assets/assetchangeform.h"

#include "assets/asseteditor.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/rowguard.h"
#include "store/statement.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>


TgdzcbgForm::TgdzcbgForm(Connection &db, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("gdzcbgForm"));
    setWindowTitle(QStringLiteral("固定资产变更"));

    const auto parts = assetregister::makeWindowParts(
        this, db, AssetEditorMode::Change, QStringLiteral("ADOQ_changegdzc"));
    ADODS_gdzc = parts.registerRows;
    ADOQ_changegdzc = parts.statement;
    DBGrid1 = parts.grid;
    m_editor = parts.editor;
    BitBtn1 = parts.addButton("BitBtn1", QStringLiteral("确认修改"));
    BitBtn2 = parts.addButton("BitBtn2", QStringLiteral("资产删除"));
    BitBtn3 = parts.addButton("BitBtn3", QStringLiteral("退出窗口"));
    BitBtn4 = parts.addButton("BitBtn4", QStringLiteral("资产查询"));
    assetregister::finishWindow(this, parts, { BitBtn1, BitBtn2, BitBtn3, BitBtn4 });

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(DBGrid1, &DataGrid::cellClicked, this, [this](int row, int) { DBGrid1CellClick(row); });

    installEnterKeyRule(this);
}

void TgdzcbgForm::prepare()
{
    m_editor->applyInputMethods();
    m_editor->fillLookupLists();
    m_editor->clear();
    // Every opening starts with the whole register.
    ADODS_gdzc->close();
    ADODS_gdzc->setFiltered(false);
    ADODS_gdzc->setFilter(QString());
    ADODS_gdzc->open();
    assetregister::setUpGrid(DBGrid1);
    if (!ADODS_gdzc->isEmpty())
        m_editor->loadCurrent(*ADODS_gdzc);
}

void TgdzcbgForm::open()
{
    prepare();
    assetregister::centreOnScreen(this);
    Dialogs::showModal(this);
}

void TgdzcbgForm::applySearchFilter(const QString &filter)
{
    ADODS_gdzc->close();
    ADODS_gdzc->setFiltered(false);
    ADODS_gdzc->setFilter(QString());
    if (!filter.isEmpty()) {
        ADODS_gdzc->setFilter(filter);
        ADODS_gdzc->setFiltered(true);
    }
    ADODS_gdzc->open();
    m_editor->clear();
    assetregister::setUpGrid(DBGrid1);
    if (!ADODS_gdzc->isEmpty())
        m_editor->loadCurrent(*ADODS_gdzc);
}

void TgdzcbgForm::DBGrid1CellClick(int row)
{
    if (!ADODS_gdzc->isOpen() || row < 0 || row >= ADODS_gdzc->recordCount())
        return;
    if (ADODS_gdzc->recNo() != row)
        ADODS_gdzc->setRecNo(row);
    m_editor->loadCurrent(*ADODS_gdzc);
}

void TgdzcbgForm::BitBtn1Click()
{
    if (!m_editor->saveChecks())
        return;
    m_editor->normaliseNumbers();
    const auto loaded = m_editor->loadedAsset();
    if (!loaded)
        return;
    // Converted before anything is closed or written: a bad number or date changes nothing.
    // Only the fields that differ from the stored asset are written, and only if another
    // clerk has not changed them since the asset was loaded.
    const auto values = m_editor->columnValues(false);
    const auto stored = m_editor->loadedRow();
    Connection &db = ADODS_gdzc->connection();
    try {
        assetregister::writeAndRefresh(ADODS_gdzc, DBGrid1, [&]() -> qint64 {
            rowguard::update(db, QStringLiteral("固定资产"), QStringLiteral("编号"),
                QVariant(*loaded), values, stored);
            return qint64(*loaded);
        });
        m_editor->savedAs(values);
    } catch (const ConflictError &) {
        // The list shows the register as it now is; the editor the asset as the other left it.
        m_editor->clear();
        if (!m_editor->loadAsset(*loaded) && !ADODS_gdzc->isEmpty())
            m_editor->loadCurrent(*ADODS_gdzc);
        throw;
    }
}

void TgdzcbgForm::BitBtn2Click()
{
    if (!ADODS_gdzc->isOpen() || ADODS_gdzc->isEmpty())
        return;
    if (!Dialogs::confirm(this, QStringLiteral("删除"), QStringLiteral("您确定删除本记录吗？")))
        return;
    ADODS_gdzc->deleteCurrent();
    m_editor->clear();
    if (!ADODS_gdzc->isEmpty())
        m_editor->loadCurrent(*ADODS_gdzc);
}

void TgdzcbgForm::BitBtn3Click()
{
    FormClose();
    close();
}

void TgdzcbgForm::BitBtn4Click()
{
    if (m_searchOpener)
        m_searchOpener();
}

void TgdzcbgForm::FormClose()
{
    // Closed first: switching the filter off on the open list would read it all again.
    ADODS_gdzc->close();
    ADODS_gdzc->setFiltered(false);
}

void TgdzcbgForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TgdzcbgForm::keyPressEvent(QKeyEvent *event)
{
    if (!assetregister::dropEscape(event))
        QDialog::keyPressEvent(event);
}
