// The desktop's input-method framework and the switching of text boxes to the chosen one.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

// What the program needs of an input-method framework.
class InputMethodFramework
{
public:
    virtual ~InputMethodFramework() = default;
    // The installed input methods by name, sorted, without repeats; empty where none runs.
    virtual QStringList installed() = 0;
    // The input method or keyboard layout in use now; empty when it cannot be told.
    virtual QString current() = 0;
    // Switches the keyboard to the named input method or layout.
    virtual void activate(const QString &name) = 0;
};

// The framework of the desktop: Fcitx 5 or IBus, whichever runs (asked at first use,
// through their own command-line clients); where neither runs, one that lists nothing
// and switches nothing.
std::unique_ptr<InputMethodFramework> systemInputMethodFramework();

namespace ibus {
// The engine names printed by "ibus list-engine --name-only": sorted, without repeats,
// the plain keyboard layouts ("xkb:…") left out.
QStringList parseEngineList(const QString &output);
} // namespace ibus

namespace fcitx5 {
// The input methods of the groups in Fcitx 5's profile file: sorted, without repeats,
// the plain keyboard layouts ("keyboard-…") left out.
QStringList parseProfile(const QString &profile);
} // namespace fcitx5

// Start-up: gives the input-method name read from the settings to every text box that
// takes one (the boxes marked by applyInputMethod).
void applyInputMethodToAllBoxes();

// Switches the keyboard to a box's input method when the box receives the focus, and back
// to the default (the one in use when switching was first needed) when it loses it. A
// name that is not installed switches to the default; an empty name switches nothing;
// where the framework cannot tell its default, nothing is switched at all.
class InputMethodSwitcher : public QObject
{
    Q_OBJECT
public:
    explicit InputMethodSwitcher(InputMethodFramework &framework, QObject *parent = nullptr);

    // The focus moved from old to now (connected to QApplication::focusChanged).
    void focusChanged(QWidget *old, QWidget *now);

private:
    bool ready();

    InputMethodFramework &m_framework;
    bool m_asked = false;
    QString m_default;
    QStringList m_installed;
    QString m_active;
};
