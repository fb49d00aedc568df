// The progress box shown while a compaction or a cleanup runs.
#pragma once

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;

// "ysgcForm": a borderless box centred on the screen, one light-green panel with a line of
// large green text. Shown modelessly, above every other window while the work runs.
class TysgcForm : public QDialog
{
    Q_OBJECT
public:
    explicit TysgcForm(QWidget *parent = nullptr);

    // Sets caption and text, shows it over `caller`'s window and returns once the window
    // system has exposed it and it has painted, so the work that follows runs under it.
    void showWorking(const QString &caption, const QString &text, QWidget *caller = nullptr);
    // The longest wait for the window system to expose the box.
    static constexpr int exposeWaitMs = 3000;
    // Paints it again now (called during long steps).
    void keepPainted();

    QFrame *Panel1() const { return m_panel; }
    QLabel *Label1() const { return m_text; }

private:
    QFrame *m_panel;
    QLabel *m_text;
    QPointer<QWidget> m_caller;
};
