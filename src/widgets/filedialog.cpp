// Qt's file dialog in the program's words and widths.
#include "widgets/filedialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace Dialogs {

namespace {

// Qt's file model writes sizes and dates in the system's locale (English on a terminal
// without a Chinese locale); this proxy writes them in the program's.
class LocalisedFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // QFileSystemModel's column order, with the name at 0. An identity proxy moves nothing, so the
    // same numbers serve the source model and the dialog's header.
    static constexpr int sizeColumn = 1;
    static constexpr int typeColumn = 2;
    static constexpr int dateColumn = 3;

    // The traditional format divides by 1024 and keeps one decimal, so 1536 bytes become 1.5 in
    // the kilobyte unit.
    static QString sizeText(qint64 bytes)
    {
        return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    }
    static QString dateText(const QDateTime &when)
    {
        return QLocale().toString(when, QStringLiteral("yyyy-MM-dd HH:mm"));
    }

    // Replaces only the display text of the columns after the name. Icons, alignment and other
    // roles, and a source that is not a QFileSystemModel, go straight to the base class.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        // The index belongs to the proxy, while fileInfo() needs one of the file model's own,
        // hence the mapping.
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case sizeColumn:
            return info.isDir() ? QString() : sizeText(info.size());
        case dateColumn:
            return dateText(info.lastModified());
        case typeColumn:
            // Files are named by their type's Chinese description; the few words Qt's
            // translation leaves in English are put here.
            if (info.isDir())
                return QStringLiteral("文件夹");
            // Any other type text leaves the switch and is returned as Qt gives it.
            if (const QString type = QIdentityProxyModel::data(index, role).toString();
                type == QLatin1String("Shortcut"))
                return QStringLiteral("快捷方式");
            else if (type == QLatin1String("Unknown"))
                return QStringLiteral("未知");
            break;
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void prepareFileDialog(QFileDialog &dialog, FileDialogKind kind)
{
    // The proxy model and the tree view used below belong to Qt's own widget dialog; a native one
    // would have neither.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    switch (kind) {
    case FileDialogKind::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case FileDialogKind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case FileDialogKind::Save:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    // The dialog makes its file model the proxy's source, which is what data() casts to. The
    // dialog is also the proxy's parent and deletes it.
    dialog.setProxyModel(new LocalisedFileColumns(&dialog));

    // Columns as wide as their longest usual text, the name taking the rest.
    if (auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        const QFontMetrics metrics(list->font());
        const int padding = 3 * metrics.averageCharWidth() + 8;
        QHeaderView *header = list->header();
        // Otherwise the date column would also take spare width, which is meant for the name.
        header->setStretchLastSection(false);
        header->setMinimumSectionSize(40);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        // Indexed by column number; the 0 stands in for the stretched name column, which the loop
        // skips. The size sample lies just under 1 GiB, so it prints as 1023.0 in megabytes, four
        // digits before the point.
        const int widths[] = { 0,
            metrics.horizontalAdvance(LocalisedFileColumns::sizeText(1023LL * 1024 * 1024 + 1000)),
            metrics.horizontalAdvance(QStringLiteral("Windows BMP 图像")),
            metrics.horizontalAdvance(
                LocalisedFileColumns::dateText(QDateTime(QDate(2026, 12, 28), QTime(23, 58)))) };
        for (int column = 1; column < 4; ++column) {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            // The header's title counts too: with a sample of 90 pixels, a title of 110 and
            // padding of 29, the column gets 139.
            header->resizeSection(column,
                qMax(widths[column],
                    metrics.horizontalAdvance(
                        header->model()->headerData(column, Qt::Horizontal).toString()))
                    + padding);
        }
    }
    // Only enlarges: a width of 640 becomes 820, while 1000 stays.
    dialog.resize(qMax(dialog.width(), 820), qMax(dialog.height(), 480));
}

QString runFileDialog(QWidget *parent, FileDialogKind kind, const QString &title,
    const QString &start, const QString &filter)
{
    QFileDialog dialog(parent, title);
    prepareFileDialog(dialog, kind);
    // Entries are separated by ";;", so "A (*.a);;B (*.b)" gives two choices.
    if (!filter.isEmpty())
        dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    // A proposed path is split: "/data/list.pdf" opens /data with list.pdf filled in. A start that
    // is an existing folder takes the other branch even when saving, and an empty one leaves the
    // dialog's own folder.
    if (kind == FileDialogKind::Save && !start.isEmpty() && !QFileInfo(start).isDir()) {
        dialog.setDirectory(QFileInfo(start).absolutePath());
        dialog.selectFile(QFileInfo(start).fileName());
    } else if (!start.isEmpty()) {
        dialog.setDirectory(start);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // None of the three file modes allows several choices, so the first is the only one.
    return dialog.selectedFiles().constFirst();
}

} // namespace Dialogs
