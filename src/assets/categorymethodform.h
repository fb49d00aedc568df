// The window "折旧方法" of the categories: the default method each category gives its assets
// that name none of their own.
#pragma once

#include <QWidget>

class Connection;
class QComboBox;
class QPushButton;
class QTableWidget;

// ComboBox1 the category, ComboBox2 its default method, BitBtn1 "保存", BitBtn2 "关闭",
// StringGrid1 every category with its default.
class TlbzjffForm : public QWidget
{
    Q_OBJECT
public:
    explicit TlbzjffForm(Connection &db, QWidget *parent = nullptr);

    void open();
    // Lists the categories afresh.
    void prepare();
    // "保存": the chosen method becomes the category's default.
    void BitBtn1Click();

    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QTableWidget *StringGrid1 = nullptr;

private:
    void categoryChosen();

    Connection &m_db;
};
