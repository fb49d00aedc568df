// The Debian package built from this build tree: its files and control data, a program folder
// unpacked from it at work, and the running program kept out of core dumps.
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &args, const QByteArray &input = {},
    const QString &workingDirectory = {})
{
    QProcess p;
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    p.start(program, args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Takes the power to trace any process away from the calling process (a root test run has it),
// so that the kernel's own rule decides who may look into another process's memory.
void dropTraceCapability()
{
    prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0);
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct caps[2] {};
    if (syscall(SYS_capget, &header, caps) == 0) {
        const quint32 bit = 1u << (CAP_SYS_PTRACE % 32);
        caps[CAP_SYS_PTRACE / 32].effective &= ~bit;
        caps[CAP_SYS_PTRACE / 32].permitted &= ~bit;
        caps[CAP_SYS_PTRACE / 32].inheritable &= ~bit;
        syscall(SYS_capset, &header, caps);
    }
}

// Whether another process of the same user and powers may open a process's memory: the kernel
// refuses exactly when that process is not dumpable.
bool memoryOpensFromOutside(qint64 pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/mem";
    const pid_t child = fork();
    if (child == 0) {
        dropTraceCapability();
        _exit(open(path.constData(), O_RDONLY) >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startWithoutTraceCapability(QProcess &process, const QString &program, const QStringList &args)
{
    process.setChildProcessModifier(dropTraceCapability);
    process.start(program, args);
}

// Waits until a started program has set its core-file limit to zero (or a few seconds pass).
bool coreLimitBecomesZero(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    for (int i = 0; i < 200; ++i) {
        if (limits.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromLatin1(limits.readAll());
            limits.close();
            for (const QString &line : text.split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("Max core file size"))
                    && line.simplified().startsWith(QLatin1String("Max core file size 0 0")))
                    return true;
            }
        }
        QTest::qWait(50);
    }
    return false;
}

} // namespace

class PackageTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root; // the package's files, unpacked
    QString m_control; // its control files

    QString programFolder() const { return m_root + QStringLiteral("/opt/gdzc/"); }
    QString field(const QString &name) const
    {
        return run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_deb, name }).out.trimmed();
    }

private slots:
    void initTestCase();
    void fileList();
    void controlData();
    void unpackedFolderRuns();
    void runningProgramIsNotDumpable();
};

void PackageTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        QSKIP("dpkg-deb or dpkg-shlibdeps is not installed");
    QVERIFY(m_dir.isValid());
    // Built once from this build tree, into the temporary folder.
    const QString out = m_dir.filePath(QStringLiteral("out"));
    const Run built = run(QStringLiteral(GDZC_CPACK),
        { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
            QStringLiteral(GDZC_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out });
    QVERIFY2(built.exitCode == 0, qPrintable(built.out + built.err));
    const QStringList debs = QDir(out).entryList({ QStringLiteral("*.deb") }, QDir::Files);
    QCOMPARE(debs.size(), 1);
    m_deb = out + QLatin1Char('/') + debs.first();
    m_root = m_dir.filePath(QStringLiteral("root"));
    m_control = m_dir.filePath(QStringLiteral("control"));
    QCOMPARE(run(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), m_deb, m_root }).exitCode, 0);
    QCOMPARE(
        run(QStringLiteral("dpkg-deb"), { QStringLiteral("-e"), m_deb, m_control }).exitCode, 0);
}

void PackageTest::fileList()
{
    const QFileInfo program(programFolder() + QStringLiteral("gdzc"));
    QVERIFY(program.isFile() && program.isExecutable());
    QVERIFY(QFileInfo(programFolder() + QStringLiteral("gdzc.INI")).isFile());
    QVERIFY(QImage(programFolder() + QStringLiteral("背景图/翠岭.jpg")).width() > 0);
    const QFileInfo link(m_root + QStringLiteral("/usr/bin/gdzc"));
    QVERIFY(link.isSymLink());
    QCOMPARE(link.symLinkTarget(), QStringLiteral("/opt/gdzc/gdzc"));
    for (const char *size : { "16x16", "32x32", "48x48", "256x256" })
        QVERIFY2(QFileInfo(m_root
                     + QStringLiteral("/usr/share/icons/hicolor/%1/apps/gdzc.png")
                           .arg(QLatin1String(size)))
                     .isFile(),
            size);
    QVERIFY(QFileInfo(m_root + QStringLiteral("/usr/share/icons/hicolor/scalable/apps/gdzc.svg"))
                .isFile());
    // The register's folders are the install script's, so dpkg never removes them.
    QVERIFY(!QFileInfo::exists(programFolder() + QStringLiteral("data")));
    QVERIFY(!QFileInfo::exists(programFolder() + QStringLiteral("backup")));

    QFile desktop(m_root + QStringLiteral("/usr/share/applications/gdzc.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n'));
    for (const char *line :
        { "Name[zh_CN]=翠岭固定资产管理系统", "Exec=gdzc", "Icon=gdzc", "Type=Application" })
        QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
    QVERIFY(lines.contains(QStringLiteral("Name=Cuiling Fixed Asset Register")));
    QVERIFY(
        lines.filter(QRegularExpression(QStringLiteral("^Categories=(.*;)?Office;"))).size() == 1);
}

void PackageTest::controlData()
{
    QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("gdzc"));
    const QString version = field(QStringLiteral("Version"));
    const QString arch
        = run(QStringLiteral("dpkg"), { QStringLiteral("--print-architecture") }).out.trimmed();
    QCOMPARE(field(QStringLiteral("Architecture")), arch);
    QCOMPARE(QFileInfo(m_deb).fileName(), QStringLiteral("gdzc_%1_%2.deb").arg(version, arch));
    // The version the program itself prints.
    const Run printed
        = run(programFolder() + QStringLiteral("gdzc"), { QStringLiteral("--version") });
    QVERIFY2(printed.out.contains(version), qPrintable(printed.out + printed.err));

    // Libraries found by shlibdeps, and the run-time packages nothing links.
    const QStringList depends = field(QStringLiteral("Depends")).split(QStringLiteral(", "));
    for (const char *package : { "libqt6widgets6", "libqt6gui6", "libsqlcipher", "libsodium",
             "libc6", "fonts-noto-cjk", "qt6-translations-l10n", "adduser" })
        QVERIFY2(!depends
                      .filter(QRegularExpression(
                          QStringLiteral("^%1[0-9]* ?(\\(|$)").arg(QLatin1String(package))))
                      .isEmpty(),
            package);

    QFile conffiles(m_control + QStringLiteral("/conffiles"));
    QVERIFY(conffiles.open(QIODevice::ReadOnly));
    QCOMPARE(conffiles.readAll().trimmed(), QByteArray("/opt/gdzc/gdzc.INI"));
    for (const char *script : { "postinst", "postrm" })
        QVERIFY2(
            QFileInfo(m_control + QLatin1Char('/') + QLatin1String(script)).isExecutable(), script);
}

void PackageTest::unpackedFolderRuns()
{
    // Started through a link from elsewhere, as /usr/bin/gdzc starts it.
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString link = bin + QStringLiteral("/gdzc");
    QVERIFY(QFile::link(programFolder() + QStringLiteral("gdzc"), link));
    const QString database = programFolder() + QStringLiteral("data/assets.qvd");

    const Run created = run(link, { QStringLiteral("--create-database") }, {}, bin);
    QVERIFY2(created.exitCode == 0, qPrintable(created.err));
    QVERIFY(QFileInfo(database).isFile());
    QVERIFY(QFileInfo(programFolder() + QStringLiteral("backup")).isDir());
    QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/data")));

    QFile file(database);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const Run again = run(link, { QStringLiteral("--create-database") }, {}, bin);
    QVERIFY(again.exitCode != 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == before);
    file.close();

    const QStringList depreciation = { QStringLiteral("--depreciation"), QStringLiteral("2026-12"),
        QStringLiteral("--operator"), QStringLiteral("超级用户") };
    const Run month = run(link, depreciation, "2963\n", bin);
    QVERIFY2(month.exitCode == 0, qPrintable(month.err));
    QVERIFY2(month.out.contains(QStringLiteral("结果行数：0")), qPrintable(month.out));
    QCOMPARE(run(link, depreciation, "wrong\n", bin).exitCode, 2);
}

void PackageTest::runningProgramIsNotDumpable()
{
    // A dumpable process of the same user shows that the check can tell at all.
    QProcess control;
    startWithoutTraceCapability(control, QStringLiteral("sleep"), { QStringLiteral("30") });
    QVERIFY(control.waitForStarted());
    const bool checkWorks = memoryOpensFromOutside(control.processId());
    control.kill();
    control.waitForFinished();
    if (!checkWorks)
        QSKIP("this system keeps every process's memory from its siblings");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    startWithoutTraceCapability(program, programFolder() + QStringLiteral("gdzc"), {});
    QVERIFY(program.waitForStarted());
    const bool noCore = coreLimitBecomesZero(program.processId());
    const bool readable = memoryOpensFromOutside(program.processId());
    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    QVERIFY(running);
    QVERIFY(!readable);
    QVERIFY(noCore);
}

GDZC_TEST_MAIN(PackageTest)
#include "tst_package.moc"
