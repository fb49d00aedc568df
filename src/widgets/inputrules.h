// The typing filters, the Enter key rule and the aqua focus colouring, installed by windows.
#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
class QWidget;

enum class TypingFilter {
    SignedDecimal,   // 0-9 . -
    SignedInteger,   // 0-9 -
    UnsignedDecimal, // 0-9 .
    UnsignedInteger  // 0-9
};

// Whether a typed character passes the filter (backspace always does).
bool typingFilterAccepts(TypingFilter filter, QChar c);
// Installs the filter on a box: characters outside its set are discarded as typed.
// Works on QLineEdit and on editable QComboBox.
void installTypingFilter(QWidget *box, TypingFilter filter);

// Enter key rule: the window sees every key first; Enter is swallowed and the focus
// moves to the next control in the tab order, as Tab would. On a focused push button
// Enter presses the button instead.
void installEnterKeyRule(QWidget *window);

// Aqua focus colouring: the focused text box gets RGB(0,255,255) with blue text, the
// others the window colour with black text. Applies to the window's QLineEdits.
void installFocusColouring(QWidget *window);

// The input-method name handed over at start-up; text boxes for free text carry it.
void setInputMethodName(const QString &name);
QString inputMethodName();
// Marks a free-text box with the input-method name (dynamic property "inputMethod").
void applyInputMethod(QWidget *box);
