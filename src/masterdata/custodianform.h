// The custodian list window: custodians narrowed by department, deleting and adding them.
#pragma once

#include <QDialog>
#include <functional>

class Connection;
class DataGrid;
class Dataset;
class TbgrysingleForm;
class QCloseEvent;
class QComboBox;
class QPushButton;

class TbgryForm : public QDialog
{
    Q_OBJECT
public:
    TbgryForm(Connection &db, TbgrysingleForm *addForm, QWidget *parent = nullptr);

    // Fills the department filter ("所有部门" first, selected), opens the whole list and
    // sets the column widths; does not show.
    void prepare();
    // prepare(), then shows the window modally.
    void open() override;

    // Department filter chosen by the operator: the list narrows to that department,
    // or shows everyone for "所有部门".
    void ComboBox1Change();
    // "增加": prepares the add dialog and shows it modally.
    void BitBtn1Click();
    // "删除": deletes the selected custodian at once; nothing on an empty list.
    void BitBtn2Click();
    // "退出": filter off, list closed, window closed.
    void BitBtn3Click();
    // The close box: as "退出".
    void FormClose(QCloseEvent *event);

    // Used by the add dialog around its insert.
    void closeList();
    // Opens the list again, keeping its department filter, and sets the widths.
    void reopenList();
    // Runs `write` (one custodian's insert, returning its 编号) and brings the list up to
    // date: only that row when the open list is the file's otherwise, else a fresh read.
    void writeAndRefresh(const std::function<qint64()> &write);

    Dataset *ADODS_bgry;
    Dataset *ADODS_sybm;
    QComboBox *ComboBox1;
    DataGrid *DBGrid1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void leave();
    TbgrysingleForm *m_addForm;
};
