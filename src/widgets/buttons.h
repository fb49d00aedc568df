// Push buttons of the function windows, which Enter presses only when they have the focus.
#pragma once

#include <QString>
#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QWidget;

// A button with its given object name that is never a default button: Enter in a text box
// moves the focus (the Enter key rule) instead of pressing it; Enter on the focused button
// presses it.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption);
// A row holding the buttons centred.
QHBoxLayout *centredButtonRow(std::initializer_list<QPushButton *> buttons);
