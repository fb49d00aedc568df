// Secrets in memory: wiping leaves other holders' text alone unless asked, the login window
// wipes the typed password, and the database key kept in locked memory still opens the file.
#include "fixture.h"

#include "access/passwords.h"
#include "app/loginform.h"
#include "app/windows.h"
#include "app/commands.h"
#include "store/errors.h"
#include "store/secret.h"
#include "store/statement.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QtTest>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// A secret that the test itself never holds in plain form: each byte is kept XORed with a
// mask, so that finding the plain bytes in memory means the program left them there.
struct MaskedSecret
{
    static constexpr char mask = 0x5a;
    QByteArray masked;
    char at(int i) const { return char(masked.at(i) ^ mask); }
    int size() const { return int(masked.size()); }
};

MaskedSecret randomSecret(int length)
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    MaskedSecret s;
    for (int i = 0; i < length; ++i)
        s.masked += char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]
            ^ MaskedSecret::mask);
    return s;
}

// Whether the secret's bytes (as UTF-8, or as UTF-16 when `wide`) stand in the heap or an
// anonymous writable mapping of this process: where stream buffers and strings live.
bool inProcessMemory(const MaskedSecret &secret, bool wide)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    struct Range
    {
        quintptr begin, end;
    };
    std::vector<Range> ranges;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5 || !f.at(1).startsWith("rw"))
            continue;
        const QByteArray path = f.size() > 5 ? f.at(5) : QByteArray();
        if (!path.isEmpty() && path != "[heap]")
            continue;
        const QList<QByteArray> span = f.at(0).split('-');
        ranges.push_back({ span.at(0).toULongLong(nullptr, 16), span.at(1).toULongLong(nullptr, 16) });
    }
    const int fd = ::open("/proc/self/mem", O_RDONLY);
    if (fd < 0)
        qFatal("cannot read /proc/self/mem");
    const int step = wide ? 2 : 1;
    const int needle = secret.size() * step;
    std::vector<char> chunk(1 << 20);
    bool found = false;
    for (const Range &r : ranges) {
        for (quintptr at = r.begin; at < r.end && !found;) {
            const size_t want = std::min<quintptr>(chunk.size(), r.end - at);
            const ssize_t got = ::pread(fd, chunk.data(), want, off_t(at));
            if (got <= 0)
                break;
            for (ssize_t i = 0; i + needle <= got && !found; ++i) {
                bool match = true;
                for (int k = 0; k < secret.size() && match; ++k) {
                    match = chunk[size_t(i + k * step)] == secret.at(k)
                        && (!wide || chunk[size_t(i + k * step + 1)] == 0);
                }
                found = match;
            }
            // Overlap the chunks so that a secret across their border is seen.
            at += quintptr(got > needle ? got - needle : got);
        }
    }
    ::close(fd);
    std::memset(chunk.data(), 0, chunk.size());
    return found;
}

} // namespace

class SecretsTest : public QObject
{
    Q_OBJECT

private slots:
    void wipeOnlyTouchesItsOwnText();
    void wipeSharedReachesEveryHolder();
    void loginWipesTypedPassword_data();
    void loginWipesTypedPassword();
    void lockedKeyReopensTheFile();
    void commandLinePasswordLeavesNoCopy();
};

void SecretsTest::wipeOnlyTouchesItsOwnText()
{
    const QString original = QStringLiteral("kq47") + QString::number(93);
    QString other = original;
    QString mine = other; // shares other's characters
    secret::wipe(mine);
    QVERIFY(mine.isEmpty());
    QCOMPARE(other, original);

    QByteArray bytes = original.toUtf8();
    QByteArray copy = bytes;
    secret::wipe(copy);
    QVERIFY(copy.isEmpty());
    QCOMPARE(bytes, original.toUtf8());

    // Text in read-only memory is let go of, not written.
    QString literal = QStringLiteral("2963");
    secret::wipeShared(literal);
    QVERIFY(literal.isEmpty());
    QCOMPARE(QStringLiteral("2963"), QString::fromLatin1("2963"));
}

void SecretsTest::wipeSharedReachesEveryHolder()
{
    QString held = QStringLiteral("pass") + QString::number(2963);
    QString taken = held;
    secret::wipeShared(taken);
    QVERIFY(taken.isEmpty());
    QCOMPARE(held, QString(8, QChar(0)));
}

void SecretsTest::loginWipesTypedPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("right") << "2963" << true;
    QTest::newRow("wrong") << "2964" << false;
}

void SecretsTest::loginWipesTypedPassword()
{
    QFETCH(QString, typed);
    QFETCH(bool, admitted);
    TestFolder folder;
    folder.connection().close();
    Windows windows;
    TLoginForm *login = windows.loginForm();
    login->show();
    login->ComboBox1()->setCurrentIndex(login->ComboBox1()->findText(QStringLiteral("超级用户")));
    login->ComboBox1Click();
    QTest::keyClicks(login->Edit1(), typed);
    // Shares the box's characters, as every copy of the box's text does.
    const QString seen = login->Edit1()->text();
    QCOMPARE(seen, typed);
    login->BitBtn1Click();
    QCOMPARE(login->isVisible(), !admitted);
    QVERIFY(login->Edit1()->text().isEmpty());
    QCOMPARE(seen, QString(typed.size(), QChar(0)));
}

void SecretsTest::lockedKeyReopensTheFile()
{
    // The kept key is found by a hash of file, password and salt: a wrong password after a
    // right one must not reach the key of the right one, and the right one opens again.
    TestFolder folder;
    folder.connection().close();
    const QString right = connstr::item(
        folder.connection().connectionString(), QStringLiteral("Jet OLEDB:Database Password"));
    Connection db;
    for (const QString &password : { right, QStringLiteral("wrong"), right, right + 'x', right }) {
        db.setConnectionString(connstr::working(folder.folder(), password));
        bool opened = true;
        try {
            db.open();
        } catch (const DataError &) {
            opened = false;
        }
        QCOMPARE(opened, password == right);
        db.close();
    }
}

// A command-line run reads the password from its descriptor: after the run no buffer of the
// process holds it, neither as bytes nor as text.
void SecretsTest::commandLinePasswordLeavesNoCopy()
{
    TestFolder folder;
    const MaskedSecret secret = randomSecret(24);
    {
        QString plain(secret.size(), QChar(' '));
        for (int i = 0; i < secret.size(); ++i)
            plain[i] = QLatin1Char(secret.at(i));
        // The search itself finds a copy that is there.
        QVERIFY(inProcessMemory(secret, true));
        Statement set(folder.connection(),
            QStringLiteral("update [工作人员] set [操作密码]=:czmm where [操作人员]='超级用户'"));
        set.setParam(QStringLiteral("czmm"), passwords::hash(plain));
        set.execSQL();
        secret::wipe(plain);
    }
    folder.connection().close();
    QVERIFY(!inProcessMemory(secret, true));

    int pipeEnds[2];
    QCOMPARE(::pipe(pipeEnds), 0);
    for (int i = 0; i < secret.size(); ++i) {
        const char c = secret.at(i);
        QCOMPARE(::write(pipeEnds[1], &c, 1), ssize_t(1));
    }
    QCOMPARE(::write(pipeEnds[1], "\nmore input\n", 12), ssize_t(12));
    ::close(pipeEnds[1]);

    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const int code = cli::runCommand(
        { QStringLiteral("--depreciation=2024-01"), QStringLiteral("--operator=超级用户") },
        [&] { return cli::readSecretLine(pipeEnds[0]); }, out, err);
    QVERIFY2(code == 0, qPrintable(errText));
    QVERIFY2(!inProcessMemory(secret, false), "the password's bytes are left in memory");
    QVERIFY2(!inProcessMemory(secret, true), "the password's text is left in memory");

    // Only the password's line was taken from the descriptor: nothing was read ahead.
    char rest[16] = {};
    QCOMPARE(::read(pipeEnds[0], rest, sizeof rest), ssize_t(11));
    QCOMPARE(QByteArray(rest), QByteArray("more input\n"));
    ::close(pipeEnds[0]);
}

GDZC_TEST_MAIN(SecretsTest)
#include "tst_secrets.moc"
