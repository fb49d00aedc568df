// Pieces the maintenance windows share: their fixed-size frame, the red heading and the note.
#pragma once

#include <QStringList>

class Connection;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace maintenance {
// Fixed size, only a system-menu close box, centred on the screen when shown.
void makeFixedDialog(QDialog *dialog, int width, int height);
// The heading in large red decorative type ("数据备份", "数据恢复").
QLabel *makeHeading(QWidget *parent, const QString &text);
// The read-only note in red on a pale background, shown line by line as given.
QPlainTextEdit *makeNote(QWidget *parent, const QStringList &lines);
// The controls of a window that works on one path: the heading, the labelled path box
// ("Edit1") with its choose button ("BitBtn2") beside it, and the action ("BitBtn1") and
// 取消 ("BitBtn3") centred below.
struct PathDialog
{
    QLineEdit *path;
    QPushButton *choose;
    QPushButton *action;
    QPushButton *cancel;
};
// Lays out a fixed 420 by 230 path window with its title and heading `title`.
PathDialog makePathDialog(QDialog *dialog, const QString &title, const QString &pathLabel,
                          const QString &chooseText, const QString &actionText);
// On a server, lines at the foot of the window saying what it does there (`serverWork`) and
// naming the other clerks connected (read anew at every call); nothing on the file, where the
// window's own text says what it does and the program cannot know who else works.
void showSessions(QDialog *dialog, Connection &db, const QString &serverWork);
// True, after telling the clerk who they are, when other clerks are connected to the server
// register: restore, compaction and cleanup wait until they have left.
bool refuseWhileOthersWork(QWidget *parent, Connection &db, const QString &what);
// The texts of every message box of these windows.
inline const char *const messageTitle = "提示信息";
} // namespace maintenance
