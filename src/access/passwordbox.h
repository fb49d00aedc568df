// The password text box of the login, re-login, new-operator and password-change windows.
#pragma once

class QLineEdit;
class QWidget;

// A text box with its given object name that shows "*" for each character typed.
QLineEdit *makePasswordBox(QWidget *parent, const char *name);
