// Test fixture: a temporary program folder with a new database, its INI file, a
// connection in working form, and the recording dialog host installed.
#pragma once

#include "widgets/application.h"
#include "store/connection.h"
#include "widgets/dialogs.h"

#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestFolder
{
public:
    // Makes <tmp>/data/assets.qvd (new database), backup/, 背景图/ and gdzc.INI,
    // and points the program folder at it.
    TestFolder();
    ~TestFolder();
    QString folder() const; // ends in "/"
    QString databasePath() const;
    QString iniPath() const;
    Connection &connection() { return *m_connection; }
    Dialogs::RecordingHost &host() { return m_host; }
    // Runs SQL straight on the connection (test set-up and checks).
    void exec(const QString &sql);
    // The first column of the first row of a query, or an invalid QVariant.
    QVariant scalar(const QString &sql);
    // Every row of a query, columns joined by "|", for whole-row comparisons.
    QStringList rows(const QString &sql);
    // An order by which a table without a key lists its rows as they were written.
    QString insertionOrder() const
    {
        return onServer() ? QStringLiteral("ctid") : QStringLiteral("rowid");
    }
    // Makes the database refuse every `event` ("insert", "update") on a table, or those whose
    // new row meets `when` (a condition on new.[column]), with the message given.
    void refuseWrites(const QString &event, const QString &table, const QString &message,
        const QString &when = {});
    // Adds one asset row with the given columns (others defaulted) and returns its 编号.
    qint64 addAsset(const QVariantMap &columns);

    // The register's server connection string; empty on the file.
    QString server() const { return m_server; }
    bool onServer() const { return !m_server.isEmpty(); }

private:
    QTemporaryDir m_dir;
    QString m_server;
    std::unique_ptr<Connection> m_connection;
    Dialogs::RecordingHost m_host;
};

// For a test of what only the encrypted file has (its pragmas, its bytes, its journal): on a
// server register there is nothing of it to test.
#define GDZC_FILE_ENGINE_ONLY(folder)                                                              \
    do {                                                                                           \
        if ((folder).onServer())                                                                   \
            QSKIP("the encrypted file's own behaviour");                                           \
    } while (false)

// main() for a Qt Test program: the real application object, so exceptions out of
// handlers reach the general error report as in the program.
#define GDZC_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        qputenv("QT_QPA_PLATFORM",                                                                 \
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")                         \
                                                 : qgetenv("QT_QPA_PLATFORM"));                    \
        GdzcApplication app(argc, argv);                                                           \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
