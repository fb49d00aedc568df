// The window "工作量录入": one month's work of every asset depreciated that month by 工作量法,
// one box each.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class Connection;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Edit1 the year, Edit2 the month, BitBtn1 "列出", StringGrid1 the assets (代码, 名称, 单位,
// 工作量 — the last column typed into), BitBtn2 "保存", BitBtn3 "关闭".
class TgzlForm : public QWidget
{
    Q_OBJECT
public:
    TgzlForm(Connection &db, std::function<QString()> currentOperator, QWidget *parent = nullptr);

    void open();
    // This month in the boxes, the list of its assets.
    void prepare();
    // "列出": the assets of the typed month with the work recorded for it.
    void BitBtn1Click();
    // "保存": every box of the list as that month's work (an empty box records none).
    void BitBtn2Click();

    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QTableWidget *StringGrid1 = nullptr;

private:
    Connection &m_db;
    std::function<QString()> m_currentOperator;
    QList<qint64> m_keys; // the listed assets, by row
    int m_year = 0;
    int m_month = 0;
};
