// The new-operator dialog of the permission editor.
#pragma once

#include <QDialog>

class Connection;
class Dataset;
class Statement;
class TczszForm;
class QLineEdit;
class QPushButton;

// "操作人员设置": name, password and its repetition. The operator is stored with the hash
// of the password and one permission row for each row of the permission template.
class TgzrysingleForm : public QDialog
{
    Q_OBJECT
public:
    TgzrysingleForm(Connection &db, TczszForm *editor, QWidget *parent = nullptr);

    // Empties the three boxes.
    void prepare();

    // "确定": the checks in their order, then the operator, its permissions, and the
    // editor showing its first operator's permissions. Data errors are thrown.
    void BitBtn1Click();
    // "取消": closes without writing.
    void BitBtn2Click();

    Dataset *ADOQ_findsamery;
    Statement *ADOQ_addgzry;
    Dataset *ADODS_gzqx;
    Statement *ADOQ_addczqx;
    Statement *ADOQ_delczqx; // leftover permission rows of the name
    QLineEdit *Edit1; // name
    QLineEdit *Edit2; // password
    QLineEdit *Edit3; // repetition
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

private:
    TczszForm *m_editor;
};
