// The depreciation window: the run for a chosen month and the list of its results.
#pragma once

#include <QWidget>
#include <functional>

class Connection;
class DataGrid;
class Dataset;
class QLineEdit;
class QPushButton;

// "固定资产折旧": Edit1 the year, Edit2 the month, BitBtn1 "统计", BitBtn2 "打印",
// DBGrid1 the results (ADODS_zj).
class TgdzcbbForm : public QWidget
{
    Q_OBJECT
public:
    explicit TgdzcbbForm(Connection &db, QWidget *parent = nullptr);
    ~TgdzcbbForm() override;

    // The opener's preparation (after the gate admitted the operator), then shown modally.
    void open();
    // Current year and month in the boxes, result list closed.
    void prepare();

    // "统计": checks the month and runs the depreciation.
    void BitBtn1Click();
    // "打印": the depreciation report, once the print hook is set.
    void BitBtn2Click();
    // Closing the window closes the result list.
    void FormClose();

    void setPrintHook(std::function<void()> hook) { m_printHook = std::move(hook); }

    Dataset *ADODS_zj() const { return m_zj; }
    QLineEdit *Edit1() const { return m_year; }
    QLineEdit *Edit2() const { return m_month; }
    DataGrid *DBGrid1() const { return m_grid; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpGrid();

    Connection &m_db;
    Dataset *m_zj;
    QLineEdit *m_year;
    QLineEdit *m_month;
    QPushButton *m_compute;
    QPushButton *m_print;
    DataGrid *m_grid;
    std::function<void()> m_printHook;
};
