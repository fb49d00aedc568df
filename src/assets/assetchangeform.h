// The asset-change window: corrects, deletes and searches assets of the register.
#pragma once

#include "assets/assetsearchtarget.h"

#include <QDialog>
#include <functional>

class AssetEditor;
class Connection;
class DataGrid;
class Dataset;
class QPushButton;
class Statement;

class TgdzcbgForm : public QDialog, public AssetSearchTarget
{
    Q_OBJECT
public:
    explicit TgdzcbgForm(Connection &db, QWidget *parent = nullptr);

    // Prepares the window as its opener does (lists, whole register, first asset) and shows it.
    void open() override;
    void prepare();

    // What "资产查询" runs: opens the search dialog on this window.
    void setSearchOpener(std::function<void()> opener) { m_searchOpener = std::move(opener); }

    // Narrows the register to `filter` (empty: whole register), clears the editor and loads
    // the first match.
    void applySearchFilter(const QString &filter) override;

    // Handlers.
    void DBGrid1CellClick(int row); // a mouse click loads that row's asset
    void BitBtn1Click(); // 确认修改
    void BitBtn2Click(); // 资产删除
    void BitBtn3Click(); // 退出窗口
    void BitBtn4Click(); // 资产查询
    void FormClose();

    AssetEditor *editor() const { return m_editor; }

    DataGrid *DBGrid1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;
    QPushButton *BitBtn4;
    Dataset *ADODS_gdzc;
    Statement *ADOQ_changegdzc;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AssetEditor *m_editor;
    std::function<void()> m_searchOpener;
};
