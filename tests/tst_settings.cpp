// The settings file: read as plain text exactly, written one line at a time.
#include "fixture.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/schema.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTest>

namespace {

// A file that is missing or can't be opened reads as empty bytes, so a caller comparing contents
// can't tell "no file" from "empty file".
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from this helper alone: a failed open marks the test as failed, but the calling
// test runs on. Truncating drops whatever the fixture had in the file.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// GB18030 is not one of QStringConverter's built-in encodings, so the encoder is looked up by name
// and needs a Qt that has ICU.
QByteArray gb18030(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

} // namespace

// Each test works on a fresh TestFolder and puts bytes in its settings file directly, so the
// expected text does not depend on the code under test. The settings functions called without a
// path are expected to find that same file, so the folder has to exist before the first settings
// call.
class SettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void writing_data();
    void writing();
    void writingNeedsAWritableFolder();
    void lineBreaksAreRefused();
    void commaPasswordKeysTheDatabase();
    void initialPasswordSetting();
};

// Each row gives the raw bytes of a file and what must be read from it. Empty bytes stand for no
// file at all: reading() then writes none.
void SettingsTest::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("present"); // whether DBPassword is in the file

    const QString deflt = QString::fromLatin1(settings::defaultDatabasePassword);
    QTest::newRow("no file") << QByteArray() << "" << deflt << false;
    // A key that is there with nothing after it (Input) gives an empty text, while a key that is
    // absent (DBPassword) gives the default.
    QTest::newRow("key absent") << QByteArray("[vodaduz]\nInput=\n") << "" << deflt << false;
    QTest::newRow("plain") << QByteArray("[vodaduz]\nInput=微软拼音\nDBPassword=secret\n")
                           << "微软拼音"
                           << "secret" << true;
    // An empty password that is written down counts as set, so the default must not take its
    // place.
    QTest::newRow("empty value") << QByteArray("[vodaduz]\nDBPassword=\n") << ""
                                 << "" << true;
    // QSettings would split this value at the comma into a list. Here the comma is part of the
    // password.
    QTest::newRow("comma") << QByteArray("[vodaduz]\nDBPassword=Secret,2026\n") << ""
                           << "Secret,2026" << true;
    // A semicolon or hash inside a value is data. At the start of a line it makes a comment, as
    // the "commented out" row shows.
    QTest::newRow("semicolon") << QByteArray("[vodaduz]\nDBPassword=a;b\n") << ""
                               << "a;b" << true;
    QTest::newRow("hash") << QByteArray("[vodaduz]\nDBPassword=a#b\n") << ""
                          << "a#b" << true;
    QTest::newRow("quotes") << QByteArray("[vodaduz]\nDBPassword=\"x y\"\n") << ""
                            << "\"x y\"" << true;
    QTest::newRow("backslash") << QByteArray("[vodaduz]\nDBPassword=a\\nb\\\\c\\\n") << ""
                               << "a\\nb\\\\c\\" << true;
    // QSettings would take this form for a serialised value and decode it. It has to stay plain
    // text.
    QTest::newRow("variant") << QByteArray("[vodaduz]\nDBPassword=@Variant(\\0\\0\\0\\x7f)\n") << ""
                             << "@Variant(\\0\\0\\0\\x7f)" << true;
    // The line is split at its first equals sign, so "DBPassword==a=b" gives the value "=a=b".
    QTest::newRow("equals inside") << QByteArray("[vodaduz]\nDBPassword==a=b\n") << ""
                                   << "=a=b" << true;
    // Blanks and tabs around the key and the value go, as does the carriage return, but the two
    // blanks inside "p w" are kept.
    QTest::newRow("blanks around") << QByteArray("[vodaduz]\n  DBPassword \t=  p w \t\r\n") << ""
                                   << "p w" << true;
    QTest::newRow("crlf") << QByteArray("[vodaduz]\r\nInput=五笔\r\nDBPassword=x\r\n") << "五笔"
                          << "x" << true;
    QTest::newRow("no final line break") << QByteArray("[vodaduz]\nDBPassword=last") << ""
                                         << "last" << true;
    // Section and key names match in any letter case, and the value keeps its own.
    QTest::newRow("letter case") << QByteArray("[VodaDuz]\ndbpassword=c\nINPUT=i\n") << "i"
                                 << "c" << true;
    QTest::newRow("other section")
        << QByteArray("[other]\nDBPassword=no\n[vodaduz]\nInput=i\n") << "i" << deflt << false;
    QTest::newRow("before any section")
        << QByteArray("DBPassword=no\n[vodaduz]\n") << "" << deflt << false;
    QTest::newRow("commented out")
        << QByteArray("[vodaduz]\n;DBPassword=no\n#Input=x\n") << "" << deflt << false;
    // With a key given twice the first line counts, not the last.
    QTest::newRow("first of two") << QByteArray("[vodaduz]\nDBPassword=one\nDBPassword=two\n") << ""
                                  << "one" << true;
    // The byte order mark stands directly before the section header and must not be read as part
    // of it, or the section would not be found.
    QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBF[vodaduz]\nDBPassword=密码\n") << ""
                              << "密码" << true;
    // Nothing in the file names its encoding, so the reader has to tell GB18030 from UTF-8 by the
    // bytes themselves.
    QTest::newRow("gb18030") << gb18030("[vodaduz]\nInput=搜狗拼音\nDBPassword=口令,壹\n")
                             << "搜狗拼音"
                             << "口令,壹" << true;
}

void SettingsTest::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, input);
    QFETCH(QString, password);
    QFETCH(bool, present);
    TestFolder t;
    // Removed first so that the "no file" row really has none, whatever the fixture created.
    QFile::remove(t.iniPath());
    if (!file.isEmpty())
        writeAll(t.iniPath(), file);
    QCOMPARE(settings::inputMethod(), input);
    QCOMPARE(settings::databasePassword(), password);
    // The overload with a path and the one without must agree on the same file.
    QCOMPARE(settings::databasePassword(t.iniPath()), password);
    QCOMPARE(settings::contains(QStringLiteral("DBPassword")), present);
    // The key is asked for in yet another letter case. The fallback "none" may come back just when
    // the key is absent: for the "empty value" row the answer is an empty text.
    QCOMPARE(settings::value(QStringLiteral("dbPASSWORD"), QStringLiteral("none")),
        present ? password : QStringLiteral("none"));
}

// Rows compare whole files byte for byte, so a change to any line other than the one being set
// shows up.
void SettingsTest::writing_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Holds the same key in another section, which a write to [vodaduz] must leave alone, as well
    // as a comment and CRLF line ends.
    const QByteArray others = "; 说明\r\n[other]\r\nInput=keep\r\n";
    QTest::newRow("change one line")
        << QByteArray("[vodaduz]\nInput=old\nDBPassword=a,b;c\n") << "Input"
        << "五笔" << QByteArray("[vodaduz]\nInput=五笔\nDBPassword=a,b;c\n");
    // Indent, key spelling and the blanks around the equals sign stay. Just the value is replaced,
    // and the blank that trailed the old one goes with it.
    QTest::newRow("keeps key spelling and crlf")
        << (others + "[VODADUZ]\r\n  input = old \r\nx=1\r\n") << "Input"
        << "new" << (others + "[VODADUZ]\r\n  input = new\r\nx=1\r\n");
    // A new key goes after the section's last filled line, before the blank line that parts it
    // from [z].
    QTest::newRow("add to section")
        << QByteArray("[vodaduz]\nDBPassword=p\n\n[z]\nk=v\n") << "LastFolder"
        << "/home/文件夹"
        << QByteArray("[vodaduz]\nDBPassword=p\nLastFolder=/home/文件夹\n\n[z]\nk=v\n");
    // The last line has no line break, so it must get one first, or the two entries would run
    // together as "DBPassword=pInput=x".
    QTest::newRow("add after unterminated last line")
        << QByteArray("[vodaduz]\nDBPassword=p") << "Input"
        << "x" << QByteArray("[vodaduz]\nDBPassword=p\nInput=x\n");
    // The new section takes over the file's CRLF line ends, also for the break that closes "k=v".
    QTest::newRow("add section") << QByteArray("[other]\r\nk=v") << "Input"
                                 << "x" << QByteArray("[other]\r\nk=v\r\n[vodaduz]\r\nInput=x\r\n");
    QTest::newRow("new file") << QByteArray() << "Input"
                              << "" << QByteArray("[vodaduz]\nInput=\n");
    // The file must be written back in the encoding it was read in, or the untouched password line
    // would change its bytes.
    QTest::newRow("gb18030 stays gb18030")
        << gb18030("[vodaduz]\nInput=旧\nDBPassword=口令\n") << "Input"
        << "搜狗" << gb18030("[vodaduz]\nInput=搜狗\nDBPassword=口令\n");
    QTest::newRow("bom kept") << QByteArray("\xEF\xBB\xBF[vodaduz]\nInput=a\n") << "Input"
                              << "b" << QByteArray("\xEF\xBB\xBF[vodaduz]\nInput=b\n");
}

void SettingsTest::writing()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    TestFolder t;
    QFile::remove(t.iniPath());
    if (!before.isEmpty())
        writeAll(t.iniPath(), before);
    settings::setValue(key, value);
    QCOMPARE(readAll(t.iniPath()), after);
    QCOMPARE(settings::value(key), value);
    // Nothing is left beside the file.
    QCOMPARE(QDir(t.folder()).entryList({ QStringLiteral("gdzc*") }, QDir::Files),
        QStringList { QStringLiteral("gdzc.INI") });
}

void SettingsTest::writingNeedsAWritableFolder()
{
    TestFolder t;
    const QByteArray before = "[vodaduz]\nInput=a\n";
    writeAll(t.iniPath(), before);
    // A settings file whose folder is a plain file, and (without root's rights) a read-only
    // program folder.
    QStringList targets { t.iniPath() + QStringLiteral("/gdzc.INI") };
    QFile::setPermissions(t.folder(), QFile::ReadOwner | QFile::ExeOwner);
    // Runs however the test returns, QFAIL included, and before t is destroyed, because it is
    // declared after it. The folder is then writable again for its removal.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(t.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // Root may write in spite of the permissions. The folder then still counts as writable and a
    // write there would succeed, so this target is left out.
    if (!QFileInfo(t.folder()).isWritable())
        targets << t.iniPath();
    for (const QString &target : targets) {
        try {
            settings::setValueIn(target, QStringLiteral("Input"), QStringLiteral("b"));
            QFAIL("the write was reported as done");
        } catch (const DataError &e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("无法写入设置文件")), qPrintable(e.text()));
        }
    }
    QCOMPARE(readAll(t.iniPath()), before);
}

void SettingsTest::lineBreaksAreRefused()
{
    // A value with a line break would add a line of its own, e.g. another DBPassword.
    TestFolder t;
    const QByteArray before = readAll(t.iniPath());
    // The value carries a section header and a DBPassword line of its own. Written as it stands,
    // it would have become three lines of the file.
    QVERIFY_THROWS_EXCEPTION(DataError,
        settings::setValue(
            QStringLiteral("LastFolder"), QStringLiteral("/tmp\n[vodaduz]\nDBPassword=x")));
    QCOMPARE(readAll(t.iniPath()), before);
}

void SettingsTest::commaPasswordKeysTheDatabase()
{
    TestFolder t;
    writeAll(t.iniPath(), "[vodaduz]\nDBPassword=Secret,2026\n");
    const QString path = t.folder() + QStringLiteral("data/comma.qvd");
    schema::createDatabase(path, settings::databasePassword());
    // The keys a wrong reading of the setting would give: none, the part before the comma, and the
    // default. None of them may open the file.
    for (const QString &password : { QString(), QStringLiteral("Secret"),
             QString::fromLatin1(settings::defaultDatabasePassword) }) {
        Connection c;
        c.setConnectionString(
            QStringLiteral("Jet OLEDB:Database Password=%1;Data Source=%2").arg(password, path));
        QVERIFY_THROWS_EXCEPTION(DataError, c.open());
    }
    Connection c;
    c.setConnectionString(
        QStringLiteral("Jet OLEDB:Database Password=Secret,2026;Data Source=%1").arg(path));
    // The connection is not opened beforehand, so the dataset's open has to open it with the full
    // password.
    Dataset d(c, QStringLiteral("select count(*) from [工作人员]"));
    d.open();
    QVERIFY(d.valueAt(0, 0).toInt() > 0);
}

// The super user's initial password of a new database comes from the settings file, taken
// as text (a quote in it is data, not SQL); without the key it is the usual default.
void SettingsTest::initialPasswordSetting()
{
    TestFolder t;
    // The initial password is fixed when a database is created, so each call makes a new file
    // under its own name and reads the super user's row from it.
    const auto superUserPassword = [&](const QString &name) {
        const QString path = t.folder() + QStringLiteral("data/") + name;
        schema::createDatabase(path, settings::databasePassword());
        Connection c;
        c.setConnectionString(QStringLiteral("Jet OLEDB:Database Password=%1;Data Source=%2")
                                  .arg(settings::databasePassword(), path));
        Dataset d(c, QStringLiteral("select [操作密码] from [工作人员] where [操作人员]='超级用户'"));
        d.open();
        return d.valueAt(0, 0).toString();
    };
    QCOMPARE(superUserPassword(QStringLiteral("a.qvd")), QStringLiteral("2963"));
    // Set between the two calls: a.qvd was created without the key, b.qvd is created with it. The
    // quote, semicolon and comma must all arrive in the table.
    settings::setValue(QStringLiteral("InitialPassword"), QStringLiteral("it's;7,8"));
    QCOMPARE(superUserPassword(QStringLiteral("b.qvd")), QStringLiteral("it's;7,8"));
    QCOMPARE(schema::initialPassword(), QStringLiteral("it's;7,8"));
}

// The class with Q_OBJECT is declared in a .cpp file, so moc's output has to be included after it.
GDZC_TEST_MAIN(SettingsTest)
#include "tst_settings.moc"
