// Drawing report pages with QPainter; fonts, boxes and texts in millimetres on any device.
#include "reports/reportpainter.h"

#include "store/errors.h"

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

// Looked up once: the installed fonts do not change while the program runs.
const Families &families()
{
    static const Families f = [] {
        const QStringList installed = QFontDatabase::families();
        auto first = [&](std::initializer_list<const char *> names) {
            for (const char *n : names) {
                if (installed.contains(QString::fromUtf8(n)))
                    return QString::fromUtf8(n);
            }
            return QString();
        };
        const QString serif = first({ "Noto Serif CJK SC", "Noto Serif SC", "Source Han Serif SC",
            "AR PL UMing CN", "Noto Serif CJK TC" });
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

void paintPage(QPainter &painter, const ReportDocument &document, int index, QPointF origin,
    double zoom)
{
    const ReportLayout &layout = document.layout();
    QPaintDevice *device = painter.device();
    const double pxPerMmX = device->logicalDpiX() / mmPerInch * zoom;
    const double pxPerMmY = device->logicalDpiY() / mmPerInch * zoom;
    auto toDevice = [&](const QRectF &mm) {
        return QRectF(origin.x() + mm.x() * pxPerMmX, origin.y() + mm.y() * pxPerMmY,
            mm.width() * pxPerMmX, mm.height() * pxPerMmY);
    };

    struct FontUse
    {
        QFont font;
        double em; // device pixels
    };
    FontUse fonts[2];
    for (ItemFont f : { ItemFont::Title, ItemFont::Body }) {
        const double points = f == ItemFont::Title ? layout.titlePoints : layout.bodyPoints;
        fonts[int(f)] = { reportFont(f, points * zoom), points / 72.0 * device->logicalDpiY() * zoom };
    }

    QPen pen(Qt::black);
    const double lineWidth = lineWidthMm * pxPerMmX;
    pen.setWidthF(lineWidth < 1.0 ? 0.0 : lineWidth); // thinner than a pixel: one pixel
    painter.setPen(pen);
    painter.setBrush(Qt::white);
    int currentFont = -1;

    for (const Item &item : document.items(index)) {
        const QRectF r = toDevice(item.rect);
        if (item.kind == Item::Box) {
            painter.drawRect(r);
            continue;
        }
        const FontUse &use = fonts[int(item.font)];
        if (currentFont != int(item.font)) {
            painter.setFont(use.font);
            currentFont = int(item.font);
        }
        const double baseline = r.top() + baselineEm * use.em;
        if (item.centred) {
            const double w = QFontMetricsF(use.font, device).horizontalAdvance(item.text);
            painter.drawText(QPointF(r.center().x() - w / 2, baseline), item.text);
            continue;
        }
        // No glyph of these fonts is wider than an em, so only a long text can overrun its
        // cell. Such a text is measured and, when it does overrun, narrowed to fit (a number
        // is better read whole), down to a limit beyond which the rest is cut at the edge.
        const bool mayOverrun = item.text.size() * use.em > r.width();
        const double width = mayOverrun
            ? QFontMetricsF(use.font, device).horizontalAdvance(item.text)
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

void preparePaper(QPagedPaintDevice &device, const ReportLayout &layout)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
        layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
        QPageLayout::Millimeter));
}

void paintPages(QPainter &painter, QPagedPaintDevice &device, const ReportDocument &document,
    int first, int last)
{
    first = std::max(first, 1);
    last = std::min(last, document.pageCount());
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        paintPage(painter, document, page - 1);
    }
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
