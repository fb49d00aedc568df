// The folder picker of the backup window.
#pragma once

#include <QDialog>

class QFileSystemModel;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeView;

// "硬盘备份路径选择": a tree of the file system's folders (ShellTreeView1) in the group
// "选择路径"; a right click also selects. "确定" writes the selected folder into the
// backup window's folder box.
class TselctdirectoryForm : public QDialog
{
    Q_OBJECT
public:
    explicit TselctdirectoryForm(QWidget *parent = nullptr);

    // The box that "确定" writes into.
    void setFolderBox(QLineEdit *box) { m_folderBox = box; }
    // Opens the tree on `folder` (when it exists) with it selected.
    void prepare(const QString &folder);

    // "确定": the selected folder's path into the folder box (empty when none), close.
    void BitBtn1Click();
    // "取消": close, nothing changed.
    void BitBtn2Click();

    QTreeView *ShellTreeView1() const { return m_tree; }
    QFileSystemModel *folderModel() const { return m_model; }
    QPushButton *BitBtn1() const { return m_ok; }
    QPushButton *BitBtn2() const { return m_cancel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_folderBox = nullptr;
    QFileSystemModel *m_model;
    QTreeView *m_tree;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
