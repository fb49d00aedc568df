// The one-at-a-time lock of a job: pg_try_advisory_lock on a server, flock on a side file.
#include "store/runlock.h"

#include "store/connection.h"
#include "store/engine.h"
#include "store/errors.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

RunLock::RunLock(Connection &db, const QString &job)
    : m_db(db)
    , m_server(db.onServer())
{
    if (m_server) {
        // A session lock, so that it holds across the job's transactions and goes with a
        // broken connection.
        const QByteArray digest
            = QCryptographicHash::hash("gdzc:" + job.toUtf8(), QCryptographicHash::Sha256);
        std::memcpy(&m_key, digest.constData(), sizeof m_key);
        const auto q = db.engine().prepare(QStringLiteral("select pg_try_advisory_lock(:k)"));
        q->bindInt(0, m_key);
        m_held = q->step() && q->integer(0) != 0;
        return;
    }
    // A lock file beside the database: the file's own locks are the engine's, and a second
    // descriptor of it closed in this program would drop them.
    const QByteArray path
        = QFile::encodeName(db.databasePath() + QLatin1Char('.') + job + QStringLiteral(".lock"));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw DataError(QStringLiteral("无法建立锁文件：%1").arg(QFile::decodeName(path)));
    m_held = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

RunLock::~RunLock()
{
    if (m_server) {
        if (m_held && m_db.connected()) {
            try {
                const auto q
                    = m_db.engine().prepare(QStringLiteral("select pg_advisory_unlock(:k)"));
                q->bindInt(0, m_key);
                q->step();
            } catch (const DataError &) { } // the session's end frees it
        }
        return;
    }
    if (m_fd >= 0)
        ::close(m_fd); // frees the flock
}
