// The re-login window: another operator takes over the running program.
#pragma once

#include <QDialog>
#include <functional>

class Connection;
class Dataset;
class QComboBox;
class QLineEdit;
class QPushButton;

// "重新登陆", opened from the main window's "重新登陆" panel without a permission check.
class TreloginForm : public QDialog
{
    Q_OBJECT
public:
    explicit TreloginForm(Connection &db, QWidget *parent = nullptr);

    // What sets the current operator after a successful re-login.
    void setCurrentOperatorSink(std::function<void(const QString &)> sink)
    {
        m_setCurrentOperator = std::move(sink);
    }

    // Fills the list with every operator (the super user included), selects the first
    // and empties the password box; does not show.
    void prepare();
    // prepare(), then shows the window modally.
    void open() override;

    void ComboBox1Click();
    // "登陆": the operator must exist and the password, taken without leading and
    // trailing blanks, must verify; then that operator becomes the current operator.
    void BitBtn1Click();
    // "取消".
    void BitBtn2Click();
    // Closing by any means says so (the main window gives its panel its plain look).
    void FormClose();

    Dataset *ADODS_users;
    Dataset *ADOQ_findkey;
    QComboBox *ComboBox1;
    QLineEdit *Edit1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

signals:
    // After a successful re-login, once the current operator is set (the main window's
    // status bar shows the new operator).
    void operatorChanged(const QString &name);
    // The window closes, by any means.
    void closing();

protected:
    // Every way of closing (accept, reject, Escape, the close box) ends here.
    void done(int result) override;

private:
    std::function<void(const QString &)> m_setCurrentOperator;
};
