// The lookup lists editor: one window that edits the categories, departments, storage
// locations or acquisition methods in place and writes the changes when it is left.
#pragma once

#include <QDialog>

class Connection;
class DataGrid;
class Dataset;
class QCloseEvent;
class QPushButton;

class TdaszForm : public QDialog
{
    Q_OBJECT
public:
    // The four lists, in the order of the main window's buttons.
    enum List { Categories = 0, Departments = 1, Locations = 2, Methods = 3 };

    explicit TdaszForm(Connection &db, QWidget *parent = nullptr);

    // Opens the chosen list's dataset in the grid and sets the caption; does not show.
    void prepare(int which);
    // prepare(which), then shows the window modally.
    void open(int which);
    void openCategories() { open(Categories); }
    void openDepartments() { open(Departments); }
    void openLocations() { open(Locations); }
    void openMethods() { open(Methods); }

    // "增加": appends an empty row at the end of the shown list.
    void BitBtn1Click();
    // "删除": removes the selected row from the shown list (written when leaving).
    void BitBtn2Click();
    // "退出": writes the pending changes and closes; stays open when writing fails.
    void BitBtn3Click();
    // The close box: writes as "退出" does; the close is refused when writing fails.
    void FormClose(QCloseEvent *event);

    // Writes every open list's pending changes and closes the lists. A failure is shown
    // by the general error report and gives false; the failing list stays open with
    // its pending changes.
    bool saveAll();

    Dataset *ADODS_lb;
    Dataset *ADODS_sybm;
    Dataset *ADODS_cfdd;
    Dataset *ADODS_zjfs;
    DataGrid *DBGrid1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Esc leaves the window the same way as the close box.
    void reject() override;

private:
    Dataset *datasetFor(int which) const;
    // Drops rows appended with "增加" whose value was never typed, as leaving the
    // grid cancels an untouched new row.
    void dropUntypedRows(Dataset *list);

    Dataset *m_shown = nullptr;
    QString m_valueColumn;
    // Rows appended with "增加" and still in the shown list; they are its last rows.
    int m_appended = 0;
};
