// The shared frame, heading and note of the maintenance windows.
#include "maintenance/maintenanceshared.h"

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>

namespace maintenance {

void makeFixedDialog(QDialog *dialog, int width, int height)
{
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
    note->setFocusPolicy(Qt::NoFocus);
    return note;
}

} // namespace maintenance
