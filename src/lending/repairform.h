// The repair window: one new repair record at a time, and the list of repair records.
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

// "固定资产维修".
// Entry area "维修情况登记", in Enter order: DateEdit1 送修日期, the cascade ComboBox1 资产类别,
// ComboBox2 名称, ComboBox3 代码, ComboBox4 型号, ComboBox5 国标编号, Edit1 故障原因, DateEdit2
// 维修日期, Edit2 维修状况, Edit3 配件名称, Edit4 数量, Edit5 单价, Edit6 金额, BitBtn2
// "维修数据保存".
// Query area "资产/设备维修情况查询", in filter order: CheckBox1 送修日期 DateEdit3 至 DateEdit4,
// CheckBox2 类别 ComboBox6, CheckBox3 名称 Edit7, CheckBox4 代码 Edit8, CheckBox5 型号 Edit9,
// CheckBox6 国标号 Edit10; BitBtn1 "查询", BitBtn3 "打印", BitBtn4 "删除"; DBGrid1 the list
// ADODS_gdzcwx.
class TgdzcwxForm : public QDialog
{
    Q_OBJECT
public:
    explicit TgdzcwxForm(Connection &db, QWidget *parent = nullptr);
    ~TgdzcwxForm() override;

    // The opener's preparation (after the gate admitted the operator), then shown modally.
    void open();
    // Criteria reset to this month, entries empty, both entry dates today, list opened.
    void prepare();

    // "查询": the list filtered by the ticked criteria.
    void BitBtn1Click();
    // "维修数据保存": the two checks, empty numbers made 0, the insert of one record.
    void BitBtn2Click();
    // "打印": the repair slip report, once the print hook is set.
    void BitBtn3Click();
    // "删除": the selected record, after confirmation.
    void BitBtn4Click();
    // Closing switches the filter off and closes the list.
    void FormClose();

    // The amount rule, run by a change of 数量 or 单价: 金额 becomes 数量 × 单价 ("0.00")
    // when both hold a value and keeps its text otherwise.
    void Edit4Change();
    void Edit5Change();
    // The query's category list.
    void ComboBox6DropDown();

    void setPrintHook(std::function<void()> hook) { m_printHook = std::move(hook); }

    AssetCascade *cascade() const { return m_cascade; }
    // The list as it stands, filter included: the data of the repair slip report.
    Dataset *ADODS_gdzcwx;
    Statement *ADOQ_changewx;
    DataGrid *DBGrid1;

    DateEdit *DateEdit1;
    DropDownList *ComboBox1;
    DropDownList *ComboBox2;
    DropDownList *ComboBox3;
    DropDownList *ComboBox4;
    DropDownList *ComboBox5;
    QLineEdit *Edit1;
    DateEdit *DateEdit2;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QLineEdit *Edit4;
    QLineEdit *Edit5;
    QLineEdit *Edit6;
    QPushButton *BitBtn2;

    DropDownList *ComboBox6;
    QLineEdit *Edit7;
    QLineEdit *Edit8;
    QLineEdit *Edit9;
    QLineEdit *Edit10;
    QPushButton *BitBtn1;
    QPushButton *BitBtn3;
    QPushButton *BitBtn4;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void amountRule();

    AssetCascade *m_cascade;
    std::unique_ptr<recordlists::RecordCriteria> m_criteria;
    std::function<void()> m_printHook;
};
