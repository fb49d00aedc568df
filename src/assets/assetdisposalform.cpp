// The asset-disposal window: the register grid, the editor that shows an asset, and the disposal.
#include "assets/assetdisposalform.h"

#include "assets/asseteditor.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/rowguard.h"
#include "store/statement.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


// Lets the user pick an asset in the register grid, shows it in the shared editor and records its
// disposal. Opening runs prepare, which fills the lists before the first asset is loaded, because
// loading selects entries in them. A grid click moves the dataset's current row and loads from
// there. Confirming works on the key and row the editor kept at loading, so a row changed
// meanwhile raises ConflictError instead of being overwritten. Both the exit button and the close
// event shut the register dataset.
TgdzcqlForm::TgdzcqlForm(Connection &db, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("gdzcqlForm"));
    setWindowTitle(QStringLiteral("固定资产清理"));

    const auto parts = assetregister::makeWindowParts(
        this, db, AssetEditorMode::Disposal, QStringLiteral("ADOQ_changeqlfs"));
    ADODS_gdzc = parts.registerRows;
    ADOQ_changeqlfs = parts.statement;
    DBGrid1 = parts.grid;
    m_editor = parts.editor;

    // The disposal box and the two buttons, to the right of lines 增加方式 and 保管人员.
    auto box = new QGroupBox(parts.side);
    auto boxLayout = new QGridLayout(box);
    DateEdit3 = new DateEdit(box);
    DateEdit3->setObjectName(QStringLiteral("DateEdit3"));
    ComboBox7 = new AssetComboBox(box);
    ComboBox7->setObjectName(QStringLiteral("ComboBox7"));
    ComboBox7->addItems({ QStringLiteral("出售"), QStringLiteral("盘亏"), QStringLiteral("报废"),
        QStringLiteral("清理残值") });
    ComboBox7->setCurrentIndex(-1);
    boxLayout->addWidget(new QLabel(QStringLiteral("清理日期"), box), 0, 0);
    boxLayout->addWidget(DateEdit3, 0, 1);
    boxLayout->addWidget(new QLabel(QStringLiteral("清理方式"), box), 1, 0);
    boxLayout->addWidget(ComboBox7, 1, 1);
    parts.sideRow->addWidget(box);
    BitBtn1 = parts.addButton("BitBtn1", QStringLiteral("确定"));
    BitBtn2 = parts.addButton("BitBtn2", QStringLiteral("退出"));
    assetregister::finishWindow(
        this, parts, { DateEdit3->lineEdit(), ComboBox7, BitBtn1, BitBtn2 });

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(DBGrid1, &DataGrid::cellClicked, this, [this](int row, int) { DBGrid1CellClick(row); });

    installEnterKeyRule(this);
}

// Resets the disposal kind only after a successful load: a kind picked for one asset is not
// carried over to the next, and a failed load leaves the choice alone.
void TgdzcqlForm::loadCurrent()
{
    if (m_editor->loadCurrent(*ADODS_gdzc))
        ComboBox7->setCurrentIndex(-1);
}

void TgdzcqlForm::prepare()
{
    m_editor->applyInputMethods();
    m_editor->fillLookupLists();
    m_editor->clear();
    ComboBox7->setCurrentIndex(-1);
    DateEdit3->setDate(QDate::currentDate());
    ADODS_gdzc->close();
    ADODS_gdzc->open();
    assetregister::setUpGrid(DBGrid1);
    if (!ADODS_gdzc->isEmpty())
        loadCurrent();
}

void TgdzcqlForm::open()
{
    prepare();
    assetregister::centreOnScreen(this);
    Dialogs::showModal(this);
}

void TgdzcqlForm::DBGrid1CellClick(int row)
{
    // With 5 records, rows 0 to 4 pass; -1 and 5 are ignored.
    if (!ADODS_gdzc->isOpen() || row < 0 || row >= ADODS_gdzc->recordCount())
        return;
    if (ADODS_gdzc->recNo() != row)
        ADODS_gdzc->setRecNo(row);
    loadCurrent();
}

void TgdzcqlForm::BitBtn1Click()
{
    if (!ADODS_gdzc->isOpen() || ADODS_gdzc->isEmpty())
        return;
    // The key kept by the editor decides which asset is written, not the grid's current row.
    const auto loaded = m_editor->loadedAsset();
    if (!loaded || m_editor->Edit2->text().trimmed().isEmpty())
        return;
    if (ComboBox7->currentIndex() < 0) {
        Dialogs::warning(
            this, QStringLiteral("提示信息"), QStringLiteral("未选择清理方式，请选择后清理！"));
        ComboBox7->setFocus();
        return;
    }
    const QString kind = ComboBox7->currentText().trimmed();

    // Only the usage state and the net value are written, and only if they still are as loaded.
    const auto stored = m_editor->loadedRow();
    const QList<QPair<QString, QVariant>> disposal
        = { { QStringLiteral("使用情况"), kind }, { QStringLiteral("净值"), 0.0 } };
    Connection &db = ADODS_gdzc->connection();
    try {
        assetregister::writeAndRefresh(ADODS_gdzc, DBGrid1, [&]() -> qint64 {
            rowguard::update(db, QStringLiteral("固定资产"), QStringLiteral("编号"),
                QVariant(*loaded), disposal, stored);
            return qint64(*loaded);
        });
        // Reached only when the write succeeded. It updates the kept row, so a second disposal of
        // the same asset is compared with the values just written, not with those first loaded.
        m_editor->savedAs(disposal);
    } catch (const ConflictError &) {
        // The kept row is out of date, so it is dropped and the asset read afresh. If the asset is
        // gone, the register's current row is loaded instead; the error is passed on either way.
        m_editor->clear();
        if (!m_editor->loadAsset(*loaded) && !ADODS_gdzc->isEmpty())
            loadCurrent();
        throw;
    }

    // The editor shows the new state; the other fields and the loaded asset stay.
    QComboBox *states = m_editor->ComboBox3;
    // The kind is found here because the editor adds the four disposal kinds to its usage states
    // outside Add mode.
    states->setCurrentIndex(states->findText(kind, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_editor->Edit9->setText(QStringLiteral("0"));
}

void TgdzcqlForm::BitBtn2Click()
{
    ADODS_gdzc->close();
    close();
}

void TgdzcqlForm::FormClose() { ADODS_gdzc->close(); }

void TgdzcqlForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TgdzcqlForm::keyPressEvent(QKeyEvent *event)
{
    // QDialog's own handler would reject the dialog on Escape.
    if (!assetregister::dropEscape(event))
        QDialog::keyPressEvent(event);
}
