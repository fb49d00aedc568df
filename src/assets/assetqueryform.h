// The asset query window: eleven ticked criteria narrowing the list of assets still in the books.
#pragma once

#include <QWidget>
#include <functional>

class Connection;
class DataGrid;
class Dataset;
class DateEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "固定资产查询". Controls, in the filter order of the criteria:
//   CheckBox1 "入帐日期"  DateEdit1 (from), DateEdit2 (to)
//   CheckBox2 "类别"      ComboBox1
//   CheckBox3 "名称"      Edit1
//   CheckBox4 "预计年限"  RadioButton1..3 ("大于", "等于", "小于"), Edit2
//   CheckBox5 "原值"      RadioButton4..6, Edit3
//   CheckBox6 "净值"      RadioButton7..9, Edit4
//   CheckBox7 "使用情况"  ComboBox2
//   CheckBox8 "增加方式"  ComboBox3
//   CheckBox9 "存放地点"  ComboBox4
//   CheckBox10 "使用部门" ComboBox5
//   CheckBox11 "保管人员" ComboBox6
// BitBtn1 "查询", BitBtn2 "打印", DBGrid1 the result list ADODS_gdzc.
class TgdzccxForm : public QWidget
{
    Q_OBJECT
public:
    explicit TgdzccxForm(Connection &db, QWidget *parent = nullptr);
    ~TgdzccxForm() override;

    // The opener's preparation (after the gate admitted the operator), then shown modally.
    void open();
    // Unticks everything, "等于" in each operator group, empty values, this month's date
    // range, and the unfiltered result list.
    void prepare();

    // "查询": builds the filter from the ticked criteria and reopens the result list.
    void BitBtn1Click();
    // "打印": the asset list report, once the print hook is set.
    void BitBtn2Click();
    // Closing switches the filter off and closes the result list.
    void FormClose();

    // Drop-downs reload their items from the lookup tables.
    void ComboBox1DropDown();
    void ComboBox3DropDown();
    void ComboBox4DropDown();
    void ComboBox5DropDown();
    void ComboBox6DropDown();
    // The department changed: the custodian is emptied and unticked first.
    void ComboBox5Change();

    // The filter text for the ticked criteria; empty when none is ticked. Throws DataError
    // for a numeric criterion whose value is not a number, and ConversionError for a date
    // box whose text is not a date.
    QString buildFilter() const;

    void setPrintHook(std::function<void()> hook) { m_printHook = std::move(hook); }

    Dataset *ADODS_gdzc() const { return m_gdzc; }
    DataGrid *DBGrid1() const { return m_grid; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct NumericCriterion
    {
        QCheckBox *check;
        QRadioButton *greater;
        QRadioButton *equal;
        QRadioButton *less;
        QLineEdit *value;
        const char *column;
        const char *caption;
    };

    void reloadList(QComboBox *box, Dataset *ds, const QString &column);
    void openResultList();
    QWidget *numericGroup(NumericCriterion &c, int firstButton);

    Connection &m_db;
    Dataset *m_gdzc;
    Dataset *m_lb;
    Dataset *m_zjfs;
    Dataset *m_cfdd;
    Dataset *m_sybm;
    Dataset *m_bgry;

    QCheckBox *m_checks[11];
    DateEdit *m_fromDate;
    DateEdit *m_toDate;
    QComboBox *m_category; // ComboBox1
    QLineEdit *m_name; // Edit1
    NumericCriterion m_life;
    NumericCriterion m_cost;
    NumericCriterion m_net;
    QComboBox *m_usage; // ComboBox2
    QComboBox *m_method; // ComboBox3
    QComboBox *m_location; // ComboBox4
    QComboBox *m_department; // ComboBox5
    QComboBox *m_custodian; // ComboBox6
    QPushButton *m_query;
    QPushButton *m_print;
    DataGrid *m_grid;
    std::function<void()> m_printHook;
};
