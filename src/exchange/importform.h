// The import window: asks for a workbook or CSV file, previews what it would add, imports it.
#pragma once

#include "exchange/assetimport.h"

#include <QDialog>

class Connection;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class TzcdrForm : public QDialog
{
    Q_OBJECT
public:
    explicit TzcdrForm(Connection &db, QWidget *parent = nullptr);

    // Asks for the file; when one is chosen and can be read, shows its preview modally.
    void open() override;
    // Checks `path` and fills the preview; false (with the reason shown) when the file
    // cannot be read at all.
    bool preview(const QString &path);

    // Handlers.
    void BitBtn1Click(); // 导入
    void BitBtn2Click(); // 退出

    const exchange::ImportSummary &summary() const { return m_summary; }
    QString file() const { return m_file; }

    QLabel *Label1; // the file and its number of rows
    QTableWidget *DBGrid1; // the first rows as they will be stored
    QTableWidget *DBGrid2; // errors and warnings: row, column, message
    QPlainTextEdit *Memo1; // ignored columns, new lookup values and custodians
    QCheckBox *CheckBox1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

private:
    exchange::ImportSummary run(const exchange::ImportOptions &options, const QString &label);
    void showSummary();

    Connection &m_db;
    QString m_file;
    exchange::ImportSummary m_summary;
};
