// The asset search dialog: up to eight ticked criteria that narrow the change window's register.
#pragma once

#include <QComboBox>
#include <QDialog>

class AssetSearchTarget;
class Connection;
class Dataset;
class QCheckBox;
class QLineEdit;
class QPushButton;

// An editable drop-down list that tells before its list opens, so the items can be
// reloaded first.
class SearchCriterionBox : public QComboBox
{
    Q_OBJECT
public:
    explicit SearchCriterionBox(QWidget *parent = nullptr);
    void showPopup() override;

signals:
    void dropDown();
};

class TzccxForm : public QDialog
{
    Q_OBJECT
public:
    explicit TzccxForm(Connection &db, QWidget *parent = nullptr);

    // The window whose register "确定" narrows; not owned.
    void setTarget(AssetSearchTarget *target) { m_target = target; }
    AssetSearchTarget *target() const { return m_target; }

    // Empties the eight values (their items stay) and unticks every box.
    void prepare();
    // prepare(), then shows the dialog modally.
    void open() override;

    // The filter of the ticked criteria in their order, joined with " and "; empty when
    // nothing is ticked. Values are trimmed and written only as quoted literals.
    QString buildFilter() const;

    // "确定": hands the filter to the target, which reloads its register and editor,
    // then closes. A data error of the target leaves the dialog open.
    void BitBtn1Click();
    // "取消": closes; nothing else changes.
    void BitBtn2Click();

    // Reload the items of 类别, 使用部门, 存放地点 and 保管人员 as their lists drop down.
    void ComboBox1DropDown();
    void ComboBox2DropDown();
    void ComboBox4DropDown();
    // Custodians of the department typed in 使用部门, or all when it is blank.
    void ComboBox5DropDown();

    Dataset *ADODS_lb;
    Dataset *ADODS_sybm;
    Dataset *ADODS_cfdd;
    Dataset *ADODS_bgry;

    QLineEdit *Edit1; // 代码
    QLineEdit *Edit2; // 名称
    SearchCriterionBox *ComboBox1; // 类别
    QLineEdit *Edit3; // 型号
    SearchCriterionBox *ComboBox2; // 使用部门
    SearchCriterionBox *ComboBox3; // 使用情况
    SearchCriterionBox *ComboBox4; // 存放地点
    SearchCriterionBox *ComboBox5; // 保管人员
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2;
    QCheckBox *CheckBox3;
    QCheckBox *CheckBox4;
    QCheckBox *CheckBox5;
    QCheckBox *CheckBox6;
    QCheckBox *CheckBox7;
    QCheckBox *CheckBox8;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

private:
    // Replaces a list's items by the first column of every row of its dataset, keeping
    // the typed text and the tick as they are.
    void reloadItems(QComboBox *box, Dataset *source);
    void setItemsKeepingText(QComboBox *box, const QStringList &items);

    AssetSearchTarget *m_target = nullptr;
};
