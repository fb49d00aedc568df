// A date box that shows and takes "yyyy-mm-dd", may be empty, with a calendar drop-down.
#pragma once

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;

class DateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);
    // A null date for an empty box; throws ConversionError for a text that is no date.
    QDate date() const;
    void setDate(const QDate &date); // a null date empties the box
    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }

signals:
    void dateTextChanged(const QString &text);

private:
    void popupCalendar();
    QLineEdit *m_edit;
    QToolButton *m_button;
};
