// The input-method setting window.
#pragma once

#include <QDialog>

class InputMethodFramework;
class QComboBox;
class QPushButton;

// "设置输入法": chooses one of the installed input methods for key Input of the settings
// file. The running program keeps the one it started with; the choice counts from the
// next start.
class TsrfForm : public QDialog
{
    Q_OBJECT
public:
    explicit TsrfForm(InputMethodFramework &framework, QWidget *parent = nullptr);

    // Fills the list with the installed input methods. Done once per run, at the first
    // opening, so that the start does not wait for the framework.
    void FormCreate();
    // The opening from the main window's menu: the list, with the stored choice selected.
    void prepare();
    // "确定": the list's text, trimmed, to Input of the settings file; then closes. A file
    // that cannot be written is thrown as a data error and the window stays.
    void BitBtn1Click();
    // "取消".
    void BitBtn2Click();

    QComboBox *ComboBox1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

private:
    InputMethodFramework &m_framework;
    bool m_filled = false;
};
