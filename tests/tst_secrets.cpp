// Secrets in memory: wiping leaves other holders' text alone unless asked, the login window
// wipes the typed password, and the database key kept in locked memory still opens the file.
#include "fixture.h"

#include "app/loginform.h"
#include "app/windows.h"
#include "store/errors.h"
#include "store/secret.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>
#include <memory>

class SecretsTest : public QObject
{
    Q_OBJECT

private slots:
    void wipeOnlyTouchesItsOwnText();
    void wipeSharedReachesEveryHolder();
    void loginWipesTypedPassword_data();
    void loginWipesTypedPassword();
    void lockedKeyReopensTheFile();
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

GDZC_TEST_MAIN(SecretsTest)
#include "tst_secrets.moc"
