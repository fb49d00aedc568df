// The password-change window opened from the login window.
#pragma once

#include <QDialog>
#include <QString>

class Connection;

// "更改密码": changes the password of targetOperator, set by the login window before
// every showing.
class TchangemmForm : public QDialog
{
    Q_OBJECT
public:
    explicit TchangemmForm(Connection &db, QWidget *parent = nullptr);

    // The operator whose password is changed; empty after creation.
    QString targetOperator;

private:
    Connection &m_db;
};
