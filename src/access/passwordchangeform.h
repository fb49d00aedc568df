// The password-change window opened from the login window.
#pragma once

#include <QDialog>
#include <QString>

class Connection;
class Dataset;
class Statement;
class QLineEdit;
class QPushButton;

// "更改密码": changes the password of targetOperator, set by the login window before
// every showing, once the old password verifies.
class TchangemmForm : public QDialog
{
    Q_OBJECT
public:
    explicit TchangemmForm(Connection &db, QWidget *parent = nullptr);

    // The operator whose password is changed; empty after creation.
    QString targetOperator;

    // "确定": the new password must not be blank, the old one (both taken without
    // leading and trailing blanks) must verify; then the hash of the new one is stored
    // and the window closes. Data errors are thrown.
    void BitBtn1Click();
    // "取消": closes without writing.
    void BitBtn2Click();

    Dataset *ADOQ_oldmm;
    Statement *ADOQ_changemm;
    QLineEdit *Edit1; // old password
    QLineEdit *Edit2; // new password
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
};
