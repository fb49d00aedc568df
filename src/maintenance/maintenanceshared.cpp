// The shared frame, heading and note of the maintenance windows.
#include "maintenance/maintenanceshared.h"
#include <QLayout>
#include "widgets/dialogs.h"
#include "store/sessions.h"
#include "store/connection.h"

#include "widgets/buttons.h"
#include "widgets/inputrules.h"

#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace maintenance {

// Builds the common parts of the maintenance windows and handles their dealings with other
// connected clerks. makePathDialog sets the frame first, then creates the path controls, lays them
// out around a heading and hands back pointers to the controls a window must connect. showSessions
// later adds a label below that layout and makes the window taller. refuseWhileOthersWork asks for
// the same list of other sessions, but as a gate before an action. Widgets made here belong to the
// parent they are given, so callers never delete them.
void makeFixedDialog(QDialog *dialog, int width, int height)
{
    // CustomizeWindowHint drops the default title bar hints, so title, system menu and close box
    // must each be named to appear.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFixedSize(width, height);
}

QLabel *makeHeading(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("Noto Serif CJK SC"));
    font.setPointSize(26);
    font.setBold(true);
    font.setItalic(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPlainTextEdit *makeNote(QWidget *parent, const QStringList &lines)
{
    auto *note = new QPlainTextEdit(parent);
    note->setObjectName(QStringLiteral("Memo1"));
    note->setReadOnly(true);
    note->setLineWrapMode(QPlainTextEdit::NoWrap);
    note->setPlainText(lines.join(QLatin1Char('\n')));
    note->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: red; background: rgb(255, 251, 230); }"));
    // Without focus the note stays out of the tab order and shows no text cursor.
    note->setFocusPolicy(Qt::NoFocus);
    return note;
}

// The dialog must not have a layout yet, since Qt refuses a second one; call this once per dialog.
// The returned struct only borrows its pointers, which are valid as long as the dialog lives.
PathDialog makePathDialog(QDialog *dialog, const QString &title, const QString &pathLabel,
                          const QString &chooseText, const QString &actionText)
{
    dialog->setWindowTitle(title);
    makeFixedDialog(dialog, 420, 230);
    PathDialog d;
    d.path = new QLineEdit(dialog);
    d.path->setObjectName(QStringLiteral("Edit1"));
    auto *label = new QLabel(pathLabel, dialog);
    label->setObjectName(QStringLiteral("Label2"));
    label->setBuddy(d.path);
    d.choose = makeButton(dialog, "BitBtn2", chooseText);
    d.action = makeButton(dialog, "BitBtn1", actionText);
    d.cancel = makeButton(dialog, "BitBtn3", QStringLiteral("取消"));

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(d.path, 1);
    pathRow->addWidget(d.choose);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(makeHeading(dialog, title));
    layout->addWidget(label);
    layout->addLayout(pathRow);
    // The stretch takes the spare height, which keeps the button row at the bottom edge.
    layout->addStretch(1);
    layout->addLayout(centredButtonRow({ d.action, d.cancel }));
    installEnterKeyRule(dialog);
    return d;
}

void showSessions(QDialog *dialog, Connection &db, const QString &serverWork)
{
    if (!db.onServer())
        return;
    auto *line = dialog->findChild<QLabel *>(QStringLiteral("sessionsLabel"));
    // The label is found by its object name, so a later call rewrites its text instead of adding
    // another.
    if (!line) {
        line = new QLabel(dialog);
        line->setObjectName(QStringLiteral("sessionsLabel"));
        line->setWordWrap(true);
        if (dialog->layout())
            dialog->layout()->addWidget(line);
        // Recorded once, before the window grows. Each call computes from this height, so repeated
        // calls do not make the window taller and taller.
        dialog->setProperty("heightOnFile", dialog->height());
    }
    const auto others = sessions::others(db);
    line->setText(QStringLiteral("数据库在服务器上：") + serverWork + QLatin1Char('\n')
        + (others.isEmpty() ? QStringLiteral("当前没有其他操作人员连接到数据库服务器。")
                            : QStringLiteral("当前连接到数据库服务器的其他操作人员：")
                    + sessions::describe(others)));
    // The window keeps its fixed width and grows by the lines the server adds.
    if (const QLayout *layout = dialog->layout()) {
        // The wrapped text gets the width inside the margins: 420 wide with margins of 11 leaves
        // 398. The label's height at that width plus one spacing is added to the recorded height,
        // 230 for a path window.
        const QMargins m = layout->contentsMargins();
        dialog->setFixedHeight(dialog->property("heightOnFile").toInt()
            + line->heightForWidth(dialog->width() - m.left() - m.right()) + layout->spacing());
    }
}

bool refuseWhileOthersWork(QWidget *parent, Connection &db, const QString &what)
{
    const auto others = sessions::others(db);
    if (others.isEmpty())
        return false;
    // Both values go into one arg call, so a percent sign in the first cannot be taken for a
    // placeholder by the second.
    Dialogs::error(parent, QString::fromUtf8(messageTitle),
        QStringLiteral("以下操作人员正在使用系统，请他们退出后再%1：%2")
            .arg(what, sessions::describe(others)));
    return true;
}

} // namespace maintenance
