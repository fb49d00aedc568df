// The window "折旧方法" of one asset: its method as it stands, the methods it had, and a new
// method from a date on.
#pragma once

#include <QWidget>
#include <functional>

class Connection;
class DateEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// ComboBox1 the method, DateEdit1 the date it counts from (from the month after), Edit1
// 预计总工作量 and Edit2 its unit (工作量法 only), BitBtn1 "保存", BitBtn2 "关闭", StringGrid1
// the methods recorded.
class TzjffForm : public QWidget
{
    Q_OBJECT
public:
    TzjffForm(Connection &db, std::function<QString()> currentOperator, QWidget *parent = nullptr);

    // Fills the window for the asset with key 编号 `key` and shows it modally.
    void open(qint64 key);
    // Fills the window for the asset; throws DataError when it is no longer in the register.
    void prepare(qint64 key);
    // "保存": checks the entries and records the method.
    void BitBtn1Click();

    QComboBox *ComboBox1 = nullptr;
    DateEdit *DateEdit1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QLabel *Label1 = nullptr; // the asset and its method in force
    QTableWidget *StringGrid1 = nullptr;

private:
    void showMethod();
    void methodChanged();

    Connection &m_db;
    std::function<QString()> m_currentOperator;
    qint64 m_key = 0;
    QString m_category;
};
