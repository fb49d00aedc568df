// The restore window: puts a checked backup file in the working database's place.
#pragma once

#include <QDialog>

class Connection;
class QLineEdit;
class QPushButton;

// "数据恢复": Edit1 the file to restore from ("还原文件"), BitBtn2 "选择文件" (the
// file-open dialog for "*.qvb"), BitBtn1 "恢复", BitBtn3 "取消".
class TrestoreForm : public QDialog
{
    Q_OBJECT
public:
    explicit TrestoreForm(Connection &db, QWidget *parent = nullptr);

    // The opener: the file box set to the program's backup folder, shown modally.
    void open() override;
    void prepare();

    // "恢复": the file is checked before anything is replaced; a file that is not a
    // sound database of ours is refused with the reason and nothing changes.
    void BitBtn1Click();
    // "选择文件".
    void BitBtn2Click();
    // "取消".
    void BitBtn3Click();

    QLineEdit *Edit1() const { return m_file; }
    QPushButton *BitBtn1() const { return m_restore; }
    QPushButton *BitBtn2() const { return m_choose; }
    QPushButton *BitBtn3() const { return m_cancel; }

private:
    Connection &m_db;
    QLineEdit *m_file;
    QPushButton *m_restore;
    QPushButton *m_choose;
    QPushButton *m_cancel;
};
