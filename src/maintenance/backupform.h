// The backup window: copies the database file into a chosen folder as assets.qvb.
#pragma once

#include <QDialog>

class Connection;
class QLineEdit;
class QPushButton;
class TselctdirectoryForm;

// "数据备份": Edit1 the target folder ("备份目录"), BitBtn2 "选择目录" (the folder
// picker), BitBtn1 "备份", BitBtn3 "取消".
class TbackupForm : public QDialog
{
    Q_OBJECT
public:
    TbackupForm(Connection &db, TselctdirectoryForm *picker, QWidget *parent = nullptr);

    // The opener: the folder box set to the program's backup folder, shown modally.
    void open() override;
    void prepare();

    // "备份": a checked copy to folder + "/assets.qvb"; an error names why and the
    // window stays open.
    void BitBtn1Click();
    // "选择目录": the folder picker.
    void BitBtn2Click();
    // "取消".
    void BitBtn3Click();

    QLineEdit *Edit1() const { return m_folder; }
    QPushButton *BitBtn1() const { return m_backup; }
    QPushButton *BitBtn2() const { return m_choose; }
    QPushButton *BitBtn3() const { return m_cancel; }

private:
    Connection &m_db;
    TselctdirectoryForm *m_picker;
    QLineEdit *m_folder;
    QPushButton *m_backup;
    QPushButton *m_choose;
    QPushButton *m_cancel;
};
