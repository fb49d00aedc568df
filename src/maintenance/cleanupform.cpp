// The cleanup window: the note, the red button and the three deletes.
#include "maintenance/cleanupform.h"

#include "maintenance/filesafety.h"
#include "maintenance/maintenanceshared.h"
#include "maintenance/progressform.h"
#include "store/connection.h"
#include "store/enginetick.h"
#include "store/statement.h"
#include "widgets/buttons.h"
#include "widgets/dialogs.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TsjqlForm::TsjqlForm(Connection &db, TysgcForm *progress, QWidget *parent)
    : QDialog(parent)
    , m_progress(progress)
    , m_sjql(new Statement(db, QString(), this))
{
    setObjectName(QStringLiteral("sjqlForm"));
    setWindowTitle(QStringLiteral("数据清理"));
    maintenance::makeFixedDialog(this, 360, 300);
    m_sjql->setObjectName(QStringLiteral("ADOQ_sjql"));

    m_start = makeButton(this, "BitBtn1", QStringLiteral("开始清理"));
    m_start->setMinimumHeight(56);
    QFont big = m_start->font();
    big.setPointSize(16);
    big.setBold(true);
    m_start->setFont(big);
    m_start->setStyleSheet(QStringLiteral("color: red;"));
    m_note = maintenance::makeNote(this,
        { QStringLiteral("    "), QStringLiteral("    系统数据只能清理一次，请慎重使"),
            QStringLiteral("用本功能。本功能只清除各项单据及帐"),
            QStringLiteral("务数据，系统各项基本档案各项数据不"),
            QStringLiteral("在清理范围，继续保留。如需清除请用"), QStringLiteral("户自行删除。"),
            QStringLiteral("    操作日志不在清理范围，全部保留。") });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_start);
    layout->addWidget(m_note, 1);
    connect(m_start, &QPushButton::clicked, this, &TsjqlForm::BitBtn1Click);
}

void TsjqlForm::open()
{
    maintenance::showSessions(this, m_sjql->connection(),
        QStringLiteral("清理的三项删除在一个事务中进行：全部完成，或者出错时全部不做；有其他"
                       "操作人员连接时不能清理。"));
    Dialogs::showModal(this);
}

void TsjqlForm::BitBtn1Click()
{
    if (maintenance::refuseWhileOthersWork(this, m_sjql->connection(), QStringLiteral("清理数据")))
        return;
    m_progress->showWorking(
        QStringLiteral("清理数据"), QStringLiteral("正在清理，请稍候......"), this);
    TysgcForm *progress = m_progress;
    QList<int> deleted;
    Connection &db = m_sjql->connection();
    try {
        // Each delete runs aside while this thread keeps the box painted: a large register,
        // or another program's lock the engine waits for, takes seconds.
        EngineTicker ticker([progress] { progress->keepPainted(); });
        const auto deleteAll = [&] {
            deleted.clear();
            for (const char *sql : { "Delete From [固定资产]", "Delete From [固定资产借出]",
                     "Delete From [固定资产维修]" }) {
                m_sjql->setSql(QString::fromUtf8(sql));
                ticker.runAside([this, &deleted] { deleted << m_sjql->execSQL(); });
            }
        };
        // On a server the three deletes are one transaction: all of them or none. The file
        // keeps what was deleted before a failing delete.
        if (db.onServer())
            db.transaction(deleteAll);
        else
            deleteAll();
    } catch (...) {
        m_progress->close();
        if (db.onServer())
            deleted.clear(); // rolled back
        maintenance::recordCleanup(db, deleted, true);
        throw;
    }
    maintenance::recordCleanup(db, deleted, false);
    m_progress->close();
    Dialogs::warning(
        this, QString::fromUtf8(maintenance::messageTitle), QStringLiteral("数据清理完毕！"));
    close();
}
