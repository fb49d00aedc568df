// The compaction window: rewrites the database file into a compact one in its place.
#pragma once

#include <QDialog>

class Connection;
class QPlainTextEdit;
class QPushButton;
class TysgcForm;

// "数据压缩": BitBtn1 "开始压缩" and the note Memo1. Uses the progress box while it works.
class TsjysForm : public QDialog
{
    Q_OBJECT
public:
    TsjysForm(Connection &db, TysgcForm *progress, QWidget *parent = nullptr);

    // The opener (after the gate admitted the operator): shown modally.
    void open() override;
    // "开始压缩": the compaction; a failure leaves the working file as it was and the
    // window open.
    void BitBtn1Click();

    QPushButton *BitBtn1() const { return m_start; }
    QPlainTextEdit *Memo1() const { return m_note; }

    static const char *const failureText;

private:
    Connection &m_db;
    TysgcForm *m_progress;
    QPushButton *m_start;
    QPlainTextEdit *m_note;
};
