// Drawing report pages with QPainter; fonts, boxes and texts in millimetres on any device.
#include "reports/reportpainter.h"

#include "store/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace reports {

namespace {

constexpr double mmPerInch = 25.4;
// A text's top edge sits this many ems above its baseline, whatever the font's own ascent:
// the CJK em box, so that texts stand where the layout places them in every family.
constexpr double baselineEm = 0.86;
constexpr double lineWidthMm = 0.1;
// The narrowest a text is squeezed to stay inside its cell.
constexpr double minNarrowing = 0.6;

struct Families
{
    QString title;
    QString body;
    bool titleStandIn = false;
};

// The print font's family, registered with the application; empty when its files are not
// found. It is Noto Serif CJK SC copied at build time (tools/printfont.py) without the radicals
// in its character map and without glyph substitutions: a PDF's text then reads back exactly
// as printed. Its files are in the program folder's fonts/, in the installed data folder
// (/usr/share/gdzc/fonts beside the program folder /usr/lib/gdzc), or in the build tree's.
QString loadPrintFont()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QStringList folders { programFolder + QStringLiteral("/fonts"),
        programFolder + QStringLiteral("/../../share/gdzc/fonts"),
        QStringLiteral(GDZC_PRINT_FONT_DIR) };
    for (const QString &folder : folders) {
        QString family;
        for (const char *file : { "gdzc-print-serif-regular.otf", "gdzc-print-serif-bold.otf" }) {
            const QString path = folder + u'/' + QLatin1String(file);
            if (!QFileInfo::exists(path))
                continue;
            const int id = QFontDatabase::addApplicationFont(path);
            if (id >= 0 && family.isEmpty())
                family = QFontDatabase::applicationFontFamilies(id).value(0);
        }
        if (!family.isEmpty())
            return family;
    }
    return {};
}

// Looked up once: the installed fonts do not change while the program runs.
const Families &families()
{
    static const Families f = [] {
        QString serif = loadPrintFont();
        const QStringList installed = QFontDatabase::families();
        auto first = [&](std::initializer_list<const char *> names) {
            for (const char *n : names) {
                if (installed.contains(QString::fromUtf8(n)))
                    return QString::fromUtf8(n);
            }
            return QString();
        };
        if (serif.isEmpty())
            serif = first({ "Noto Serif CJK SC", "Noto Serif SC", "Source Han Serif SC",
                "AR PL UMing CN", "Noto Serif CJK TC" });
        // Otherwise any serif family that writes Simplified Chinese.
        for (const QString &family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
            if (!serif.isEmpty())
                break;
            for (const char *kind : { "Serif", "Song", "Ming" }) {
                if (family.contains(QLatin1String(kind), Qt::CaseInsensitive))
                    serif = family;
            }
        }
        Families r;
        r.title = first({ "华文中宋", "STZhongsong" });
        r.body = first({ "宋体", "SimSun", "NSimSun" });
        if (r.title.isEmpty()) {
            r.title = serif;
            r.titleStandIn = true;
        }
        if (r.body.isEmpty())
            r.body = serif;
        return r;
    }();
    return f;
}

} // namespace

QFont reportFont(ItemFont font, double points)
{
    const Families &f = families();
    QFont q(font == ItemFont::Title ? f.title : f.body);
    q.setStyleHint(QFont::Serif);
    q.setPointSizeF(points);
    if (font == ItemFont::Title && f.titleStandIn)
        q.setBold(true);
    return q;
}

namespace {

// What drawing on one device at one zoom needs, made once for all the pages drawn there.
class PageDrawing
{
public:
    PageDrawing(QPainter &painter, const ReportLayout &layout, double zoom)
        : m_painter(painter)
        , m_pxPerMmX(painter.device()->logicalDpiX() / mmPerInch * zoom)
        , m_pxPerMmY(painter.device()->logicalDpiY() / mmPerInch * zoom)
        , m_fonts { makeFont(ItemFont::Title, layout.titlePoints, zoom),
            makeFont(ItemFont::Body, layout.bodyPoints, zoom) }
    {
        m_pen = QPen(Qt::black);
        const double lineWidth = lineWidthMm * m_pxPerMmX;
        m_pen.setWidthF(lineWidth < 1.0 ? 0.0 : lineWidth); // thinner than a pixel: one pixel
    }

    void draw(const ReportDocument &document, int index, QPointF origin)
    {
        QPainter &painter = m_painter;
        painter.setPen(m_pen);
        painter.setBrush(Qt::white);
        int currentFont = -1;
        for (const Item &item : document.items(index)) {
            const QRectF r(origin.x() + item.rect.x() * m_pxPerMmX,
                origin.y() + item.rect.y() * m_pxPerMmY, item.rect.width() * m_pxPerMmX,
                item.rect.height() * m_pxPerMmY);
            if (item.kind == Item::Box) {
                painter.drawRect(r);
                continue;
            }
            if (item.kind == Item::Picture) {
                painter.drawImage(r, item.picture);
                continue;
            }
            if (item.kind == Item::Matrix) {
                drawMatrix(item, r);
                continue;
            }
            const FontUse &use = m_fonts[int(item.font)];
            if (currentFont != int(item.font)) {
                painter.setFont(use.font);
                currentFont = int(item.font);
            }
            const double baseline = r.top() + baselineEm * use.em;
            if (item.centred) {
                const double w = use.metrics.horizontalAdvance(item.text);
                painter.drawText(QPointF(r.center().x() - w / 2, baseline), item.text);
                continue;
            }
            // Only a text whose width bound exceeds its cell can overrun it. Such a text is
            // measured and, when it does overrun, narrowed to fit (a number is better read
            // whole), down to a limit beyond which the rest is cut at the cell's edge.
            const double width = use.widthBound(item.text) > r.width()
                ? use.metrics.horizontalAdvance(item.text)
                : 0.0;
            if (width > r.width() && r.width() > 0) {
                const double narrowing = std::max(r.width() / width, minNarrowing);
                painter.save();
                if (narrowing == minNarrowing)
                    painter.setClipRect(QRectF(r.left(), r.top() - use.em, r.width(), 3 * use.em));
                painter.translate(r.left(), baseline);
                painter.scale(narrowing, 1.0);
                painter.drawText(QPointF(0, 0), item.text);
                painter.restore();
            } else {
                painter.drawText(QPointF(r.left(), baseline), item.text);
            }
        }
    }

private:
    // Dark modules as filled squares, each run of a row as one rectangle, without outline.
    void drawMatrix(const Item &item, const QRectF &r)
    {
        if (item.size <= 0 || item.modules.size() < qsizetype(item.size) * item.size)
            return;
        m_painter.save();
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(Qt::black);
        const double mw = r.width() / item.size;
        const double mh = r.height() / item.size;
        for (int y = 0; y < item.size; ++y) {
            const char *row = item.modules.constData() + qsizetype(y) * item.size;
            for (int x = 0; x < item.size;) {
                if (!row[x]) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < item.size && row[end])
                    ++end;
                m_painter.drawRect(QRectF(r.left() + x * mw, r.top() + y * mh, (end - x) * mw, mh));
                x = end;
            }
        }
        m_painter.restore();
    }

    struct FontUse
    {
        QFont font;
        QFontMetricsF metrics;
        double em; // device pixels
        double ascii[128 - 32] = {}; // advances of the printable ASCII characters

        // Not less than the text's width: ASCII by its advances, anything else as an em
        // (no glyph of these fonts is wider).
        double widthBound(const QString &text) const
        {
            double w = 0;
            for (QChar ch : text) {
                const char16_t u = ch.unicode();
                w += u >= 32 && u < 128 ? ascii[u - 32] : em;
            }
            return w;
        }
    };

    FontUse makeFont(ItemFont f, double points, double zoom) const
    {
        QPaintDevice *device = m_painter.device();
        const QFont font = reportFont(f, points * zoom);
        FontUse use { font, QFontMetricsF(font, device),
            points / 72.0 * device->logicalDpiY() * zoom };
        for (char16_t u = 32; u < 128; ++u)
            use.ascii[u - 32] = use.metrics.horizontalAdvance(QChar(u)) * 1.02; // for rounding
        return use;
    }

    QPainter &m_painter;
    double m_pxPerMmX;
    double m_pxPerMmY;
    FontUse m_fonts[2];
    QPen m_pen;
};

} // namespace

void paintPage(
    QPainter &painter, const ReportDocument &document, int index, QPointF origin, double zoom)
{
    PageDrawing(painter, document.layout(), zoom).draw(document, index, origin);
}

void preparePaper(QPagedPaintDevice &device, const ReportLayout &layout)
{
    // A4 unless the layout has a paper of its own (a label printer's labels).
    const QPageSize paper = layout.paper == QSizeF(210, 297)
        ? QPageSize(QPageSize::A4)
        : QPageSize(QSizeF(std::min(layout.paper.width(), layout.paper.height()),
                        std::max(layout.paper.width(), layout.paper.height())),
            QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    const bool landscape = layout.landscape || layout.paper.width() > layout.paper.height();
    device.setPageLayout(
        QPageLayout(paper, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
            QPageLayout::Millimeter));
}

void paintPages(QPainter &painter, QPagedPaintDevice &device, const ReportDocument &document,
    int first, int last)
{
    first = std::max(first, 1);
    last = std::min(last, document.pageCount());
    PageDrawing drawing(painter, document.layout(), 1.0);
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        drawing.draw(document, page - 1, QPointF());
    }
}

bool hasNoDestination(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return printer.outputFileName().isEmpty();
    return printer.printerName().isEmpty();
}

bool printDocument(QPrinter &printer, const ReportDocument &document)
{
    printer.setFullPage(true);
    printer.setDocName(document.layout().name);
    int first = 1;
    int last = document.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage();
        last = printer.toPage() > 0 ? printer.toPage() : last;
    }
    // Copies the printer cannot make itself are printed one after the other.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    // A painter that fails to begin leaves Qt's printer active for good, so a printer with
    // nowhere to print is refused before that.
    if (hasNoDestination(printer))
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int copy = 0; copy < copies; ++copy) {
        if (copy > 0)
            printer.newPage();
        paintPages(painter, printer, document, first, last);
    }
    return painter.end();
}

void writePdf(const ReportDocument &document, QIODevice &device)
{
    QPdfWriter writer(&device);
    writer.setTitle(document.layout().name);
    writer.setCreator(QStringLiteral("翠岭固定资产管理系统"));
    preparePaper(writer, document.layout());
    QPainter painter;
    if (!painter.begin(&writer))
        throw DataError(QStringLiteral("无法生成PDF文件"));
    paintPages(painter, writer, document, 1, document.pageCount());
    if (!painter.end())
        throw DataError(QStringLiteral("无法生成PDF文件"));
}

void writePdf(const ReportDocument &document, const QString &path)
{
    // QSaveFile writes beside the target and renames at commit: no partial file on failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DataError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
    writePdf(document, file);
    if (!file.commit())
        throw DataError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
}

} // namespace reports
