// The change-log window (操作日志): the records narrowed by date, operator, function and asset
// code, in time order with old and new values, the chain's verdict, printing.
#pragma once

#include "reports/reportengine.h"

#include <QWidget>

class Connection;
class Dataset;
class DataGrid;
class DateEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace changelogview {
// The printed layout of the listed records (A4 landscape).
const reports::ReportLayout &layout();
// The listed records as the report prints them.
reports::ReportDocument document(const Dataset &records);
} // namespace changelogview

// DateEdit1 / DateEdit2 the date range (either may be empty), ComboBox1 the operator,
// ComboBox2 the function (both may be left empty), Edit1 the asset code; BitBtn1 "查询",
// BitBtn2 "打印", BitBtn3 "校验"; Label1 the chain's verdict; DBGrid1 the records. Nothing here
// writes to the database.
class TczrzForm : public QWidget
{
    Q_OBJECT
public:
    explicit TczrzForm(Connection &db, QWidget *parent = nullptr);
    ~TczrzForm() override;

    // The opener's preparation (after the gate admitted the operator), then shown modally.
    void open();
    // Range from the first of the month to today, no other criterion, the list and the
    // verdict read afresh.
    void prepare();

    void BitBtn1Click(); // "查询"
    void BitBtn2Click(); // "打印"
    void BitBtn3Click(); // "校验"
    void FormClose();

    DateEdit *DateEdit1() const { return m_from; }
    DateEdit *DateEdit2() const { return m_to; }
    QComboBox *ComboBox1() const { return m_operator; }
    QComboBox *ComboBox2() const { return m_function; }
    QLineEdit *Edit1() const { return m_code; }
    QLabel *Label1() const { return m_verdict; }
    DataGrid *DBGrid1() const { return m_grid; }
    Dataset *ADODS_czrz() const { return m_records; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fillChoices(QComboBox *box, const QString &column);

    Connection &m_db;
    Dataset *m_records;
    DateEdit *m_from;
    DateEdit *m_to;
    QComboBox *m_operator;
    QComboBox *m_function;
    QLineEdit *m_code;
    QPushButton *m_query;
    QPushButton *m_print;
    QPushButton *m_check;
    QLabel *m_verdict;
    DataGrid *m_grid;
};
