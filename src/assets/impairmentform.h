// The window "减值准备" of one asset: its carrying amount, its impairment entries, and a new
// entry with date, amount and reason.
#pragma once

#include <QWidget>
#include <functional>

class Connection;
class DateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// DateEdit1 the date, Edit1 the amount, Edit2 the reason, BitBtn1 "保存", BitBtn2 "关闭",
// StringGrid1 the entries recorded, Label1 the asset and its carrying amount this month.
class TjzzbForm : public QWidget
{
    Q_OBJECT
public:
    TjzzbForm(Connection &db, std::function<QString()> currentOperator, QWidget *parent = nullptr);

    void open(qint64 key);
    void prepare(qint64 key);
    // "保存": refuses a negative amount or one beyond the carrying amount less the residual
    // value, otherwise records the entry.
    void BitBtn1Click();

    DateEdit *DateEdit1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QLabel *Label1 = nullptr;
    QTableWidget *StringGrid1 = nullptr;

private:
    void showEntries();

    Connection &m_db;
    std::function<QString()> m_currentOperator;
    qint64 m_key = 0;
};
