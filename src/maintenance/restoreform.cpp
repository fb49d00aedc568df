// The restore window: the file box, the file-open dialog, and the checked restore.
#include "maintenance/restoreform.h"

#include "maintenance/filesafety.h"
#include "maintenance/maintenanceshared.h"
#include "maintenance/serverside.h"
#include "store/connection.h"
#include "store/errors.h"
#include "store/settings.h"
#include "widgets/dialogs.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

// Runs a restore from a file the clerk types or picks. open fills the box through prepare and
// shows the window; the choose button may replace the path, and the restore button passes the text
// to restoreDatabase. The window closes as accepted only after a successful restore, while a
// refusal or a DataError leaves it open for another try. The connection is held by reference and
// must outlive the window.
TrestoreForm::TrestoreForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("restoreForm"));
    const auto controls = maintenance::makePathDialog(this, QStringLiteral("数据恢复"),
        QStringLiteral("还原文件"), QStringLiteral("选择文件"), QStringLiteral("恢复"));
    m_file = controls.path;
    m_choose = controls.choose;
    m_restore = controls.action;
    m_cancel = controls.cancel;

    connect(m_restore, &QPushButton::clicked, this, &TrestoreForm::BitBtn1Click);
    connect(m_choose, &QPushButton::clicked, this, &TrestoreForm::BitBtn2Click);
    connect(m_cancel, &QPushButton::clicked, this, &TrestoreForm::BitBtn3Click);
}

// Sets the path afresh at each opening, so text left from an earlier use is lost, and reads the
// connected clerks anew.
void TrestoreForm::prepare()
{
    // On a server the backup is the dump in the backup folder.
    m_file->setText(m_db.onServer()
            ? QDir(paths::backupFolder())
                  .filePath(QString::fromLatin1(maintenance::serverBackupFileName))
            : paths::programFolder() + QStringLiteral("backup"));
    maintenance::showSessions(this, m_db,
        QStringLiteral("恢复先检查所选的 pg_dump 备份文件，再在一个事务中用其中的数据替换服务器"
                       "上的全部数据；有其他操作人员连接时不能恢复。"));
}

void TrestoreForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

void TrestoreForm::BitBtn1Click()
{
    const QString title = QString::fromUtf8(maintenance::messageTitle);
    if (m_file->text().trimmed().isEmpty()) {
        Dialogs::error(this, title, QStringLiteral("还原文件名称不能为空！"));
        m_file->setFocus();
        return;
    }
    // Asked at the click, not just at opening, because clerks may have connected since. The helper
    // has already told the clerk why, so nothing more is shown here.
    if (maintenance::refuseWhileOthersWork(this, m_db, QStringLiteral("恢复数据")))
        return;
    try {
        maintenance::restoreDatabase(m_db, m_file->text());
    } catch (const DataError &e) {
        // Only DataError is handled here; any other exception passes on to the caller.
        Dialogs::error(this, title, QStringLiteral("数据恢复失败，原数据未作改动：") + e.text());
        return;
    }
    Dialogs::warning(this, title, QStringLiteral("恭喜，您已经恢复数据成功！"));
    accept();
}

void TrestoreForm::BitBtn2Click()
{
    const QString file = Dialogs::openFileName(this, QStringLiteral("选择还原文件"),
        paths::backupFolder(),
        m_db.onServer() ? QStringLiteral("*.pgdump (*.pgdump)") : QStringLiteral("*.qvb (*.qvb)"));
    // An empty result leaves the path already in the box as it was.
    if (!file.isEmpty())
        m_file->setText(file);
}

void TrestoreForm::BitBtn3Click() { reject(); }
