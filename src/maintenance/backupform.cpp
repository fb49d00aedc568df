// The backup window: the folder box, the picker, and the backup through a checked copy.
#include "maintenance/backupform.h"

#include "maintenance/filesafety.h"
#include "maintenance/maintenanceshared.h"
#include "maintenance/selectdirectoryform.h"
#include "maintenance/serverside.h"
#include "store/errors.h"
#include "store/settings.h"
#include "widgets/dialogs.h"

#include <QLineEdit>
#include <QPushButton>

// Lets the operator pick a folder and writes the database backup into it through
// maintenance::backupDatabase. The constructor builds the controls, hands the folder box to the
// picker and connects the buttons. open() runs prepare() and then shows the window modally, and
// BitBtn1Click reads the target from the folder box when pressed. The picker may be null, in which
// case choosing a folder does nothing and the path can only be typed.
TbackupForm::TbackupForm(Connection &db, TselctdirectoryForm *picker, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_picker(picker)
{
    setObjectName(QStringLiteral("backupForm"));
    const auto controls = maintenance::makePathDialog(this, QStringLiteral("数据备份"),
        QStringLiteral("备份目录"), QStringLiteral("选择目录"), QStringLiteral("备份"));
    m_folder = controls.path;
    m_choose = controls.choose;
    m_backup = controls.action;
    m_cancel = controls.cancel;

    if (m_picker)
        m_picker->setFolderBox(m_folder);
    connect(m_backup, &QPushButton::clicked, this, &TbackupForm::BitBtn1Click);
    connect(m_choose, &QPushButton::clicked, this, &TbackupForm::BitBtn2Click);
    connect(m_cancel, &QPushButton::clicked, this, &TbackupForm::BitBtn3Click);
}

void TbackupForm::prepare()
{
    // Set on every opening, so a folder entered earlier is not remembered.
    m_folder->setText(paths::programFolder() + QStringLiteral("backup"));
    maintenance::showSessions(this, m_db,
        QStringLiteral("备份用 pg_dump 把服务器上的数据写入备份目录中的 %1（先写临时文件，经 "
                       "pg_restore 检查后才替换原来的备份）。")
            .arg(QString::fromLatin1(maintenance::serverBackupFileName)));
}

void TbackupForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

void TbackupForm::BitBtn1Click()
{
    const QString title = QString::fromUtf8(maintenance::messageTitle);
    try {
        maintenance::backupDatabase(m_db, m_folder->text());
    } catch (const DataError &e) {
        // A DataError is shown with its reason and the window stays open, so another folder can be
        // tried. Only a completed backup reaches accept().
        Dialogs::error(this, title, QStringLiteral("备份失败：") + e.text());
        return;
    }
    Dialogs::warning(this, title, QStringLiteral("恭喜，您已经备份数据成功！"));
    accept();
}

void TbackupForm::BitBtn2Click()
{
    if (!m_picker)
        return;
    // The picker is given the text now in the box, including one typed by hand.
    m_picker->prepare(m_folder->text());
    Dialogs::showModal(m_picker);
}

void TbackupForm::BitBtn3Click() { reject(); }
