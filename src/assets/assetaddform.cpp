// The asset-add window: the register grid, the editor and the insert of each new asset.
#include "assets/assetaddform.h"

#include "assets/asseteditor.h"
#include "store/dataset.h"
#include "store/statement.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

TgdzczjForm::TgdzczjForm(Connection &db, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("gdzczjForm"));
    setWindowTitle(QStringLiteral("固定资产增加"));

    // The parts object is only a local carrier; the members below keep its pointers for the
    // handlers. The buttons have to be added before finishWindow(), which takes them as a list.
    const auto parts = assetregister::makeWindowParts(
        this, db, AssetEditorMode::Add, QStringLiteral("ADOQ_changegdzc"));
    ADODS_gdzc = parts.registerRows;
    ADOQ_changegdzc = parts.statement;
    DBGrid1 = parts.grid;
    m_editor = parts.editor;
    BitBtn1 = parts.addButton("BitBtn1", QStringLiteral("保存"));
    BitBtn2 = parts.addButton("BitBtn2", QStringLiteral("刷新"));
    BitBtn3 = parts.addButton("BitBtn3", QStringLiteral("退出"));
    assetregister::finishWindow(this, parts, { BitBtn1, BitBtn2, BitBtn3 });

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(m_editor->Edit8, &QLineEdit::textChanged, this, [this] { Edit8Change(); });

    installEnterKeyRule(this);
}

// Closing before opening makes the register be read afresh, so each opening shows its present
// rows.
void TgdzczjForm::prepare()
{
    m_editor->applyInputMethods();
    m_editor->fillLookupLists();
    m_editor->clear();
    ADODS_gdzc->close();
    ADODS_gdzc->open();
    assetregister::setUpGrid(DBGrid1);
}

void TgdzczjForm::open()
{
    prepare();
    assetregister::centreOnScreen(this);
    Dialogs::showModal(this);
}

// Runs on every change of Edit8, also one made by code. Typing 1200 there puts 1200 in Edit9; a
// different value typed into Edit9 afterwards stays until Edit8 changes again.
void TgdzczjForm::Edit8Change() { m_editor->Edit9->setText(m_editor->Edit8->text()); }

void TgdzczjForm::BitBtn1Click()
{
    if (!m_editor->saveChecks())
        return;
    m_editor->normaliseNumbers();
    // Every conversion happens before anything is closed or written, so a number or date
    // that cannot be converted leaves the register and the editor as they were.
    const auto values = m_editor->storedValues(true);

    // When the insert fails the editor keeps what was typed.
    assetregister::writeAndRefresh(ADODS_gdzc, DBGrid1, [this, &values]() -> qint64 {
        ADOQ_changegdzc->setSql(assetrecord::insertSql());
        // The statement object is reused for each asset, so the previous asset's values are
        // dropped before the new ones are bound.
        ADOQ_changegdzc->clearParams();
        for (const auto &[name, value] : values)
            ADOQ_changegdzc->setParam(name, value);
        ADOQ_changegdzc->execSQL();
        return ADOQ_changegdzc->lastInsertId();
    });
    // Reached only when the insert has not thrown; the empty editor is then ready for the next
    // asset.
    m_editor->clear();
}

// Empties the editor only; the register is not read again.
void TgdzczjForm::BitBtn2Click() { m_editor->clear(); }

// close() leads to closeEvent(), which closes the register once more, so that call must tolerate a
// closed list.
void TgdzczjForm::BitBtn3Click()
{
    ADODS_gdzc->close();
    close();
}

void TgdzczjForm::FormClose() { ADODS_gdzc->close(); }

// Covers closing by the title bar, which does not pass through BitBtn3Click().
void TgdzczjForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

// QDialog would reject the dialog on Escape; a key that dropEscape() takes never gets that far.
void TgdzczjForm::keyPressEvent(QKeyEvent *event)
{
    if (!assetregister::dropEscape(event))
        QDialog::keyPressEvent(event);
}
