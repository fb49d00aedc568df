// The lending window: one new lending record at a time, and the list of lending records.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class AssetCascade;
class Connection;
class DataGrid;
class Dataset;
class DateEdit;
class DropDownList;
class QLineEdit;
class QPushButton;
class Statement;
namespace recordlists {
class RecordCriteria;
}

// "固定资产借出".
// Entry area "资产/设备借出登记", in Enter order: DateEdit1 借出日期, ComboBox1 借用部门,
// Edit1 借用人, Edit6 借用数量, the cascade ComboBox2 资产类别 … ComboBox6 国标编号, BitBtn2
// "借出数据保存".
// Query area "资产/设备借出情况查询", in filter order: CheckBox1 借出日期 DateEdit2 至 DateEdit3,
// CheckBox2 借用部门 ComboBox7, CheckBox3 借用人 ComboBox8, CheckBox4 类别 ComboBox9,
// CheckBox5 名称 Edit2, CheckBox6 代码 Edit3, CheckBox7 型号 Edit4, CheckBox8 国标编号 Edit5;
// BitBtn1 "查询", BitBtn3 "打印", BitBtn4 "删除"; DBGrid1 the list ADODS_gdzcjc.
class TgdzcjcForm : public QDialog
{
    Q_OBJECT
public:
    explicit TgdzcjcForm(Connection &db, QWidget *parent = nullptr);
    ~TgdzcjcForm() override;

    // The opener's preparation (after the gate admitted the operator), then shown modally.
    void open();
    // Criteria reset to this month, entries empty but the lending date (today), list opened.
    void prepare();

    // "查询": the list filtered by the ticked criteria.
    void BitBtn1Click();
    // "借出数据保存": the five checks, then the insert of one open lending record.
    void BitBtn2Click();
    // "打印": the lending report, once the print hook is set.
    void BitBtn3Click();
    // "删除": the selected record, after confirmation.
    void BitBtn4Click();
    // Closing switches the filter off and closes the list.
    void FormClose();

    // Departments (entry and query), borrowers and the query's categories.
    void ComboBox1DropDown();
    void ComboBox7DropDown();
    void ComboBox8DropDown();
    void ComboBox9DropDown();

    void setPrintHook(std::function<void()> hook) { m_printHook = std::move(hook); }

    AssetCascade *cascade() const { return m_cascade; }
    // The list as it stands, filter included: the data of the lending report.
    Dataset *ADODS_gdzcjc;
    Dataset *ADODS_sybm;
    Dataset *ADODS_jyr;
    Statement *ADOQ_changejc;
    DataGrid *DBGrid1;

    DateEdit *DateEdit1;
    DropDownList *ComboBox1;
    QLineEdit *Edit1;
    QLineEdit *Edit6;
    DropDownList *ComboBox2;
    DropDownList *ComboBox3;
    DropDownList *ComboBox4;
    DropDownList *ComboBox5;
    DropDownList *ComboBox6;
    QPushButton *BitBtn2;

    DropDownList *ComboBox7;
    DropDownList *ComboBox8;
    DropDownList *ComboBox9;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QLineEdit *Edit4;
    QLineEdit *Edit5;
    QPushButton *BitBtn1;
    QPushButton *BitBtn3;
    QPushButton *BitBtn4;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AssetCascade *m_cascade;
    std::unique_ptr<recordlists::RecordCriteria> m_criteria;
    std::function<void()> m_printHook;
};
