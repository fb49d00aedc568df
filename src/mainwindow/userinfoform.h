// The organisation-details window: the organisation's name and contact details.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QVariant>
#include <array>

class Connection;
class QLineEdit;
class Statement;
class TmainForm;

// "用户信息设置": five boxes stored into the one row of [用户信息] whenever the window
// closes; the name then heads the main window's caption and status bar.
class TuserinfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TuserinfoForm(Connection &db, QWidget *parent = nullptr);

    // The main window whose caption, status bar and ADODS_userinfo the window uses.
    void setMainForm(TmainForm *main) { m_main = main; }

    // The opening from the main window's "用户信息" panel: the five boxes from the first
    // row of the main window's ADODS_userinfo (an absent value gives an empty box).
    void prepare();

    // Empties the five boxes (at creation).
    void FormCreate();
    // Stores the five trimmed boxes, then sets organisationName and the main window's
    // caption and third status-bar panel. Data errors are thrown and keep the window open.
    void FormClose();

    // The organisation name as last stored here or read at login.
    QString organisationName;

    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QLineEdit *Edit4;
    QLineEdit *Edit5;
    Statement *ADOQ_userinfo;

    // Every way of closing (close box, Escape) comes through here and stores first.
    void done(int result) override;

private:
    // Edit1 to Edit5, in that order.
    std::array<QLineEdit *, 5> boxes() const { return { Edit1, Edit2, Edit3, Edit4, Edit5 }; }

    TmainForm *m_main = nullptr;
    // The details as prepare() read them, while the window shows them.
    QHash<QString, QVariant> m_stored;
    bool m_shown = false;
};
