// Printing through a real print system: a CUPS scheduler of the test's own with a PDF queue,
// the asset report and a label sheet printed to it through QPrinter, and the printer set-up.
#include "fixture.h"
#include "pdftext.h"

#include "reports/previewform.h"
#include "reports/reportengine.h"
#include "reports/reportlayout.h"
#include "reports/reportpainter.h"
#include "stocktake/labels.h"
#include "store/dataset.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

using namespace reports;

namespace {

// The source is UTF-8, so both users decode this with QString::fromUtf8. It has no "order by": the
// checks on the printed text look for each value anywhere, so row order does not matter.
const char *assetSql = "select [编号],[代码],[名称],[类别],[型号],[生产厂家],[出厂日期],[国标编号],"
                       "[入帐日期],[净残值率],[预计使用年限],[原值],[净值],[数量],[使用部门],"
                       "[使用情况],[存放地点],[增加方式],[保管员],[备注] from [固定资产]";

// True only if every byte was written. The count is compared with the encoded length, since one
// Chinese character is one QString unit but three bytes in UTF-8. An existing file is replaced.
bool writeText(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// A CUPS scheduler for this run only: its configuration, spool, logs and socket in a
// temporary folder, not the system's scheduler. It has one PDF queue (cups-pdf) that writes
// into outFolder(). The cups-pdf backend reads its settings only from /etc/cups: the queue's
// instance has a file of its own there, named after this run and removed with the scheduler.
class Scheduler
{
public:
    // The process id keeps the queue and its settings file apart from those of another run on the
    // same machine: process 4321 gets the queue gdzc-test-4321. No process is started until
    // start().
    Scheduler()
        : m_queue(QStringLiteral("gdzc-test-%1").arg(getpid()))
    { }
    // Also covers a run that ends without cleanupTestCase(). The body runs before the members are
    // destroyed, so the scheduler has ended before its folder is removed.
    ~Scheduler() { stop(); }

    // Empty on success, else what failed.
    QString start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        // cupsd is a system program, and an ordinary PATH often lacks the sbin folders, so they
        // are named here. With this list given, PATH itself is not searched.
        const QString cupsd = QStandardPaths::findExecutable(
            QStringLiteral("cupsd"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
        if (cupsd.isEmpty())
            return QStringLiteral("cupsd (package cups) is not installed");
        // Checked before anything is written or started, so a missing package is reported by name
        // instead of as a failed queue or a job that never ends.
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
            return QStringLiteral(
                "the cups-pdf backend (printer-driver-cups-pdf) is not installed");
        const QString root = m_dir.path();
        for (const char *sub :
            { "etc", "spool", "tmp", "cache", "state", "log", "out", "pdfspool" })
            QDir(root).mkpath(QLatin1String(sub));
        // The filters run as the scheduler's user (lp): the folders they pass must let them.
        QFile::setPermissions(root,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                | QFileDevice::ExeGroup);
        // chmod is used because the sticky bit has no QFile permission flag. Mode 01777 lets every
        // user create files here while only a file's owner (or the folder's) can remove it, and
        // unlike the mode of a new folder it is not cut down by the umask.
        for (const char *open : { "tmp", "out" })
            chmod(QFile::encodeName(root + u'/' + QLatin1String(open)).constData(), 01777);
        // A Unix socket path has a small fixed limit, 108 bytes on Linux, so the folder's name
        // must stay short. Until this line socket() returns an empty string.
        m_socket = root + QStringLiteral("/cups.sock");
        // The socket is the only Listen address, so no network port is opened. The open policy
        // lets lpadmin add the queue without a password. PreserveJobFiles together with MaxJobs 0
        // keeps each printed document in the spool; jobFiles() depends on both. In the second file
        // one arg() call fills in every %1.
        if (!writeText(root + QStringLiteral("/etc/cupsd.conf"),
                QStringLiteral("Listen %1\nLogLevel info\nBrowsing Off\nWebInterface No\n"
                               "DefaultAuthType None\nPreserveJobFiles Yes\nMaxJobs 0\n"
                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                               "    Allow all\n  </Limit>\n</Policy>\n")
                    .arg(m_socket))
            || !writeText(root + QStringLiteral("/etc/cups-files.conf"),
                QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\n"
                               "CacheDir %1/cache\nStateDir %1/state\nErrorLog %1/log/error_log\n"
                               "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                               "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                               "SystemGroup root\nPrintcap %1/state/printcap\n")
                    .arg(root)))
            return QStringLiteral("cannot write the scheduler's configuration");
        // The name must follow the pattern cups-pdf-<instance>.conf, because the backend finds it
        // from the queue's address, cups-pdf:/ and the same instance name. The member is set
        // before the write so that stop() also removes a half-written file.
        m_instanceFile = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(m_queue);
        // Out serves jobs of known users and AnonDirName those of unknown ones. Both point to the
        // same folder, so finishedPdfs() has one place to look whoever owns the job.
        if (!writeText(m_instanceFile,
                QStringLiteral("Out %1/out\nAnonDirName %1/out\nSpool %1/pdfspool\nLog %1/log\n"
                               "Label 0\nTitlePref 0\n")
                    .arg(root)))
            return QStringLiteral("cannot write %1 (the test runs as root)").arg(m_instanceFile);

        m_cupsd.setProgram(cupsd);
        // -f keeps cupsd in the foreground. Otherwise it would detach, and the process held in
        // m_cupsd would end at once, leaving stop() nothing to terminate.
        m_cupsd.setArguments(
            { QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/etc/cupsd.conf"),
                QStringLiteral("-s"), root + QStringLiteral("/etc/cups-files.conf") });
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start();
        if (!m_cupsd.waitForStarted(10000))
            return QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
        // Ready when a client is answered over the socket.
        QDeadlineTimer ready(20000);
        // A started process does not yet mean a listening one, so this polls every 100 ms. If the
        // 20 s run out, the loop ends without a message and the result of lpadmin below decides.
        while (!ready.hasExpired()) {
            if (m_cupsd.state() != QProcess::Running)
                return QStringLiteral("cupsd stopped: ") + QString::fromLocal8Bit(m_cupsd.readAll())
                    + log();
            // The cheap test for the socket file comes first, so that no client process is started
            // before there is something to connect to.
            if (QFileInfo::exists(m_socket) && client(QStringLiteral("lpstat"), { "-r" }).isEmpty())
                break;
            QThread::msleep(100);
        }
        // The place of -E matters: after -p it enables the queue and lets it accept jobs, while
        // before -p it would ask for an encrypted connection.
        const QString added = client(QStringLiteral("lpadmin"),
            { "-p", m_queue, "-E", "-v", QStringLiteral("cups-pdf:/") + m_queue, "-P",
                QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd") });
        if (!added.isEmpty())
            return QStringLiteral("lpadmin: ") + added + log();
        return {};
    }

    // May be called more than once, and after a start() that failed early: a process that is not
    // running is skipped, and removing a file that is already gone does nothing.
    void stop()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            // cupsd gets 10 s to finish in its own way before it is killed. The second wait
            // collects the killed process.
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished(5000);
            }
        }
        // Removed after the scheduler has ended, since the backend reads it for each job. The path
        // is still empty if start() returned before choosing it.
        if (!m_instanceFile.isEmpty())
            QFile::remove(m_instanceFile);
    }

    QString socket() const { return m_socket; }
    QString queue() const { return m_queue; }
    QString outFolder() const { return m_dir.path() + QStringLiteral("/out"); }
    QString spoolFolder() const { return m_dir.path() + QStringLiteral("/spool"); }
    QString log() const
    {
        QFile f(m_dir.path() + QStringLiteral("/log/error_log"));
        // Only the last 3000 bytes, to keep failure messages readable. An empty string if there is
        // no log yet.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(3000)) : QString();
    }

    // Runs a CUPS client against this scheduler; empty on success, else its output.
    QString client(const QString &tool, const QStringList &arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set for the child only. start() uses this before initTestCase() sets the variable for
        // the test process, so the client could not simply inherit it.
        env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, arguments);
        // Also false when the tool could not be started, so a missing lpstat or lpadmin gives this
        // message too.
        if (!p.waitForFinished(30000))
            return tool + QStringLiteral(" did not finish");
        const QString out = QString::fromLocal8Bit(p.readAll());
        // lpadmin warns that printer drivers are deprecated; that is no failure.
        return p.exitCode() == 0 ? QString() : out;
    }

    // The PDFs the queue has written so far, once no job is pending any more.
    QStringList finishedPdfs(int expected, int timeoutMs) const
    {
        // With a timeout of 0 the deadline has already passed and the loop makes a single round,
        // which gives a plain count of the files so far. On a timeout the list may be shorter than
        // expected; the caller must check its size.
        QDeadlineTimer deadline(timeoutMs);
        QStringList files;
        for (;;) {
            // QDir::Time alone puts the newest first; reversed, the newest is last, where the
            // caller takes it with last().
            files = QDir(outFolder())
                        .entryList(
                            { QStringLiteral("*.pdf") }, QDir::Files, QDir::Time | QDir::Reversed);
            // client() cannot be used here, because it drops the output of a successful run, and
            // that output is the list of unfinished jobs.
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
            p.setProcessEnvironment(env);
            p.start(QStringLiteral("lpstat"), { QStringLiteral("-o"), m_queue });
            p.waitForFinished(10000);
            const bool pending = !p.readAllStandardOutput().trimmed().isEmpty();
            // Both conditions are needed: a PDF can appear in the folder while its job is still
            // writing it, and an empty queue alone does not show that a file was written.
            if ((files.size() >= expected && !pending) || deadline.hasExpired())
                break;
            QThread::msleep(200);
        }
        for (QString &f : files)
            f = outFolder() + u'/' + f;
        return files;
    }

    // The job files the scheduler keeps (the documents as the print system received them), in
    // job order.
    QStringList jobFiles() const
    {
        // The spool also holds control files, whose names begin with "c". Document names carry the
        // job number padded with zeros, as in d00012-001, so sorting by name gives job order.
        QStringList files
            = QDir(spoolFolder()).entryList({ QStringLiteral("d*") }, QDir::Files, QDir::Name);
        for (QString &f : files)
            f = spoolFolder() + u'/' + f;
        return files;
    }

private:
    // Declared first and so destroyed last, after the QProcess that works in it. The X's are
    // replaced with random characters, and the folder is deleted with this object.
    QTemporaryDir m_dir { QDir::tempPath() + QStringLiteral("/gdzc-cups-XXXXXX") };
    QString m_queue;
    QString m_socket;
    QString m_instanceFile;
    QProcess m_cupsd;
};

} // namespace

// One scheduler serves all tests and data rows, so its PDFs and job files add up over the run. A
// test therefore has to compare with counts taken before it prints.
class TestPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void printsThroughTheQueue_data();
    void printsThroughTheQueue();
    void setUpDialogShowsWholeTexts();

private:
    Scheduler m_cups;
};

void TestPrinting::initTestCase()
{
    // The scheduler's socket, before the print support asks libcups for any printer.
    const QString failed = m_cups.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    qputenv("CUPS_SERVER", QFile::encodeName(m_cups.socket()));
    // Checks that Qt's print support sees the queue, not just the command-line clients. The
    // message lists the printers it found instead.
    QVERIFY2(QPrinterInfo::availablePrinterNames().contains(m_cups.queue()),
        qPrintable(QPrinterInfo::availablePrinterNames().join(u',')));
}

void TestPrinting::cleanupTestCase() { m_cups.stop(); }

void TestPrinting::printsThroughTheQueue_data()
{
    // "what" picks the branch that builds the document, and "pages" is checked three times: in the
    // document, in the queue's PDF and in the spooled job. The number of records in each row's
    // name must agree with the loops in the test.
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("pages");
    QTest::newRow("asset report of 40 assets") << "report" << 2;
    QTest::newRow("A4 label sheet of 30 labels") << "labels" << 2;
    QTest::newRow("60 × 40 labels") << "single" << 3;
}

// Printed through QPrinter to the PDF queue: the queue writes a PDF of every page, and the
// document the print system received holds every printed code, model and Chinese text.
void TestPrinting::printsThroughTheQueue()
{
    QFETCH(QString, what);
    QFETCH(int, pages);
    TestFolder t;
    QStringList printed;
    std::shared_ptr<const ReportDocument> doc;
    if (what == u"report") {
        for (int i = 1; i <= 40; ++i) {
            // Padded to six digits, so that no code is part of another: ZC000001 does not occur in
            // ZC000010, while ZC1 would occur in ZC10.
            const QString code = QStringLiteral("ZC%1").arg(i, 6, 10, QLatin1Char('0'));
            t.addAsset({ { QStringLiteral("代码"), code },
                { QStringLiteral("名称"), QStringLiteral("一号楼车库门%1").arg(i) },
                { QStringLiteral("型号"), QStringLiteral("B-%1").arg(200 + i) },
                { QStringLiteral("使用部门"), QStringLiteral("日用品部") } });
            printed << code << QStringLiteral("一号楼车库门%1").arg(i)
                    << QStringLiteral("B-%1").arg(200 + i);
        }
        printed << QStringLiteral("日用品部") << QString::fromUtf8(assetList);
        Dataset ds(t.connection(), QString::fromUtf8(assetSql));
        ds.open();
        const ReportLayout &l = layout(QString::fromUtf8(assetList));
        doc = std::make_shared<const ReportDocument>(l, ReportRows::fromDataset(l, &ds));
    } else {
        const labels::Stock stock
            = what == u"labels" ? labels::Stock::A4Sheet : labels::Stock::Single60x40;
        QList<labels::Label> list;
        for (int i = 1; i <= (what == u"labels" ? 30 : 3); ++i) {
            const QString code = QStringLiteral("ZC-2026-%1").arg(i, 4, 10, QLatin1Char('0'));
            list.append({ QStringLiteral("翠岭医院"), code, QStringLiteral("入口日用品柜"),
                QStringLiteral("使用部门一"), QStringLiteral("2024-01-02") });
            // The label is given the bare code, but the text looked for includes the caption, so
            // this also checks that the label document adds it: for i = 12, 代码：ZC-2026-0012.
            printed << QStringLiteral("代码：") + code;
        }
        printed << QStringLiteral("名称：入口日用品柜") << QStringLiteral("部门：使用部门一");
        doc = std::make_shared<const ReportDocument>(labels::labelDocument(stock, list));
    }
    // Checked before printing, so that a changed layout fails here at once and not after a wait
    // for the queue.
    QCOMPARE(doc->pageCount(), pages);

    const int before = int(m_cups.finishedPdfs(0, 0).size());
    const int jobsBefore = int(m_cups.jobFiles().size());
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(m_cups.queue());
    // In PDF format QPrinter would write a file itself and bypass the queue, so the native format
    // must be in force once the printer's name is set.
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    // The paper has to be set before painting begins, as the printer's page is fixed for the first
    // sheet by then.
    preparePaper(printer, doc->layout());
    QVERIFY(printDocument(printer, *doc));

    const QStringList pdfs = m_cups.finishedPdfs(before + 1, 90000);
    QVERIFY2(pdfs.size() == before + 1, qPrintable(m_cups.log()));
    QCOMPARE(pdfPageCount(pdfs.last()), pages);

    // What the print system received, kept in its spool.
    const QStringList jobs = m_cups.jobFiles();
    // Exactly one new job: a document of several pages must not be split into one job per page.
    QCOMPARE(int(jobs.size()), jobsBefore + 1);
    const QString text = pdfText(jobs.last());
    QVERIFY2(!text.isNull(), "pdftotext (poppler-utils) is needed");
    // pdftotext ends each page with a form feed, so a report of two pages gives two of them.
    QCOMPARE(int(text.count(u'\f')), pages);
    for (const QString &p : printed)
        QVERIFY2(text.contains(p), qPrintable(p + u'\n' + text.left(2000)));
    QVERIFY2(firstRadical(text).isEmpty(), qPrintable(firstRadical(text)));
}

// The preview's printer set-up with a real printer list: the printer choice with "打印到文件"
// and the file path show their whole texts.
void TestPrinting::setUpDialogShowsWholeTexts()
{
    TestFolder t;
    t.addAsset({ { QStringLiteral("代码"), QStringLiteral("ZC000001") } });
    Dataset ds(t.connection(), QString::fromUtf8(assetSql));
    ds.open();
    const ReportLayout &l = layout(QString::fromUtf8(assetList));
    TMivoPreview preview(
        std::make_shared<const ReportDocument>(l, ReportRows::fromDataset(l, &ds)));
    const QString file = t.folder() + QStringLiteral("打印到文件的报表/固定资产报表.pdf");
    // Set before the dialog opens so that it has a path to show. The path is long and partly
    // Chinese to test the width; the dialog is rejected, so nothing is printed to it.
    preview.printer().setOutputFileName(file);
    QStringList cut;
    int shown = 0;
    // Runs while ToolButton10Click() is under way and captures the local variables by reference.
    // It returns Rejected on every path, and measures only a QPrintDialog.
    t.host().onModal = [&](QWidget *w) {
        auto *dialog = qobject_cast<QPrintDialog *>(w);
        if (!dialog)
            return int(QDialog::Rejected);
        ++shown;
        dialog->show();
        // Widgets have their final sizes only after the layout has run, so pending events are
        // handled before anything is measured.
        QCoreApplication::processEvents();
        bool toFile = false;
        for (QComboBox *box : dialog->findChildren<QComboBox *>()) {
            for (int i = 0; i < box->count(); ++i) {
                if (!box->itemText(i).contains(QStringLiteral("打印到文件")))
                    continue;
                toFile = true;
                // The choice is really made, since it can change what the dialog shows. The events
                // are handled again so that the widths below belong to the new state.
                box->setCurrentIndex(i);
                QCoreApplication::processEvents();
                // The box shows what fits in its edit field: its width less the arrow and
                // the frame, as the style lays them out.
                const int needed = box->fontMetrics().horizontalAdvance(box->itemText(i));
                // The style needs the box's own size, font and state to work out the edit field,
                // hence initFrom(). A text 210 wide in a field of 180 is reported as "text (210 >
                // 180)"; an exact fit passes.
                QStyleOptionComboBox option;
                option.initFrom(box);
                option.editable = box->isEditable();
                option.currentText = box->itemText(i);
                const int room = box->style()
                                     ->subControlRect(QStyle::CC_ComboBox, &option,
                                         QStyle::SC_ComboBoxEditField, box)
                                     .width();
                if (needed > room)
                    cut << QStringLiteral("%1 (%2 > %3)")
                               .arg(box->itemText(i))
                               .arg(needed)
                               .arg(room);
            }
        }
        // Without this, a dialog lacking the entry would leave the list empty and the test would
        // pass with no combo box measured.
        if (!toFile)
            cut << QStringLiteral("no printer choice offers 打印到文件");
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
            // Selects the field with the output path by its ending; other edit fields and hidden
            // ones are not measured.
            if (!edit->isVisible() || !edit->text().endsWith(QStringLiteral(".pdf")))
                continue;
            const int needed = edit->fontMetrics().horizontalAdvance(edit->text());
            // The 8 is taken off the widget's full width: a field 300 wide may hold a text of up
            // to 292.
            if (needed > edit->width() - 8)
                cut << QStringLiteral("%1 (%2 > %3)")
                           .arg(edit->text())
                           .arg(needed)
                           .arg(edit->width() - 8);
        }
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            // A label with word wrap may be narrower than its text without losing any of it, so
            // its width says nothing here.
            if (!label->isVisible() || label->text().isEmpty() || label->wordWrap())
                continue;
            // A mnemonic's "&" is not shown.
            const QString shownText = QString(label->text()).remove(QLatin1Char('&'));
            const int needed = label->fontMetrics().horizontalAdvance(shownText);
            if (needed > label->contentsRect().width())
                cut << QStringLiteral("%1 (%2 > %3)")
                           .arg(label->text())
                           .arg(needed)
                           .arg(label->contentsRect().width());
        }
        // An optional picture for a person to look at, saved as setup.png in the folder the
        // variable names. It does not affect the result.
        if (!qEnvironmentVariableIsEmpty("GDZC_SHOTS"))
            dialog->grab().save(qEnvironmentVariable("GDZC_SHOTS") + QStringLiteral("/setup.png"));
        return int(QDialog::Rejected);
    };
    preview.ToolButton10Click();
    // Shows that the dialog was really opened, and once only. Otherwise an empty list of cut texts
    // would prove nothing.
    QCOMPARE(shown, 1);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

GDZC_TEST_MAIN(TestPrinting)
#include "tst_printing.moc"
