// Pieces the maintenance windows share: their fixed-size frame, the red heading and the note.
#pragma once

#include <QStringList>

class QDialog;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace maintenance {
// Fixed size, only a system-menu close box, centred on the screen when shown.
void makeFixedDialog(QDialog *dialog, int width, int height);
// The heading in large red decorative type ("数据备份", "数据恢复").
QLabel *makeHeading(QWidget *parent, const QString &text);
// The read-only note in red on a pale background, shown line by line as given.
QPlainTextEdit *makeNote(QWidget *parent, const QStringList &lines);
// The texts of every message box of these windows.
inline const char *const messageTitle = "提示信息";
} // namespace maintenance
