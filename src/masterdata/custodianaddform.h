// The dialog that adds one custodian to a department.
#pragma once

#include <QDialog>

class Connection;
class Dataset;
class Statement;
class TbgryForm;
class QComboBox;
class QLineEdit;
class QPushButton;

class TbgrysingleForm : public QDialog
{
    Q_OBJECT
public:
    explicit TbgrysingleForm(Connection &db, QWidget *parent = nullptr);

    // The custodian list window whose list is closed and reopened around the insert.
    void setListForm(TbgryForm *list) { m_list = list; }

    // Reloads the departments from [使用部门], selects none and empties the name.
    void prepare();

    // "确定": checks department and name, inserts the custodian, reopens the list
    // window's list with its filter kept, and closes. Data errors are thrown.
    void BitBtn1Click();
    // "取消": closes without writing.
    void BitBtn2Click();

    Dataset *ADODS_sybm;
    Statement *ADOQ_bgry;
    QComboBox *ComboBox1;
    QLineEdit *Edit1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

private:
    TbgryForm *m_list = nullptr;
};
