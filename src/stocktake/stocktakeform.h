// The stock-take window: starting or resuming a count, scanning, and its three result lists.
#pragma once

#include "stocktake/stocktake.h"

#include <QWidget>
#include <functional>
#include <memory>

class Connection;
namespace reports {
struct ReportLayout;
}
class DataGrid;
class Dataset;
class DateEdit;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "资产盘点". ComboBox1 the counts kept, BitBtn1 "打开"; the new count: Edit1 its name,
// DateEdit1 its date, ComboBox2 the scope ("全部资产", "使用部门", "存放地点"), ComboBox3 the
// scope's department or place, BitBtn2 "开始盘点". Scanning: ComboBox4 the current 存放地点,
// Edit2 the scan box (a code and Enter), Label1 the answer, Label2 the running figures,
// BitBtn3 "结束盘点". Results: TabControl1 with DBGrid1 "盘亏", DBGrid2 "盘盈",
// DBGrid3 "地点不符", BitBtn4 "打印", BitBtn5 "导出Excel"; BitBtn6 "关闭".
class TzcpdForm : public QWidget
{
    Q_OBJECT
public:
    TzcpdForm(Connection &db, std::function<QString()> currentOperator, QWidget *parent = nullptr);
    ~TzcpdForm() override;

    // The opener's preparation (after the gate), then shown modally. The count left open
    // last is taken up again.
    void open();
    void prepare();

    void BitBtn1Click(); // open the count chosen in ComboBox1
    void BitBtn2Click(); // start a new count
    void Edit2Return(); // one scan
    void BitBtn3Click(); // 结束盘点
    void BitBtn4Click(); // print the result list shown
    void BitBtn5Click(); // export the result list shown to Excel
    void ComboBox2Change();
    void FormClose();

    stocktake::StockTake *current() const { return m_take.get(); }
    DataGrid *resultGrid(int list) const { return m_grids[list]; }
    Dataset *resultList(int list) const { return m_lists[list]; }
    QLabel *Label1() const { return m_answer; }
    QLabel *Label2() const { return m_figures; }

    // The result lists' printed layouts, by list (0 盘亏, 1 盘盈, 2 地点不符).
    static const reports::ReportLayout &resultLayout(int list);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // ComboBox1 from the counts kept (newest first), the one with 编号 `select` current.
    void fillCounts(const QList<stocktake::CountSummary> &all, qint64 select);
    void loadCount(qint64 id);
    void showCount();
    void fillPlaces(QComboBox *box, const QString &sql);
    int chooseAsset(const QList<stocktake::ExpectedAsset> &candidates);

    Connection &m_db;
    std::function<QString()> m_currentOperator;
    std::unique_ptr<stocktake::StockTake> m_take;
    QComboBox *m_counts;
    QLineEdit *m_name;
    DateEdit *m_date;
    QComboBox *m_scopeKind;
    QComboBox *m_scopeValue;
    QGroupBox *m_scanGroup;
    QComboBox *m_place;
    QLineEdit *m_scan;
    QLabel *m_answer;
    QLabel *m_figures;
    QLabel *m_title;
    QPushButton *m_finish;
    QTabWidget *m_tabs;
    DataGrid *m_grids[3];
    Dataset *m_lists[3];
    QPushButton *m_print;
    QPushButton *m_export;
};
