// The program's file dialogs: Qt's own dialog, every text in Chinese (sizes and dates
// included), its columns wide enough, the filter entries shown as written.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace Dialogs {

enum class FileDialogKind { Open, Folder, Save };

// Makes `dialog` the program's file dialog of that kind: Qt's own widgets, the filter names
// without their patterns repeated, sizes ("303 字节", "1.8 MB") and dates ("2026-12-21 09:30")
// in the program's locale, columns fitted to them, and a size that leaves the names room.
void prepareFileDialog(QFileDialog &dialog, FileDialogKind kind);

// Runs such a dialog modally: `start` is the folder to open in, or for saving the proposed
// file's path. Returns the chosen path, empty when cancelled.
QString runFileDialog(QWidget *parent, FileDialogKind kind, const QString &title,
    const QString &start, const QString &filter);

} // namespace Dialogs
