// The folder picker: a folders-only tree of the file system, right click selecting.
#include "maintenance/selectdirectoryform.h"

#include "maintenance/maintenanceshared.h"
#include "widgets/buttons.h"

#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// Lets the clerk pick a folder from a tree and writes its path into a line edit, m_folderBox.
// prepare puts the tree on a starting folder, the event filter makes right clicks move the current
// item too, and the confirm button reads that current item. The tree's current index is thus the
// one record of the choice. Cancelling leaves the line edit untouched.
TselctdirectoryForm::TselctdirectoryForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("selctdirectoryForm"));
    setWindowTitle(QStringLiteral("硬盘备份路径选择"));
    maintenance::makeFixedDialog(this, 340, 420);

    auto *group = new QGroupBox(QStringLiteral("选择路径"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QString());
    m_tree = new QTreeView(group);
    m_tree->setObjectName(QStringLiteral("ShellTreeView1"));
    m_tree->setModel(m_model);
    // Column 0 holds the name; with the model's four columns, 1 to 3 (size, type, date) are
    // hidden. The model must be set first, as the view has no columns before that.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->header()->hide();
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse events of an item view arrive at its viewport, so a filter on the tree itself would
    // miss them.
    m_tree->viewport()->installEventFilter(this);
    auto *inner = new QVBoxLayout(group);
    inner->addWidget(m_tree);

    m_ok = makeButton(this, "BitBtn1", QStringLiteral("确定"));
    m_cancel = makeButton(this, "BitBtn2", QStringLiteral("取消"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(centredButtonRow({ m_ok, m_cancel }));

    connect(m_ok, &QPushButton::clicked, this, &TselctdirectoryForm::BitBtn1Click);
    connect(m_cancel, &QPushButton::clicked, this, &TselctdirectoryForm::BitBtn2Click);
}

void TselctdirectoryForm::prepare(const QString &folder)
{
    m_tree->clearSelection();
    // Clearing the selection leaves the current index in place, and that index is what the confirm
    // button reads.
    m_tree->setCurrentIndex({});
    const QModelIndex index = QDir(folder).exists() ? m_model->index(folder) : QModelIndex();
    if (index.isValid()) {
        // Opens each ancestor so the folder's row can be seen: for /home/a/b these are /home/a,
        // /home and /.
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            m_tree->expand(up);
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index);
    }
}

void TselctdirectoryForm::BitBtn1Click()
{
    const QModelIndex index = m_tree->currentIndex();
    // With no current folder the box is emptied, and the window still closes as accepted.
    if (m_folderBox)
        m_folderBox->setText(index.isValid() ? m_model->filePath(index) : QString());
    accept();
}

void TselctdirectoryForm::BitBtn2Click() { reject(); }

bool TselctdirectoryForm::eventFilter(QObject *watched, QEvent *event)
{
    // A right click selects the folder under the pointer, as a left click does.
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            const QModelIndex index = m_tree->indexAt(mouse->position().toPoint());
            if (index.isValid())
                m_tree->setCurrentIndex(index);
            // The right press ends here, even on blank space, where the current folder stays as it
            // was. Other buttons go on to the tree's usual handling.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
