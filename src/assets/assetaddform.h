// The asset-add window: enters new assets into the register one after another.
#pragma once

#include <QDialog>

class AssetEditor;
class Connection;
class DataGrid;
class Dataset;
class QPushButton;
class Statement;

class TgdzczjForm : public QDialog
{
    Q_OBJECT
public:
    explicit TgdzczjForm(Connection &db, QWidget *parent = nullptr);

    // Prepares the window as its opener does (lists, cleared editor, register) and shows it.
    void open() override;
    void prepare();

    // Handlers.
    void BitBtn1Click(); // 保存
    void BitBtn2Click(); // 刷新
    void BitBtn3Click(); // 退出
    void FormClose();
    void Edit8Change(); // 净值 follows 原值

    AssetEditor *editor() const { return m_editor; }

    DataGrid *DBGrid1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;
    Dataset *ADODS_gdzc;
    Statement *ADOQ_changegdzc;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AssetEditor *m_editor;
};
