// The return window, which finds lending records, and its dialog that closes one of them.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class Connection;
class DataGrid;
class Dataset;
class DateEdit;
class DropDownList;
class QLineEdit;
class QPushButton;
class Statement;
class TgdzcghForm;
namespace recordlists {
class RecordCriteria;
}

// "归还日期和注销人": DateEdit1 归还日期, Edit1 注销人, BitBtn1 "确定", BitBtn2 "取消".
// Writes the return of the one lending record whose key it was given.
class TghsingleForm : public QDialog
{
    Q_OBJECT
public:
    explicit TghsingleForm(Connection &db, QWidget *parent = nullptr);

    // The return window whose list the dialog closes and reopens around its write.
    void setReturnWindow(TgdzcghForm *window) { m_returnWindow = window; }

    // "确定": the two checks, the update of 归还日期 and 注销人 by the remembered key, the
    // return window's list reopened, the dialog closed.
    void BitBtn1Click();

    // The key of the record being closed; 0 until a record is clicked.
    qint64 bh = 0;

    Statement *ADOQ_changegh;
    DateEdit *DateEdit1;
    QLineEdit *Edit1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

private:
    TgdzcghForm *m_returnWindow = nullptr;
};

// "固定资产归还". Criteria area "资产/设备归还情况录入", in filter order: CheckBox1 借出日期
// DateEdit1 至 DateEdit2, CheckBox2 借用部门 ComboBox1, CheckBox3 借用人 ComboBox2, CheckBox4 类别
// ComboBox3, CheckBox5 名称 Edit1, CheckBox6 代码 Edit2, CheckBox7 型号 Edit3, CheckBox8 国标编号
// Edit4; BitBtn1 "查询", BitBtn2 "打印"; DBGrid1 the list ADODS_gdzcjc, a click on a data cell
// opening the dialog for that record.
class TgdzcghForm : public QDialog
{
    Q_OBJECT
public:
    TgdzcghForm(Connection &db, TghsingleForm *dialog, QWidget *parent = nullptr);
    ~TgdzcghForm() override;

    // The opener's preparation (after the gate admitted the operator), then shown modally.
    void open();
    // Criteria reset to this month, the list opened with the widths of opening.
    void prepare();

    // "查询": the list filtered by the ticked criteria.
    void BitBtn1Click();
    // "打印": the return report, once the print hook is set.
    void BitBtn2Click();
    // A click on a data cell: the dialog with the record's stored return.
    void DBGrid1CellClick();
    // Closing switches the filter off and closes the list.
    void FormClose();

    void ComboBox1DropDown();
    void ComboBox2DropDown();
    void ComboBox3DropDown();

    // Opens the list again with its filter and the widths used after a query or a return.
    void reopenList();

    void setPrintHook(std::function<void()> hook) { m_printHook = std::move(hook); }

    // The list as it stands, filter included: the data of the return report.
    Dataset *ADODS_gdzcjc;
    Dataset *ADODS_jybm;
    Dataset *ADODS_jyr;
    Dataset *ADODS_lb;
    DataGrid *DBGrid1;

    DropDownList *ComboBox1;
    DropDownList *ComboBox2;
    DropDownList *ComboBox3;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QLineEdit *Edit4;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TghsingleForm *m_dialog;
    std::unique_ptr<recordlists::RecordCriteria> m_criteria;
    std::function<void()> m_printHook;
};
