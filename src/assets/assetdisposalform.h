// The asset-disposal window: marks an asset as sold, missing, scrapped or cleared.
#pragma once

#include <QDialog>

class AssetComboBox;
class AssetEditor;
class Connection;
class DataGrid;
class Dataset;
class DateEdit;
class QPushButton;
class Statement;

class TgdzcqlForm : public QDialog
{
    Q_OBJECT
public:
    explicit TgdzcqlForm(Connection &db, QWidget *parent = nullptr);

    // Prepares the window as its opener does (lists, register, first asset) and shows it.
    void open() override;
    void prepare();

    // Handlers.
    void DBGrid1CellClick(int row); // a mouse click loads that row's asset
    void BitBtn1Click(); // 确定
    void BitBtn2Click(); // 退出
    void FormClose();

    AssetEditor *editor() const { return m_editor; }

    DataGrid *DBGrid1;
    DateEdit *DateEdit3; // 清理日期
    AssetComboBox *ComboBox7; // 清理方式
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    Dataset *ADODS_gdzc;
    Statement *ADOQ_changeqlfs;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadCurrent();

    AssetEditor *m_editor;
};
