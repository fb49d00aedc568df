// The cleanup window: empties the register with its lending and repair records.
#pragma once

#include <QDialog>

class Connection;
class QPlainTextEdit;
class QPushButton;
class Statement;
class TysgcForm;

// "数据清理": BitBtn1 "开始清理" in red and the note Memo1. The lookup lists, custodians,
// operators, permissions, organisation and depreciation results are kept.
class TsjqlForm : public QDialog
{
    Q_OBJECT
public:
    TsjqlForm(Connection &db, TysgcForm *progress, QWidget *parent = nullptr);

    // The opener (after the gate admitted the operator): shown modally.
    void open() override;
    // "开始清理": the three deletes in order, each on its own; a failing one stops the
    // rest (the general error report shows why) and the window stays open.
    void BitBtn1Click();

    QPushButton *BitBtn1() const { return m_start; }
    QPlainTextEdit *Memo1() const { return m_note; }
    Statement *ADOQ_sjql() const { return m_sjql; }

private:
    TysgcForm *m_progress;
    Statement *m_sjql;
    QPushButton *m_start;
    QPlainTextEdit *m_note;
};
