// The operators and permission editor: operators on the left, the chosen one's permissions
// on the right, switched in place.
#pragma once

#include <QDialog>

class Connection;
class DataGrid;
class Dataset;
class Statement;
class TgzrysingleForm;
class QCheckBox;
class QToolButton;

// "操作人员权限设置". The permissions stay in the permission list (batch mode) until
// another operator is clicked, an operator is added or the editor closes.
class TczszForm : public QDialog
{
    Q_OBJECT
public:
    explicit TczszForm(Connection &db, QWidget *parent = nullptr);

    // The new-operator dialog opened by "增加".
    void setAddForm(TgzrysingleForm *form) { m_addForm = form; }

    // Opens the operator list and, when it has rows, the permissions of its first
    // operator; sets the grids' widths and hides the check box. Does not show.
    void prepare();
    // prepare(), then shows the editor modally.
    void open() override;

    // A click on the operator grid: the shown permissions are written back and those of
    // the clicked operator shown.
    void DBGrid1CellClick();
    // Leaving the permission column hides the check box.
    void DBGrid2ColExit();
    // "增加": empties the new-operator dialog and shows it modally.
    void BitBtn1Click();
    // "删除": after the confirmation, deletes the selected operator and its permissions;
    // the editor closes when no operator is left.
    void BitBtn2Click();
    // Writes the permission list back and closes both lists. False (the error reported)
    // when writing fails; the editor then stays open with the changes kept.
    bool FormClose();

    // Used by the new-operator dialog around its inserts.
    void writeBackPermissions();
    void closeOperatorList();
    // Opens the operator list again and closes the permission list.
    void reopenOperatorList();
    // Shows the permissions of the operator on which the operator list stands.
    void showPermissionsOfCurrent();

    Dataset *ADODS_gzry;
    Dataset *ADOQ_czqx;
    Statement *ADOQ_delry;
    DataGrid *DBGrid1;
    DataGrid *DBGrid2;
    QCheckBox *DBCheckBox1;
    QToolButton *BitBtn1;
    QToolButton *BitBtn2;

protected:
    // Every way of closing (Escape, the close box, closing when the last operator went)
    // ends here.
    void done(int result) override;
    // Enter moves between a grid's columns; a character typed in the permission column
    // goes to the check box.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openPermissions(const QString &who);
    void orderPermissionsByTemplate();
    void placeCheckBox();
    void permissionCurrentChanged(int previousColumn);
    void checkBoxClicked(bool checked);
    int permissionColumn() const;

    TgzrysingleForm *m_addForm = nullptr;
};
