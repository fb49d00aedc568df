// The tests' throwaway PostgreSQL server: started once per test process, stopped with it.
#include "testserver.h"

#include <libpq-fe.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <stdexcept>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testserver {

namespace {

// Runs a private PostgreSQL server and hands out databases on it. server() keeps the one instance
// in a local static: its constructor runs initdb, picks a port, starts postgres and waits for an
// answer, and its destructor stops the process. newDatabase and dropDatabase send their statements
// through adminRun, whose call to server() starts the server if it is not yet running.
// prepareChild makes the child processes give up root for the user that account() found.
const QString binaries = QStringLiteral("/usr/lib/postgresql/15/bin/");

// initdb and postgres refuse root: as root they run as the system user the Debian package
// makes; as anybody else, as that user.
struct Account
{
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    QString name;
};

Account account()
{
    Account a;
    if (::getuid() != 0)
        return a;
    const passwd *pw = ::getpwnam("postgres");
    if (!pw)
        throw std::runtime_error("no user 'postgres' to run the test server as");
    a.uid = pw->pw_uid;
    a.gid = pw->pw_gid;
    a.name = QStringLiteral("postgres");
    return a;
}

void prepareChild(QProcess &p, const Account &a, bool dieWithParent)
{
    p.setChildProcessModifier([a, dieWithParent] {
        if (::getuid() == 0) {
            ::setgroups(0, nullptr);
            // The group goes first, because after setuid has given up root setgid is no longer
            // permitted. _exit ends the forked child without running the exit handlers it shares
            // with the parent.
            if (::setgid(a.gid) != 0 || ::setuid(a.uid) != 0)
                ::_exit(126);
        }
        // Set after the change of user (which clears it): the server dies with the tests.
        if (dieWithParent)
            ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
    });
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Binding to port 0 lets the system choose a free port, and getsockname tells which one it
    // was.
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw std::runtime_error("no free port for the test server");
    return ntohs(address.sin_port);
}

class Server
{
public:
    Server()
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the test server");
        const Account a = account();
        // QTemporaryDir makes a folder that its owner alone can enter, so under root it must be
        // given to the user the server will run as.
        if (::chown(QFile::encodeName(m_dir.path()).constData(), a.uid, a.gid) != 0)
            throw std::runtime_error("cannot hand the test server's folder to its user");
        m_data = m_dir.path() + QStringLiteral("/data");
        QProcess init;
        prepareChild(init, a, false);
        init.setProcessChannelMode(QProcess::MergedChannels);
        // With trust authentication the connection strings below need no password.
        init.start(binaries + QStringLiteral("initdb"),
            { QStringLiteral("-D"), m_data, QStringLiteral("-A"), QStringLiteral("trust"),
                QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
                QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
                QStringLiteral("--no-sync") });
        if (!init.waitForFinished(120000) || init.exitCode() != 0)
            throw std::runtime_error("initdb failed: " + init.readAll().toStdString());
        // Chosen after the slow initdb, because the number is no longer reserved once freePort has
        // closed its socket.
        m_port = freePort();
        prepareChild(m_server, a, true);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(m_dir.path() + QStringLiteral("/server.log"));
        // The socket goes into the temporary folder, which socketAddress names as host. The data
        // need not survive a crash, so fsync and full page writes are turned off for speed.
        m_server.start(binaries + QStringLiteral("postgres"),
            { QStringLiteral("-D"), m_data, QStringLiteral("-k"), m_dir.path(),
                QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-c"),
                QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("-c"),
                QStringLiteral("fsync=off"), QStringLiteral("-c"),
                QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
                QStringLiteral("max_connections=40") });
        if (!m_server.waitForStarted(10000))
            throw std::runtime_error("the test server did not start");
        // 300 tries with 50 ms between them wait about 15 seconds. A server process that has ended
        // breaks the loop early, and its log goes into the exception.
        for (int i = 0; i < 300; ++i) {
            if (PQping(admin().toUtf8().constData()) == PQPING_OK)
                return;
            if (m_server.state() == QProcess::NotRunning)
                break;
            QThread::msleep(50);
        }
        QFile log(m_dir.path() + QStringLiteral("/server.log"));
        log.open(QIODevice::ReadOnly);
        throw std::runtime_error("the test server did not answer: " + log.readAll().toStdString());
    }
    ~Server()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        // Fast shutdown: sessions end, the server stops at once.
        ::kill(pid_t(m_server.processId()), SIGINT);
        // If sessions hold up the shutdown for 15 seconds, SIGQUIT stops the server without a
        // clean end.
        if (!m_server.waitForFinished(15000)) {
            ::kill(pid_t(m_server.processId()), SIGQUIT);
            m_server.waitForFinished(5000);
        }
    }
    QString socketAddress() const
    {
        return QStringLiteral("host=%1 port=%2 user=postgres").arg(m_dir.path()).arg(m_port);
    }
    QString tcp() const
    {
        return QStringLiteral("host=127.0.0.1 port=%1 user=postgres").arg(m_port);
    }
    QString admin() const { return socketAddress() + QStringLiteral(" dbname=postgres"); }

private:
    QTemporaryDir m_dir { QDir::tempPath() + QStringLiteral("/gdzc-pg-XXXXXX") };
    QString m_data;
    int m_port = 0;
    QProcess m_server;
};

Server &server()
{
    // If the constructor throws, the static stays uninitialised and the next call tries to start a
    // server again.
    static Server s;
    return s;
}

void adminRun(const QByteArray &sql)
{
    PGconn *c = PQconnectdb(server().admin().toUtf8().constData());
    PGresult *r = PQexec(c, sql.constData());
    // Meant for commands without a result set: a select would end as PGRES_TUPLES_OK and count as
    // failed.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // Copied, because PQfinish frees the connection's message buffer.
    const std::string message = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok)
        throw std::runtime_error("test server: " + message);
}

} // namespace

bool wanted() { return qgetenv("GDZC_TEST_ENGINE") == "server"; }

QString newDatabase()
{
    static int count = 0;
    const QString name = QStringLiteral("gdzc_t%1_%2").arg(::getpid()).arg(++count);
    adminRun("create database " + name.toUtf8());
    return server().socketAddress() + QStringLiteral(" dbname=") + name;
}

void dropDatabase(const QString &connectionString)
{
    // A string that names another database, such as postgres, does not match and nothing is
    // dropped. The force option ends sessions still connected, which would otherwise block the
    // drop.
    static const QRegularExpression re(QStringLiteral("dbname=(gdzc_t\\w+)"));
    const auto m = re.match(connectionString);
    if (m.hasMatch())
        adminRun("drop database if exists " + m.captured(1).toUtf8() + " with (force)");
}

QString tcpAddress() { return server().tcp(); }

QString adminConnection() { return server().admin(); }

} // namespace testserver
