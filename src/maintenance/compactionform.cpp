// The compaction window: the note, the button, and the compaction with its progress box.
#include "maintenance/compactionform.h"

#include "maintenance/filesafety.h"
#include "maintenance/maintenanceshared.h"
#include "maintenance/progressform.h"
#include "store/errors.h"
#include "widgets/buttons.h"
#include "widgets/dialogs.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Runs the database compaction from a modal window with one button. BitBtn1Click() stops if others
// are at work, otherwise shows the progress box and hands over to maintenance::compactDatabase()
// with a tick that keeps the box painted. Every way out of the compaction closes the box. A
// DataError ends in a warning with this window still open, other exceptions go on to the caller,
// and success closes the window.
const char *const TsjysForm::failureText
    = "压缩失败,可能是其它程序也打开了此数据库，请退出其它程序后再试。";

// The connection and the progress box belong to the caller and must outlive this window.
TsjysForm::TsjysForm(Connection &db, TysgcForm *progress, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_progress(progress)
{
    setObjectName(QStringLiteral("sjysForm"));
    setWindowTitle(QStringLiteral("数据压缩"));
    maintenance::makeFixedDialog(this, 360, 300);

    m_start = makeButton(this, "BitBtn1", QStringLiteral("开始压缩"));
    m_start->setMinimumHeight(56);
    QFont big = m_start->font();
    big.setPointSize(16);
    big.setBold(true);
    m_start->setFont(big);
    m_note = maintenance::makeNote(this,
        { QString(), QStringLiteral("    随着输入数据的增多，数据库文件"),
            QStringLiteral("自然会相应加大。本系统具有数据压缩"),
            QStringLiteral("功能，以便于更快地搜索数据。用户在"),
            QStringLiteral("使用本功能前必须关闭主窗口以外的其"), QStringLiteral("它所有窗口。"),
            QString() });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_start);
    layout->addWidget(m_note, 1);
    connect(m_start, &QPushButton::clicked, this, &TsjysForm::BitBtn1Click);
}

void TsjysForm::open()
{
    maintenance::showSessions(this, m_db,
        QStringLiteral("压缩对各数据表执行 VACUUM (ANALYZE)，回收删除的数据留下的空间并更新"
                       "统计信息；有其他操作人员连接时不能压缩。"));
    Dialogs::showModal(this);
}

void TsjysForm::BitBtn1Click()
{
    const QString title = QString::fromUtf8(maintenance::messageTitle);
    // Checked before the box is shown, so this early return has nothing to close.
    if (maintenance::refuseWhileOthersWork(this, m_db, QStringLiteral("压缩数据")))
        return;
    m_progress->showWorking(
        QStringLiteral("压缩数据"), QStringLiteral("正在压缩，请稍候......"), this);
    TysgcForm *progress = m_progress;
    try {
        // Unless the database is on a server, this closes the connection and opens it again on the
        // replaced file.
        maintenance::compactDatabase(m_db, [progress] { progress->keepPainted(); });
    } catch (const DataError &e) {
        // The box goes first, so that it cannot cover the message. The fixed text, and on
        // its own line what really went wrong (a full disk is not another program holding
        // the file).
        m_progress->close();
        Dialogs::warning(
            this, title, QString::fromUtf8(failureText) + QLatin1Char('\n') + e.text());
        // Skips the success message and close(), so the operator can try again.
        return;
    } catch (...) {
        m_progress->close();
        throw;
    }
    m_progress->close();
    Dialogs::warning(this, title, QStringLiteral("恭喜，您已经压缩数据成功！"));
    close();
}
