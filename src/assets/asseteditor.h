// The asset editor panel shared by the add, change and disposal windows, and the register grid.
#pragma once

#include "assets/assetrecord.h"

#include <QComboBox>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <optional>

class AssetEditor;
class Connection;
class DataGrid;
class Dataset;
class DateEdit;
class QLineEdit;
class QHBoxLayout;
class QKeyEvent;
class QPushButton;
class Statement;


// A choose-only drop-down list that tells before its list opens, so the list can be
// refilled first (the custodian list).
class AssetComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit AssetComboBox(QWidget *parent = nullptr);
    void showPopup() override;

signals:
    void dropDown();
};

// The register grid, its column widths by position, and the parts the three windows share.
namespace assetregister {
// Statement of ADODS_gdzc in the three windows.
QString selectSql();
// 编号 (hidden), 代码, 名称, 类别, 型号, 使用部门, 使用情况, 存放地点, 保管员, 原值, 净值.
QList<int> columnWidths();
// Sets the column widths after ADODS_gdzc has been (re)opened.
void setUpGrid(DataGrid *grid);
// The 编号 of the dataset's current row; empty when it is closed or has no row.
std::optional<qint64> currentKey(const Dataset &rows);
// The sunken olive panel in the upper part of the window that holds the register grid.
QWidget *gridPanel(DataGrid *grid, QWidget *parent);
// Fixed size, only a close box, centred on the screen: the frame of the three windows.
void setUpWindowFrame(QWidget *window);
void centreOnScreen(QWidget *window);

// What the three windows build alike: ADODS_gdzc on the register, the window's statement,
// DBGrid1 showing the register, the editor and a row in the editor's side area for the
// window's own controls.
struct WindowParts
{
    Dataset *registerRows;
    Statement *statement;
    DataGrid *grid;
    AssetEditor *editor;
    QWidget *side;
    QHBoxLayout *sideRow;

    // A button at the end of the side row that is never the window's default button.
    QPushButton *addButton(const char *name, const QString &caption) const;
};
WindowParts makeWindowParts(
    QWidget *window, Connection &db, AssetEditorMode mode, const QString &statementName);
// Places the side row in the editor, lets the tab order run from the editor's last field
// through `tabChain`, lays the grid panel above the editor and sets the window frame.
void finishWindow(
    QWidget *window, const WindowParts &parts, std::initializer_list<QWidget *> tabChain);
// Runs `write` (one asset's insert or update, returning its 编号) and brings the register up
// to date as a fresh read would show it (a search filter stays, the grid starts at its first
// row), also when `write` throws: then its error is passed on.
void writeAndRefresh(
    Dataset *registerRows, DataGrid *grid, const std::function<qint64()> &write);
// True (and the key taken) for Escape: the windows close by their buttons and close box only.
bool dropEscape(QKeyEvent *event);
} // namespace assetregister

// The nineteen labelled fields in seven lines, with the lookup lists, the custodian
// narrowing, the asset load, the save checks and the numeric normalisation.
class AssetEditor : public QWidget
{
    Q_OBJECT
public:
    AssetEditor(Connection &db, AssetEditorMode mode, QWidget *parent = nullptr);

    AssetEditorMode mode() const { return m_mode; }

    // Places the window's own controls to the right of the lines 增加方式 and 保管人员.
    void setSideWidget(QWidget *side);
    // The last field in the tab order (备注); the window's controls follow it.
    QWidget *lastField() const;

    // Refills 类别, 使用部门, 存放地点, 增加方式 from their tables and, except in the add
    // window, 保管人员 with every custodian. Leaves every list without a selection.
    void fillLookupLists();
    // Empties the fields; 入帐日期 gets today in the add window. The loaded asset is forgotten.
    void clear();
    // Gives the six free-text boxes the input-method name handed over at start-up.
    void applyInputMethods();

    // Asset load of the register's current row: stops (false, editor unchanged) when the
    // register is closed or empty or the asset is no longer stored.
    bool loadCurrent(const Dataset &registerRows);
    // Asset load by key; false when no stored asset has it (editor unchanged).
    bool loadAsset(qint64 bh);
    // Key of the asset last loaded; empty after clearing or when none was loaded.
    std::optional<qint64> loadedAsset() const { return m_loaded; }

    // The save checks in their order: the first failing one shows its message, moves the
    // focus to its field and gives false. A 预计使用年限 that is no whole number throws
    // ConversionError.
    bool saveChecks();
    // Empty or lone "-" in 净残值率, 原值, 净值, 数量 becomes "0", visibly.
    void normaliseNumbers();
    // The nineteen stored values as (parameter name, value) in the order the statements set
    // them (dm, mc, lb, xh, sccj, ccrq, gbbh, rzrq, jczl, yjsynx, yz, jz, sl, sybm, syqk,
    // cfdd, zjfs, bgy, bz). The four numbers are rounded to cents when roundToCents is set.
    // Throws ConversionError for a number or date that cannot be converted.
    QList<QPair<QString, QVariant>> storedValues(bool roundToCents) const;
    // The same values by their register columns ("名称").
    QList<QPair<QString, QVariant>> columnValues(bool roundToCents) const;
    // The loaded asset's row as it was read or last saved, by column.
    const QHash<QString, QVariant> &loadedRow() const { return m_loadedRow; }
    // The loaded asset was saved with these (column, value): they are its stored row now.
    void savedAs(const QList<QPair<QString, QVariant>> &values);
    // The nineteen fields as typed, for the shared save checks and conversions.
    assetrecord::Texts texts() const;

    // Handlers.
    void ComboBox2Change(); // an operator's change of department empties the custodian
    void ComboBox6DropDown(); // custodians of the chosen department, or all

    // The fields, by their given names.
    QLineEdit *Edit1; // 代码
    QLineEdit *Edit2; // 名称
    AssetComboBox *ComboBox1; // 类别
    QLineEdit *Edit3; // 型号
    QLineEdit *Edit4; // 生产厂家
    DateEdit *DateEdit1; // 出厂日期
    QLineEdit *Edit5; // 国标编号
    DateEdit *DateEdit2; // 入帐日期
    QLineEdit *Edit6; // 净残值率
    QLineEdit *Edit7; // 预计使用年限
    QLineEdit *Edit8; // 原值
    QLineEdit *Edit9; // 净值
    QLineEdit *Edit10; // 数量
    AssetComboBox *ComboBox2; // 使用部门
    AssetComboBox *ComboBox3; // 使用情况
    AssetComboBox *ComboBox4; // 存放地点
    AssetComboBox *ComboBox5; // 增加方式
    AssetComboBox *ComboBox6; // 保管人员
    QLineEdit *Edit11; // 备注

    // The lookup datasets (ADODS_lb, ADODS_sybm, ADODS_cfdd, ADODS_zjfs, ADODS_bgry) and
    // the asset load's ADOQ_findinfo.
    Dataset *ADODS_lb;
    Dataset *ADODS_sybm;
    Dataset *ADODS_cfdd;
    Dataset *ADODS_zjfs;
    Dataset *ADODS_bgry;
    Dataset *ADOQ_findinfo;

private:
    void buildLayout();
    void fillList(QComboBox *list, Dataset *rows, const QString &column);
    void fillAllCustodians();
    void selectText(QComboBox *list, const QString &text);

    Connection &m_db;
    AssetEditorMode m_mode;
    QHBoxLayout *m_sideArea = nullptr;
    std::optional<qint64> m_loaded;
    QHash<QString, QVariant> m_loadedRow;
    // Set while the program itself selects in the lists, so that only an operator's choice
    // of department counts as a department change.
    bool m_programSelects = false;
};
