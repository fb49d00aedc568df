// The depreciation summary window: totals by category or department for a month, and the
// forecast of the coming months with its chart.
#pragma once

#include "accounting/accounting.h"
#include "assets/depreciation.h"
#include "reports/reportengine.h"

#include <QWidget>
#include <optional>

class Connection;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace accounting {
class ForecastChart;
class ResultGrid;
}

// "折旧汇总": Edit1 the year, Edit2 the month, ComboBox1 the grouping (类别 or 使用部门),
// BitBtn1 "统计", Edit3 the months of the forecast, BitBtn2 "预测", BitBtn3 "打印",
// BitBtn4 "保存图表"; PageControl1 with the summary DBGrid1 and the forecast DBGrid2 beside
// ChartView1. Nothing here writes to the database.
class TzjhzForm : public QWidget
{
    Q_OBJECT
public:
    explicit TzjhzForm(Connection &db, QWidget *parent = nullptr);
    ~TzjhzForm() override;

    // The opener's preparation (after the gate admitted the operator), then shown modally.
    void open();
    // Current year and month, grouping 类别, 12 months, both lists empty.
    void prepare();

    void BitBtn1Click(); // "统计"
    void BitBtn2Click(); // "预测"
    void BitBtn3Click(); // "打印": the list on the page shown (the forecast with its chart)
    void BitBtn4Click(); // "保存图表": the chart as a PNG file

    QLineEdit *Edit1() const { return m_year; }
    QLineEdit *Edit2() const { return m_month; }
    QLineEdit *Edit3() const { return m_months; }
    QComboBox *ComboBox1() const { return m_grouping; }
    QTabWidget *PageControl1() const { return m_pages; }
    accounting::ResultGrid *DBGrid1() const { return m_summaryGrid; }
    accounting::ResultGrid *DBGrid2() const { return m_forecastGrid; }
    accounting::ForecastChart *chart() const { return m_chart; }

    // The printed document of the page shown; empty when that page was not computed yet.
    std::optional<reports::ReportDocument> printedDocument();
    // The chart as saved and printed.
    QImage chartPicture();

private:
    // The checked month; false after showing the window's message.
    bool checkedMonth(depreciation::RunMonth *when);
    accounting::Grouping grouping() const;

    Connection &m_db;
    QLineEdit *m_year;
    QLineEdit *m_month;
    QComboBox *m_grouping;
    QLineEdit *m_months;
    QPushButton *m_compute;
    QPushButton *m_forecastButton;
    QPushButton *m_print;
    QPushButton *m_saveChart;
    QTabWidget *m_pages;
    accounting::ResultGrid *m_summaryGrid;
    accounting::ResultGrid *m_forecastGrid;
    accounting::ForecastChart *m_chart;
    QString m_summaryTitle; // empty until computed
    QString m_forecastTitle;
};
