// Benchmarks of the reports: laying out the asset list, writing it as PDF beside a plain
// drawing loop, and the preview's first page after the query window's "打印".
#include "bench.h"
#include "widgets/largeblocks.h"

#include "app/windows.h"
#include "assets/assetqueryform.h"
#include "reports/previewform.h"
#include "reports/reportengine.h"
#include "reports/reportlayout.h"
#include "reports/reportpainter.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "widgets/dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

using namespace reports;

namespace {

const char *const registerSql = "select * from [固定资产]  where [净值]<>0";
constexpr double layoutGoalMs = 1000.0;
constexpr double firstPageGoalMs = 200.0;
// The asset list of 100,000 rows as PDF, and any list beside the plain drawing loop.
constexpr double pdfGoalMs = 6000.0;
constexpr double pdfGoalRatio = 0.6;

using bench::median;

// CPU time of the whole process so far (every thread, user and system), in ms.
double processCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

const ReportLayout &assetLayout() { return layout(QString::fromUtf8(assetList)); }

// The baseline: the same boxes and texts at the same places, drawn straight from the list in
// one loop, with no report data, no pages of items and no fitting of long texts.
int rawPdf(const Dataset &list, const QString &path)
{
    const LargeBlocksInHeap whilePrinting; // as the program prints
    const ReportLayout &l = assetLayout();
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QPdfWriter writer(&file);
    preparePaper(writer, l);
    QPainter p(&writer);
    const double px = writer.logicalDpiX() / 25.4;
    const QFont title = reportFont(ItemFont::Title, l.titlePoints);
    const QFont body = reportFont(ItemFont::Body, l.bodyPoints);
    const double bodyEm = l.bodyPoints / 72.0 * writer.logicalDpiY();
    const double titleEm = l.titlePoints / 72.0 * writer.logicalDpiY();
    QPen pen(Qt::black);
    pen.setWidthF(0.1 * px);
    p.setPen(pen);
    p.setBrush(Qt::white);
    std::vector<int> columns;
    for (const Column &c : l.columns)
        columns.push_back(list.columnIndex(c.field));
    const double left = l.margins.left();
    const double footerTop = l.paperSize().height() - l.margins.bottom() - l.footerHeight;
    int page = 1;
    double y = l.margins.top();
    auto footer = [&] {
        p.setFont(body);
        const QString n = QString::number(page);
        const double w = QFontMetricsF(body, &writer).horizontalAdvance(n);
        p.drawText(QPointF((left + l.printingWidth() / 2) * px - w / 2,
                       (footerTop + l.footerTextTop) * px + 0.86 * bodyEm),
            n);
    };
    auto row = [&](auto textOf, auto offsetOf) {
        p.setFont(body);
        for (int c = 0; c < l.columns.size(); ++c) {
            const Column &col = l.columns.at(c);
            p.drawRect(QRectF((left + col.left) * px, y * px, col.width * px, 6.6 * px));
            const QString t = textOf(c);
            if (!t.isEmpty())
                p.drawText(QPointF((left + col.left + offsetOf(col)) * px,
                               (y + l.cellTextTop) * px + 0.86 * bodyEm),
                    t);
        }
        y += 6.6;
    };
    auto headings = [&] {
        row([&](int c) { return l.columns.at(c).heading; },
            [](const Column &c) { return c.headingAt; });
    };
    p.setFont(title);
    const double tw = QFontMetricsF(title, &writer).horizontalAdvance(l.name);
    p.drawText(QPointF((left + l.printingWidth() / 2) * px - tw / 2,
                   (y + l.titleTextTop) * px + 0.86 * titleEm),
        l.name);
    y += l.titleHeight;
    headings();
    auto breakIfFull = [&] {
        if (y + 6.6 > footerTop + 1e-6) {
            footer();
            writer.newPage();
            ++page;
            y = l.margins.top();
            headings();
        }
    };
    const int cost = list.columnIndex(QStringLiteral("原值"));
    const int net = list.columnIndex(QStringLiteral("净值"));
    const int quantity = list.columnIndex(QStringLiteral("数量"));
    double sums[3] = { 0, 0, 0 };
    for (int r = 0; r < list.recordCount(); ++r) {
        breakIfFull();
        row([&](int c) { return list.textAt(r, columns[size_t(c)]); },
            [](const Column &c) { return c.fieldAt; });
        const double q = list.valueAt(r, quantity).toDouble();
        sums[0] += list.valueAt(r, cost).toDouble() * q;
        sums[1] += list.valueAt(r, net).toDouble() * q;
        sums[2] += q;
    }
    breakIfFull();
    const SummaryCell &cell = l.summary.first();
    p.setFont(body);
    p.drawRect(QRectF((left + cell.left) * px, y * px, cell.width * px, 6.6 * px));
    for (const SummaryText &t : cell.texts) {
        p.drawText(
            QPointF((left + cell.left + t.at) * px, (y + l.cellTextTop) * px + 0.86 * bodyEm),
            t.total < 0 ? t.label : QString::number(sums[t.total], 'g', 15));
    }
    footer();
    p.end();
    return page;
}

} // namespace

GDZC_BENCH(report_layout)
{
    if (assets != 100000)
        return;
    Connection connection;
    connection.setConnectionString(bench::connectionString(bench::demoFolder(assets)));
    Dataset list(connection, QString::fromUtf8(registerSql));
    list.open();
    std::vector<double> times;
    int pages = 0;
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer t;
        t.start();
        // The rows copied, the pages laid out and every page's items made.
        const ReportDocument document(assetLayout(), ReportRows::fromDataset(assetLayout(), &list));
        size_t items = 0;
        for (int p = 0; p < document.pageCount(); ++p)
            items += document.items(p).size();
        const double ms = t.nsecsElapsed() / 1e6;
        pages = document.pageCount();
        if (items == 0)
            qFatal("report_layout: no items");
        if (i > 0)
            times.push_back(ms);
    }
    std::printf("bench: report_layout n=%d pages=%d\n", assets, pages);
    bench::reportAbsolute("report_layout", assets, median(times), layoutGoalMs);
}

GDZC_BENCH(report_pdf)
{
    if (assets < 10000)
        return;
    Connection connection;
    connection.setConnectionString(bench::connectionString(bench::demoFolder(assets)));
    Dataset list(connection, QString::fromUtf8(registerSql));
    list.open();
    QTemporaryDir dir;
    const QString oursFile = dir.filePath(QStringLiteral("ours.pdf"));
    const QString baseFile = dir.filePath(QStringLiteral("base.pdf"));
    std::vector<double> ours, base, ratios, oursCpu, baseCpu;
    int oursPages = 0, basePages = 0;
    // Memory the printing needs beyond the open list, before the rounds leave freed memory in
    // the resident set; the allocator first hands back what earlier benchmarks freed.
    malloc_trim(0);
    const double before = bench::residentMb();
    const double peak = bench::peakDuring([&] {
        const ReportDocument document(assetLayout(), ReportRows::fromDataset(assetLayout(), &list));
        QFile file(oursFile);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        writePdf(document, file);
    });
    bench::reportMemory("report_pdf_above_list", assets, peak - before);
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = processCpuMs();
        {
            const ReportDocument document(
                assetLayout(), ReportRows::fromDataset(assetLayout(), &list));
            QFile file(oursFile);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            writePdf(document, file);
            oursPages = document.pageCount();
        }
        const double o = t.nsecsElapsed() / 1e6;
        const double cpu1 = processCpuMs();
        t.restart();
        basePages = rawPdf(list, baseFile);
        const double b = t.nsecsElapsed() / 1e6;
        if (i > 0) { // the first pair warms up the fonts
            ours.push_back(o);
            base.push_back(b);
            ratios.push_back(o / b);
            oursCpu.push_back(cpu1 - cpu0);
            baseCpu.push_back(processCpuMs() - cpu1);
        }
    }
    if (oursPages != basePages)
        qFatal("report_pdf: %d pages against %d in the baseline", oursPages, basePages);
    // Ours plans pages on a second thread: its CPU time (all threads) is printed beside the
    // wall times, which the figure compares.
    std::printf("bench: report_pdf n=%d pages=%d ours_kb=%lld base_kb=%lld median_pair_ratio=%.3f "
                "ours_cpu_ms=%.0f base_cpu_ms=%.0f goal_ms=%.0f goal_ratio=%.1f\n",
        assets, oursPages, QFile(oursFile).size() / 1024, QFile(baseFile).size() / 1024,
        median(ratios), median(oursCpu), median(baseCpu), assets == 100000 ? pdfGoalMs : 0.0,
        pdfGoalRatio);
    bench::report("report_pdf", assets, median(ours), median(base));
}

GDZC_BENCH(preview_first_page)
{
    if (assets != 100000)
        return;
    bench::demoFolder(assets); // points the program folder at the demo database
    Dialogs::RecordingHost host; // the preview is shown without waiting for it to close
    Dialogs::setHost(&host);
    std::vector<double> times;
    {
        Windows windows;
        auto *query = qobject_cast<TgdzccxForm *>(windows.window(QStringLiteral("TgdzccxForm")));
        query->prepare();
        auto *print = query->findChild<QPushButton *>(QStringLiteral("BitBtn2"));
        for (int i = 0; i < 6; ++i) {
            QElapsedTimer t;
            t.start();
            print->click();
            auto *preview = qobject_cast<TMivoPreview *>(host.modelessShown.last());
            // The page view painted with its first page.
            const QPixmap shot = preview->QRPreview1()->viewport()->grab();
            const double ms = t.nsecsElapsed() / 1e6;
            if (shot.isNull()
                || preview->document().rows().rowCount() != query->ADODS_gdzc()->recordCount())
                qFatal("preview_first_page: the preview did not show the list");
            if (i > 0)
                times.push_back(ms);
            preview->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    Dialogs::setHost(nullptr);
    bench::reportAbsolute("preview_first_page", assets, median(times), firstPageGoalMs);
}
