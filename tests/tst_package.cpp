// The Debian package built from this build tree: its files and control data, Debian's package
// checker and the AppStream validator, an installation and an upgrade from the 1.0.0 layout
// into a root of their own, and the running program kept out of core dumps.
#include "fixture.h"

#include "app/commands.h"
#include "app/manualpage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Result of a finished command. The exit code stays -1 if the program did not start, timed out or
// crashed, so comparing with 0 covers these cases too.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a command to its end with `input` on its standard input and collects both output streams.
// Failures are reported through the Run and not by a test macro, so callers can decide which exit
// code they expect.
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
    // Closing the channel gives the program an end of file; one that reads its input to the end
    // would otherwise wait until the timeout.
    p.closeWriteChannel();
    Run r;
    // Five minutes, enough for slow steps such as building the package.
    if (!p.waitForFinished(300000)) {
        p.kill();
        // Reaps the killed process before the QProcess goes out of scope.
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
    // Removing the capability from the bounding set keeps a root process from getting it back at
    // the next exec, which the change of its current sets below would not prevent.
    prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0);
    // Process id 0 addresses the caller. Version 3 of the interface splits the capabilities over
    // two 32-bit words, hence the array of two.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct caps[2] {};
    if (syscall(SYS_capget, &header, caps) == 0) {
        // CAP_SYS_PTRACE is 19, so it is bit 19 of word 0; the division and the remainder find the
        // place for higher numbers too.
        const quint32 bit = 1u << (CAP_SYS_PTRACE % 32);
        // Cleared in the three sets together: the kernel refuses a capset whose effective set
        // holds a bit missing from the permitted one.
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
    // Built before the fork, so that the child does little more than make system calls.
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/mem";
    // The attempt is made in a child because a dropped capability cannot be taken back, and the
    // test process still needs its powers for the installation test.
    const pid_t child = fork();
    if (child == 0) {
        dropTraceCapability();
        // The answer travels as the exit status, 0 for opened. _exit skips the exit handlers and
        // buffers inherited from the test program, which must not run twice.
        _exit(open(path.constData(), O_RDONLY) >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startWithoutTraceCapability(QProcess &process, const QString &program, const QStringList &args)
{
    // The modifier runs in the child between fork and exec. The started program must lose the
    // capability as well: the kernel also refuses a tracer that holds fewer capabilities than its
    // target, and then even a dumpable process would look closed.
    process.setChildProcessModifier(dropTraceCapability);
    process.start(program, args);
}

// Waits until a started program has set its core-file limit to zero (or a few seconds pass).
bool coreLimitBecomesZero(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    // 200 rounds of 50 ms, about ten seconds at the longest.
    for (int i = 0; i < 200; ++i) {
        // Opened anew in each round, because the kernel produces the text when the file is read.
        if (limits.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromLatin1(limits.readAll());
            limits.close();
            for (const QString &line : text.split(QLatin1Char('\n'))) {
                // simplified() collapses the column padding, so a finished line begins "Max core
                // file size 0 0". The two zeros are the soft and the hard limit; a soft limit
                // alone could be raised again.
                if (line.startsWith(QLatin1String("Max core file size"))
                    && line.simplified().startsWith(QLatin1String("Max core file size 0 0")))
                    return true;
            }
        }
        QTest::qWait(50);
    }
    return false;
}

// The package's files listed by dpkg-deb, one path per line without the leading ".".
QStringList contents(const QString &deb)
{
    QStringList files;
    for (const QString &line : run(QStringLiteral("dpkg-deb"), { QStringLiteral("-c"), deb })
                                   .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line holds mode, owner, size, date, time and then the path, so the path starts at
        // field 5. Taking everything up to the last field keeps blanks inside a name, and skipping
        // empty fields copes with the padded size column.
        QString path = line.section(QLatin1Char(' '), 5, -1, QString::SectionSkipEmpty);
        // Cuts the target off a link: "./usr/bin/gdzc -> ../lib/gdzc/gdzc" ends up as
        // "/usr/bin/gdzc".
        path = path.section(QStringLiteral(" -> "), 0, 0);
        if (path.startsWith(QLatin1Char('.')))
            path.remove(0, 1);
        files << path;
    }
    return files;
}

// Returns empty bytes for a file that cannot be opened, so two missing files compare as equal.
// Callers have to know that at least one side has content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folders on the way and replaces an existing file. Without a mode the permissions are
// left as they are.
void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions mode = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
    f.close();
    if (mode)
        QVERIFY(f.setPermissions(mode));
}

// A dpkg database of its own under `root`, so that dpkg --root installs there and nowhere
// else; its group file holds root only.
void makeRoot(const QString &root)
{
    for (const char *dir : { "var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers",
             "etc", "usr/bin", "tmp" })
        QVERIFY(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(dir)));
    // Empty status and available files describe a system on which no package is installed yet.
    writeFile(root + QStringLiteral("/var/lib/dpkg/status"), {});
    writeFile(root + QStringLiteral("/var/lib/dpkg/available"), {});
    writeFile(root + QStringLiteral("/etc/group"), "root:x:0:\n");
    writeFile(root + QStringLiteral("/etc/gshadow"), "root:*::\n");
    writeFile(root + QStringLiteral("/etc/passwd"), "root:x:0:0:root:/root:/bin/sh\n");
}

// dpkg working on `root` only: the maintainer scripts run outside a chroot with DPKG_ROOT set;
// dependencies are the host's business.
Run dpkgIn(const QString &root, const QStringList &args)
{
    // The fixed options come before the caller's. --force-unsafe-io skips dpkg's syncing to disk,
    // which a throwaway root does not need.
    return run(QStringLiteral("dpkg"),
        QStringList { QStringLiteral("--root=") + root, QStringLiteral("--force-script-chrootless"),
            QStringLiteral("--force-depends"), QStringLiteral("--force-unsafe-io") }
            + args);
}

} // namespace

// Builds the package once and lets the tests look at it from different sides. initTestCase()
// leaves the .deb, its unpacked files and its control files in a temporary folder, and the later
// tests share them. Qt runs the slots in the order of their declaration, so a test that writes
// into the unpacked tree has to tidy up for those after it. The installation test works in roots
// of its own, so neither the unpacked tree nor the host is installed into.
class PackageTest : public QObject
{
    Q_OBJECT

private:
    // Holds everything the tests write themselves and is removed together with the object.
    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root; // the package's files, unpacked
    QString m_control; // its control files

    QString programFolder() const { return m_root + QStringLiteral("/usr/lib/gdzc/"); }
    QString field(const QString &name) const
    {
        // Asked for a single field, dpkg-deb prints its value without the name.
        return run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_deb, name }).out.trimmed();
    }
    // The 1.0.0 package as it was built: everything in /opt/gdzc.
    QString buildOldPackage();

private slots:
    void initTestCase();
    void fileList();
    void controlData();
    void lintianFindsNothing();
    void appstreamIsValid();
    void manualPages();
    void unpackedFolderRuns();
    void installUpgradeAndPurge();
    void runningProgramIsNotDumpable();
};

// A failure here stops the whole run, because the other tests rely on the three paths set below.
void PackageTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Built once from this build tree, into the temporary folder.
    const QString out = m_dir.filePath(QStringLiteral("out"));
    // The cpack program and the build folder are compiled in as macros, so the package comes from
    // the same build as this test.
    const Run built = run(QStringLiteral(GDZC_CPACK),
        { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
            QStringLiteral(GDZC_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out });
    QVERIFY2(built.exitCode == 0, qPrintable(built.out + built.err));
    const QStringList debs = QDir(out).entryList({ QStringLiteral("*.deb") }, QDir::Files);
    // Exactly one package: a second one would leave open which of them the tests look at.
    QCOMPARE(debs.size(), 1);
    m_deb = out + QLatin1Char('/') + debs.first();
    m_root = m_dir.filePath(QStringLiteral("root"));
    m_control = m_dir.filePath(QStringLiteral("control"));
    // Extracting copies files and runs no maintainer script. The unpacked tree therefore lacks
    // what the install script makes, and later tests count on that.
    QCOMPARE(run(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), m_deb, m_root }).exitCode, 0);
    QCOMPARE(
        run(QStringLiteral("dpkg-deb"), { QStringLiteral("-e"), m_deb, m_control }).exitCode, 0);
}

void PackageTest::fileList()
{
    const QFileInfo program(programFolder() + QStringLiteral("gdzc"));
    QVERIFY(program.isFile() && program.isExecutable());
    QVERIFY(QFileInfo(m_root + QStringLiteral("/etc/gdzc/gdzc.INI")).isFile());
    // Decodes the picture, so a damaged or empty file fails as well as a missing one.
    QVERIFY(QImage(m_root + QStringLiteral("/usr/share/gdzc/背景图/翠岭.jpg")).width() > 0);
    // Links within /usr are relative, so they hold in any root.
    const QList<QPair<QString, QString>> links {
        { QStringLiteral("/usr/bin/gdzc"), QStringLiteral("../lib/gdzc/gdzc") },
        { QStringLiteral("/usr/lib/gdzc/背景图"), QStringLiteral("../../share/gdzc/背景图") },
    };
    for (const auto &[path, target] : links) {
        const QFileInfo link(m_root + path);
        QVERIFY2(link.isSymLink(), qPrintable(path));
        // symLinkTarget() returns an absolute path, so the expected target is resolved from the
        // link's own folder. An absolute link to /usr/lib would lead out of the unpacked root and
        // differ.
        QCOMPARE(QFile::symLinkTarget(m_root + path),
            QFileInfo(QFileInfo(m_root + path).absolutePath() + QLatin1Char('/') + target)
                .absoluteFilePath());
    }
    for (const char *size : { "16x16", "32x32", "48x48", "256x256" })
        QVERIFY2(QFileInfo(m_root
                     + QStringLiteral("/usr/share/icons/hicolor/%1/apps/gdzc.png")
                           .arg(QLatin1String(size)))
                     .isFile(),
            size);
    QVERIFY(QFileInfo(m_root + QStringLiteral("/usr/share/icons/hicolor/scalable/apps/gdzc.svg"))
                .isFile());
    for (const char *doc : { "/usr/share/doc/gdzc/copyright",
             "/usr/share/doc/gdzc/changelog.Debian.gz", "/usr/share/man/man1/gdzc.1.gz",
             "/usr/share/man/zh_CN/man1/gdzc.1.gz",
             "/usr/share/metainfo/cn.org.cuiling.gdzc.metainfo.xml" })
        QVERIFY2(QFileInfo(m_root + QLatin1String(doc)).isFile(), doc);

    // Nothing in /opt; the register's folders and the links into /etc and /var are the install
    // script's, so dpkg never removes them.
    const QStringList files = contents(m_deb);
    // The pattern covers the folder itself and whatever lies below it, but not a name such as
    // /optional.
    QVERIFY2(files.filter(QRegularExpression(QStringLiteral("^/opt(/|$)"))).isEmpty(),
        qPrintable(files.join(QLatin1Char('\n'))));
    QVERIFY(files.filter(QRegularExpression(QStringLiteral("^/var(/|$)"))).isEmpty());
    // exists() follows links and is false for one whose target is missing, so a dangling link has
    // to be ruled out separately.
    for (const char *name : { "data", "backup", "gdzc.INI" })
        QVERIFY2(!QFileInfo::exists(programFolder() + QLatin1String(name))
                && !QFileInfo(programFolder() + QLatin1String(name)).isSymLink(),
            name);

    QFile desktop(m_root + QStringLiteral("/usr/share/applications/gdzc.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n'));
    // The list is searched for whole lines, so "Exec=gdzc" does not match a line that goes on with
    // arguments.
    for (const char *line :
        { "Name[zh_CN]=翠岭固定资产管理系统", "Exec=gdzc", "Icon=gdzc", "Type=Application" })
        QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
    QVERIFY(lines.contains(QStringLiteral("Name=Cuiling Fixed Asset Register")));
    // "Office" must be an entry of its own at any place in the list: "Categories=Qt;Office;"
    // matches, "Categories=BackOffice;" does not.
    QVERIFY(
        lines.filter(QRegularExpression(QStringLiteral("^Categories=(.*;)?Office;"))).size() == 1);
}

void PackageTest::controlData()
{
    QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("gdzc"));
    const QString version = field(QStringLiteral("Version"));
    // A Debian revision after the program's own version, so the changelog is changelog.Debian.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+-\\d+$")).match(version).hasMatch(),
        qPrintable(version));
    const QString arch
        = run(QStringLiteral("dpkg"), { QStringLiteral("--print-architecture") }).out.trimmed();
    QCOMPARE(field(QStringLiteral("Architecture")), arch);
    // Ties the file name to the control fields, for example gdzc_1.2.0-1_amd64.deb.
    QCOMPARE(QFileInfo(m_deb).fileName(), QStringLiteral("gdzc_%1_%2.deb").arg(version, arch));
    // The version the program itself prints.
    const Run printed
        = run(programFolder() + QStringLiteral("gdzc"), { QStringLiteral("--version") });
    // The part before the hyphen is the program's version: "1.2.0-1" is looked up as "1.2.0" in
    // the output.
    QVERIFY2(printed.out.contains(version.section(QLatin1Char('-'), 0, 0)),
        qPrintable(printed.out + printed.err));

    const QString maintainer = field(QStringLiteral("Maintainer"));
    // Asks for a name, a blank and an address in angle brackets whose domain has a dot, so an
    // address at a bare host name is refused.
    QVERIFY2(QRegularExpression(QStringLiteral("^[^<]*\\S <[^@<>\\s]+@[^@<>\\s]+\\.[a-z]+>$"))
                 .match(maintainer)
                 .hasMatch(),
        qPrintable(maintainer));
    QVERIFY(!maintainer.contains(QStringLiteral("root")) && !maintainer.contains(QStringLiteral("localhost")));
    const QStringList description = field(QStringLiteral("Description")).split(QLatin1Char('\n'));
    // More than two lines means a summary followed by a longer text, and the first line of that
    // text must not merely repeat the summary.
    QVERIFY(description.size() > 2);
    QVERIFY(description.at(1).trimmed() != description.at(0).trimmed());

    // Libraries found by shlibdeps, and the run-time packages nothing links.
    const QStringList depends = field(QStringLiteral("Depends")).split(QStringLiteral(", "));
    // The pattern allows digits after the name, then the end or a version in brackets. "libsodium"
    // thus finds "libsodium23 (>= 1.0)" but not "libsodium-dev".
    for (const char *package : { "libqt6widgets6", "libqt6gui6", "libsqlcipher", "libsodium",
             "libc6", "fonts-noto-cjk", "qt6-translations-l10n", "adduser" })
        QVERIFY2(!depends
                      .filter(QRegularExpression(
                          QStringLiteral("^%1[0-9]* ?(\\(|$)").arg(QLatin1String(package))))
                      .isEmpty(),
            package);

    QFile conffiles(m_control + QStringLiteral("/conffiles"));
    QVERIFY(conffiles.open(QIODevice::ReadOnly));
    // The settings file is the sole conffile, so it is the one file whose local changes dpkg
    // itself looks after.
    QCOMPARE(conffiles.readAll().trimmed(), QByteArray("/etc/gdzc/gdzc.INI"));
    for (const char *script : { "postinst", "postrm" })
        QVERIFY2(
            QFileInfo(m_control + QLatin1Char('/') + QLatin1String(script)).isExecutable(), script);
}

void PackageTest::lintianFindsNothing()
{
    // Debian's own checker: no error and no warning (overrides only with their reason).
    const Run checked = run(QStringLiteral("lintian"),
        { QStringLiteral("--fail-on"), QStringLiteral("error,warning"), QStringLiteral("--info"),
            m_deb });
    // Counts the lines marked E: or W: in addition to the exit code, so a finding fails the test
    // even if lintian ends with 0.
    const QStringList findings = checked.out.split(QLatin1Char('\n'))
                                     .filter(QRegularExpression(QStringLiteral("^[EW]: ")));
    QVERIFY2(checked.exitCode == 0 && findings.isEmpty(), qPrintable(checked.out + checked.err));
}

void PackageTest::appstreamIsValid()
{
    // --no-net leaves web links unchecked, so the result does not depend on a connection, while
    // --pedantic reports even minor remarks.
    const Run checked = run(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
            m_root + QStringLiteral("/usr/share/metainfo/cn.org.cuiling.gdzc.metainfo.xml") });
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.out + checked.err));
    const QString xml = QString::fromUtf8(
        readFile(m_root + QStringLiteral("/usr/share/metainfo/cn.org.cuiling.gdzc.metainfo.xml")));
    for (const char *part : { "<name xml:lang=\"zh-CN\">翠岭固定资产管理系统</name>",
             "<launchable type=\"desktop-id\">gdzc.desktop</launchable>", "<screenshot" })
        QVERIFY2(xml.contains(QString::fromUtf8(part)), part);
}

void PackageTest::manualPages()
{
    // Both pages name every run of the program's own table, its settings, files and exit codes,
    // and render without a complaint from man; the English page has a sentence of its own for
    // every run and option.
    QVERIFY2(cli::untranslatedNames().isEmpty(), qPrintable(cli::untranslatedNames().join(u' ')));
    for (const char *page : { "/usr/share/man/man1/gdzc.1.gz", "/usr/share/man/zh_CN/man1/gdzc.1.gz" }) {
        const QString path = m_root + QLatin1String(page);
        // Reads the page's source, not its rendered text, so the search below sees groff's own
        // spelling.
        const Run text = run(QStringLiteral("zcat"), { path });
        QVERIFY2(text.exitCode == 0, page);
        // The source writes a hyphen as "\-", so the name is converted first: "create-database" is
        // looked up as "\-\-create\-database". Walking the program's table means that a newly
        // added command without an entry in the pages fails here.
        for (const cli::Command &c : cli::commands())
            QVERIFY2(text.out.contains(QStringLiteral("\\-\\-") + QString(c.name).replace(
                                           QLatin1Char('-'), QStringLiteral("\\-"))),
                qPrintable(QLatin1String(page) + QLatin1Char(' ') + c.name));
        for (const char *word : { "DBPassword", "Input", "gdzc.INI", "/var/lib/gdzc/data",
                 "/etc/gdzc/gdzc.INI", ".SH" })
            QVERIFY2(text.out.contains(QLatin1String(word)), word);
        // Started directly because run() cannot set an environment. The fixed width and locale
        // keep the rendering independent of the terminal and the language of the machine.
        QProcess man;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("100"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        man.setProcessEnvironment(env);
        man.start(QStringLiteral("man"),
            { QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                QStringLiteral("-l"), path });
        QVERIFY(man.waitForFinished(60000));
        const QString rendered = QString::fromUtf8(man.readAllStandardOutput());
        const QString warnings = QString::fromUtf8(man.readAllStandardError());
        // man may end with 0 in spite of warnings, so its error output has to be empty too.
        QVERIFY2(man.exitCode() == 0 && warnings.trimmed().isEmpty(), qPrintable(warnings));
        QVERIFY(rendered.contains(QStringLiteral("--depreciation")));
    }
    const Run zh = run(QStringLiteral("zcat"),
        { m_root + QStringLiteral("/usr/share/man/zh_CN/man1/gdzc.1.gz") });
    // Break points may sit inside a word or phrase and would hide it from a plain search.
    const QString zhText = QString(zh.out).remove(QStringLiteral("\\:")); // groff break points
    for (const char *word : { "退出码", "翠岭固定资产管理系统" })
        QVERIFY2(zhText.contains(QString::fromUtf8(word)), word);
    const Run en
        = run(QStringLiteral("zcat"), { m_root + QStringLiteral("/usr/share/man/man1/gdzc.1.gz") });
    QVERIFY(en.out.contains(QStringLiteral("EXIT STATUS")));
}

void PackageTest::unpackedFolderRuns()
{
    // Started through a link from elsewhere, as /usr/bin/gdzc starts it; without the install
    // script's links the program folder itself holds the register.
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString link = bin + QStringLiteral("/gdzc");
    QVERIFY(QFile::link(programFolder() + QStringLiteral("gdzc"), link));
    const QString database = programFolder() + QStringLiteral("data/assets.qvd");

    // Runs in the link's folder, so a program that took its place from the working folder or the
    // link would create the data there. The check for bin/data below rules that out.
    const Run created = run(link, { QStringLiteral("--create-database") }, {}, bin);
    QVERIFY2(created.exitCode == 0, qPrintable(created.err));
    QVERIFY(QFileInfo(database).isFile());
    QVERIFY(QFileInfo(programFolder() + QStringLiteral("backup")).isDir());
    QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/data")));

    // A second creation has to fail and leave the existing register byte for byte as it was.
    const QByteArray before = readFile(database);
    const Run again = run(link, { QStringLiteral("--create-database") }, {}, bin);
    QVERIFY(again.exitCode != 0);
    QVERIFY(readFile(database) == before);

    const QStringList depreciation = { QStringLiteral("--depreciation"), QStringLiteral("2026-12"),
        QStringLiteral("--operator"), QStringLiteral("超级用户") };
    const Run month = run(link, depreciation, "2963\n", bin);
    QVERIFY2(month.exitCode == 0, qPrintable(month.err));
    // The new register has no assets, so the month is worked out without error and yields no rows.
    QVERIFY2(month.out.contains(QStringLiteral("结果行数：0")), qPrintable(month.out));
    // A wrong password has its own exit code, 2, which scripts can rely on.
    QCOMPARE(run(link, depreciation, "wrong\n", bin).exitCode, 2);
    // Puts the shared program folder back to its unpacked state for the tests that follow.
    QVERIFY(QFile::remove(database));
    QVERIFY(QDir(programFolder() + QStringLiteral("data")).removeRecursively());
    QVERIFY(QDir(programFolder() + QStringLiteral("backup")).removeRecursively());
}

// Returns the path of the package, or an empty string if dpkg-deb fails, which the caller checks.
// The program inside is the present build put into the old folder layout, so what the upgrade test
// exercises is the move of the files.
QString PackageTest::buildOldPackage()
{
    // The files and install scripts of the 1.0.0 package, its scripts reading DPKG_ROOT as
    // dpkg --root needs.
    const QString tree = m_dir.filePath(QStringLiteral("old"));
    const QString opt = tree + QStringLiteral("/opt/gdzc/");
    QDir().mkpath(opt + QStringLiteral("背景图"));
    QDir().mkpath(tree + QStringLiteral("/DEBIAN"));
    QFile::copy(programFolder() + QStringLiteral("gdzc"), opt + QStringLiteral("gdzc"));
    QFile::copy(m_root + QStringLiteral("/etc/gdzc/gdzc.INI"), opt + QStringLiteral("gdzc.INI"));
    QFile::copy(m_root + QStringLiteral("/usr/share/gdzc/背景图/翠岭.jpg"),
        opt + QStringLiteral("背景图/翠岭.jpg"));
    const QString arch
        = run(QStringLiteral("dpkg"), { QStringLiteral("--print-architecture") }).out.trimmed();
    writeFile(tree + QStringLiteral("/DEBIAN/control"),
        "Package: gdzc\nVersion: 1.0.0\nArchitecture: " + arch.toLatin1()
            + "\nMaintainer: gdzc <root@localhost>\nDescription: old layout\n old layout\n");
    // Declares the settings file as a conffile, so dpkg treats the administrator's edited copy as
    // such when the package is replaced.
    writeFile(tree + QStringLiteral("/DEBIAN/conffiles"), "/opt/gdzc/gdzc.INI\n");
    // Mode 0755; dpkg-deb refuses maintainer scripts that are not executable.
    const QFile::Permissions exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Each creating step is guarded, so running the script again keeps an existing group, folder
    // and database. Mode 2770 sets the group bit on the folders, so files created in them inherit
    // the group.
    writeFile(tree + QStringLiteral("/DEBIAN/postinst"),
        "#!/bin/sh\nset -e\nDIR=\"$DPKG_ROOT/opt/gdzc\"\n"
        "if [ \"$1\" = configure ]; then\n"
        "  grep -q '^gdzc:' \"$DPKG_ROOT/etc/group\" || groupadd --prefix \"$DPKG_ROOT\" --system gdzc\n"
        "  for sub in data backup; do [ -d \"$DIR/$sub\" ] || { mkdir -p \"$DIR/$sub\"; chmod 2770 \"$DIR/$sub\"; }; done\n"
        "  chmod 0640 \"$DIR/gdzc.INI\"\n"
        "  [ -e \"$DIR/data/assets.qvd\" ] || (umask 007 && \"$DIR/gdzc\" --create-database)\n"
        "fi\nexit 0\n",
        exec);
    const QString out = m_dir.filePath(QStringLiteral("gdzc_1.0.0.deb"));
    // --root-owner-group records root as the owner of the files, whoever builds the package.
    const Run built = run(QStringLiteral("dpkg-deb"),
        { QStringLiteral("--root-owner-group"), QStringLiteral("-b"), tree, out });
    return built.exitCode == 0 ? out : QString();
}

void PackageTest::installUpgradeAndPurge()
{
    if (::geteuid() != 0)
        QSKIP("installing into a root of its own needs root (the CI run has it)");
    const QString root = m_dir.filePath(QStringLiteral("system"));
    makeRoot(root);
    const QString oldDeb = buildOldPackage();
    QVERIFY(!oldDeb.isEmpty());
    Run r = dpkgIn(root, { QStringLiteral("-i"), oldDeb });
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const QString old = root + QStringLiteral("/opt/gdzc/");
    QVERIFY(QFileInfo(old + QStringLiteral("data/assets.qvd")).isFile());

    // A register there: assets taken over from a file, an edited settings file, a backup and a
    // picture of the clerks' own.
    QByteArray csv = "代码,名称,类别,生产厂家,入帐日期,预计使用年限,原值,使用情况\n";
    QStringList codes;
    for (int i = 1; i <= 25; ++i) {
        // The number is padded to four digits, from UP0001 to UP0025. The equal width keeps one
        // code from being part of another, so finding each of them in the export later means
        // something.
        codes << QStringLiteral("UP%1").arg(i, 4, 10, QLatin1Char('0'));
        csv += codes.last().toUtf8() + ",升级资产" + QByteArray::number(i)
            + ",办公设备,厂家,2025-01-15,5," + QByteArray::number(1000 + i) + ",使用中\n";
    }
    writeFile(m_dir.filePath(QStringLiteral("rows.csv")), csv);
    // The password is passed on standard input, and --add-lookups lets the import enter categories
    // and the like that the new register does not know yet.
    r = run(old + QStringLiteral("gdzc"),
        { QStringLiteral("--import"), m_dir.filePath(QStringLiteral("rows.csv")),
            QStringLiteral("--operator"), QStringLiteral("超级用户"),
            QStringLiteral("--add-lookups") },
        "2963\n");
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // The added line makes the file differ from the packaged one, so an upgrade that installed its
    // own copy would be noticed.
    const QByteArray ini = readFile(old + QStringLiteral("gdzc.INI")) + "; 管理员改过的设置\n";
    writeFile(old + QStringLiteral("gdzc.INI"), ini);
    r = run(old + QStringLiteral("gdzc"),
        { QStringLiteral("--backup"), old + QStringLiteral("backup"), QStringLiteral("--operator"),
            QStringLiteral("超级用户") },
        "2963\n");
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const QByteArray backup = readFile(old + QStringLiteral("backup/assets.qvb"));
    // Needed because readFile() returns nothing for a missing file: without it the later
    // comparison could succeed with no backup at all.
    QVERIFY(!backup.isEmpty());
    writeFile(old + QStringLiteral("背景图/自己的.jpg"), readFile(old + QStringLiteral("背景图/翠岭.jpg")));
    // Taken after the last run of the old program, so that it is the exact state the upgrade has
    // to carry over.
    const QByteArray database = readFile(old + QStringLiteral("data/assets.qvd"));

    // The upgrade moves all of it, and a second run of the install script (an interrupted
    // upgrade run again) changes nothing.
    r = dpkgIn(root, { QStringLiteral("-i"), m_deb });
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // Used after the upgrade and again after the repeated script. It compares contents with the
    // copies taken beforehand, so files that merely exist in the new places are not enough.
    const auto checkMoved = [&] {
        QVERIFY2(!QFileInfo::exists(root + QStringLiteral("/opt/gdzc")),
            qPrintable(QDir(old).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).join(u' ')));
        QVERIFY(readFile(root + QStringLiteral("/var/lib/gdzc/data/assets.qvd")) == database);
        QVERIFY(readFile(root + QStringLiteral("/var/backups/gdzc/assets.qvb")) == backup);
        QVERIFY(readFile(root + QStringLiteral("/etc/gdzc/gdzc.INI")) == ini);
        QVERIFY(QFileInfo(root + QStringLiteral("/usr/share/gdzc/背景图/自己的.jpg")).isFile());
        QVERIFY(QFileInfo(root + QStringLiteral("/usr/share/gdzc/背景图/翠岭.jpg")).isFile());
        // Masks out the bits for other users and expects none, since the settings file must not be
        // readable or writable for everyone.
        QCOMPARE(QFileInfo(root + QStringLiteral("/etc/gdzc/gdzc.INI")).permissions()
                & (QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
        // The data and backup folders have to share one group, and the next check makes sure it is
        // not root's, so group members can work with both.
        QCOMPARE(QFileInfo(root + QStringLiteral("/var/lib/gdzc/data")).groupId(),
            QFileInfo(root + QStringLiteral("/var/backups/gdzc")).groupId());
        QVERIFY(QFileInfo(root + QStringLiteral("/var/lib/gdzc/data")).groupId() != 0);
    };
    checkMoved();
    QProcess again;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // dpkg sets these variables for its scripts; run by hand, the script needs them from here.
    // DPKG_ROOT is the vital one, as it points the script at this root and not at the host.
    env.insert(QStringLiteral("DPKG_ROOT"), root);
    env.insert(QStringLiteral("DPKG_MAINTSCRIPT_PACKAGE"), QStringLiteral("gdzc"));
    env.insert(QStringLiteral("DPKG_MAINTSCRIPT_NAME"), QStringLiteral("postinst"));
    env.insert(QStringLiteral("DPKG_ADMINDIR"), root + QStringLiteral("/var/lib/dpkg"));
    again.setProcessEnvironment(env);
    // The arguments are those dpkg passes on an upgrade: the action and the version configured
    // before.
    again.start(QStringLiteral("/bin/sh"),
        { m_control + QStringLiteral("/postinst"), QStringLiteral("configure"),
            QStringLiteral("1.0.0") });
    QVERIFY(again.waitForFinished(60000));
    QVERIFY2(again.exitCode() == 0, again.readAllStandardError().constData());
    checkMoved();

    // The installed program finds every row through its program folder's links.
    const QString program = root + QStringLiteral("/usr/lib/gdzc/gdzc");
    const QString workbook = m_dir.filePath(QStringLiteral("after.xlsx"));
    r = run(program,
        { QStringLiteral("--export"), QStringLiteral("固定资产"), QStringLiteral("--out"), workbook,
            QStringLiteral("--operator"), QStringLiteral("超级用户") },
        "2963\n");
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // A workbook is a zip archive; -p writes its unpacked parts to standard output, where the
    // codes can be searched as plain text.
    const Run sheet = run(QStringLiteral("unzip"), { QStringLiteral("-p"), workbook });
    for (const QString &code : codes)
        QVERIFY2(sheet.out.contains(code), qPrintable(code));

    // Purge leaves the register and its backups, and takes the settings and links.
    r = dpkgIn(root, { QStringLiteral("--purge"), QStringLiteral("gdzc") });
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // Still equal to the copy taken before the upgrade, so neither the export nor the purge has
    // changed a byte of the register.
    QVERIFY(readFile(root + QStringLiteral("/var/lib/gdzc/data/assets.qvd")) == database);
    QVERIFY(readFile(root + QStringLiteral("/var/backups/gdzc/assets.qvb")) == backup);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/etc/gdzc/gdzc.INI")));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/usr/lib/gdzc")));
    // The output has to name the folder that was left behind, so the administrator learns where
    // the register still is.
    QVERIFY2(r.out.contains(QStringLiteral("/var/lib/gdzc/data/")), qPrintable(r.out));

    // A new installation on the kept register uses it; a fresh root gets a new database.
    r = dpkgIn(root, { QStringLiteral("-i"), m_deb });
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY(readFile(root + QStringLiteral("/var/lib/gdzc/data/assets.qvd")) == database);
    // A second root is needed because the first one still holds the kept register and could not
    // show the creation of a new one.
    const QString fresh = m_dir.filePath(QStringLiteral("fresh"));
    makeRoot(fresh);
    r = dpkgIn(fresh, { QStringLiteral("-i"), m_deb });
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // A missing file also has size 0, so this covers both existence and content.
    QVERIFY(QFileInfo(fresh + QStringLiteral("/var/lib/gdzc/data/assets.qvd")).size() > 0);
}

void PackageTest::runningProgramIsNotDumpable()
{
    // A dumpable process of the same user shows that the check can tell at all.
    QProcess control;
    // Serves as the positive sample: thirty seconds is longer than the check takes, and it is
    // killed directly afterwards.
    startWithoutTraceCapability(control, QStringLiteral("sleep"), { QStringLiteral("30") });
    QVERIFY(control.waitForStarted());
    const bool checkWorks = memoryOpensFromOutside(control.processId());
    control.kill();
    control.waitForFinished();
    // If even an ordinary process is closed to its siblings, a refusal for the program would prove
    // nothing, so the test is skipped.
    if (!checkWorks)
        QSKIP("this system keeps every process's memory from its siblings");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program opens windows; the offscreen platform lets it start on a machine without a
    // display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    startWithoutTraceCapability(program, programFolder() + QStringLiteral("gdzc"), {});
    QVERIFY(program.waitForStarted());
    // Waiting for the limit comes first because it shows that the program has got past its early
    // start-up. An exec normally makes a process dumpable again, so opening the memory straight
    // after the start could succeed too early.
    const bool noCore = coreLimitBecomesZero(program.processId());
    const bool readable = memoryOpensFromOutside(program.processId());
    // Recorded before the kill: the memory of a program that has already ended cannot be opened
    // either, and the test would pass for the wrong reason.
    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    // The checks come after the kill because a failing QVERIFY returns at once and would leave the
    // program to the QProcess destructor.
    QVERIFY(running);
    QVERIFY(!readable);
    QVERIFY(noCore);
}

GDZC_TEST_MAIN(PackageTest)
#include "tst_package.moc"
