// Drawing report pages with QPainter; fonts, boxes and texts in millimetres on any device.
#include "reports/reportpainter.h"

#include "store/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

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
//
// A long report repeats few distinct texts, so each distinct text is laid out once per font
// and its glyphs kept; and since every text or box handed to the device costs a wrapper in
// the page stream (state, font and text object for each text), the boxes and texts of a page
// are handed over in batches. Batching keeps the picture of drawing item by item: a box is
// held back behind the texts before it only where it covers none of them, and boxes whose
// insides overlap are never drawn in one batch, since a later box's white face hides an
// earlier one's lines.
class PageDrawing
{
    struct FontUse;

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
        m_inset = std::max(m_pen.widthF(), 1.0);
        m_fineDevice = m_pxPerMmX >= 600 / mmPerInch;
    }

    void draw(const ReportDocument &document, int index, QPointF origin)
    {
        QPainter &painter = m_painter;
        painter.setPen(m_pen);
        painter.setBrush(Qt::white);
        for (const Item &item : document.items(index)) {
            const QRectF r(origin.x() + item.rect.x() * m_pxPerMmX,
                origin.y() + item.rect.y() * m_pxPerMmY, item.rect.width() * m_pxPerMmX,
                item.rect.height() * m_pxPerMmY);
            if (item.kind == Item::Box) {
                addBox(r);
                continue;
            }
            if (item.kind == Item::Picture) {
                flush();
                painter.drawImage(r, item.picture);
                continue;
            }
            if (item.kind == Item::Matrix) {
                flush();
                drawMatrix(item, r);
                continue;
            }
            FontUse &use = m_fonts[int(item.font)];
            const Shaped &shaped = use.shaped(item.text, painter.device());
            const double baseline = r.top() + baselineEm * use.em;
            if (item.centred) {
                addText(shaped, use, QPointF(r.center().x() - shaped.width / 2, baseline));
                continue;
            }
            // Only a text whose width bound exceeds its cell can overrun it. Such a text, when
            // it does overrun, is narrowed to fit (a number is better read whole), down to a
            // limit beyond which the rest is cut at the cell's edge.
            const double width = use.widthBound(item.text) > r.width() ? shaped.width : 0.0;
            if (width > r.width() && r.width() > 0) {
                // Drawn at once, after the boxes held back: it may cover any of them.
                flushBoxes();
                const double narrowing = std::max(r.width() / width, minNarrowing);
                painter.save();
                if (narrowing == minNarrowing)
                    painter.setClipRect(QRectF(r.left(), r.top() - use.em, r.width(), 3 * use.em));
                painter.translate(r.left(), baseline);
                painter.scale(narrowing, 1.0);
                for (const QGlyphRun &run : shaped.runs)
                    painter.drawGlyphRun(QPointF(0, 0), run);
                painter.restore();
            } else {
                addText(shaped, use, QPointF(r.left(), baseline));
            }
        }
        flush();
    }

private:
    // The glyphs of one text in one font with its baseline at y = 0, and its advance.
    struct Shaped
    {
        QList<QGlyphRun> runs;
        double width = 0;
    };

    // Texts waiting to be drawn, one glyph run per font face (a text may fall back to another
    // face for some characters), and the room each takes.
    struct TextBatch
    {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    // Enough to make the wrappers rare, few enough that the overlap checks stay cheap.
    static constexpr size_t batchLimit = 64;

    void addBox(const QRectF &r)
    {
        for (const QRectF &t : m_textRooms)
            if (t.intersects(r)) {
                flush();
                break;
            }
        const QRectF inside = r.adjusted(m_inset, m_inset, -m_inset, -m_inset);
        for (const QRectF &b : m_boxes)
            if (inside.intersects(b)) {
                flushBoxes();
                break;
            }
        if (m_boxes.size() >= batchLimit)
            flushBoxes();
        m_boxes.push_back(r);
    }

    void addText(const Shaped &shaped, const FontUse &use, QPointF at)
    {
        if (m_textRooms.size() >= batchLimit)
            flush();
        for (const QGlyphRun &run : shaped.runs) {
            const QRawFont font = run.rawFont();
            auto batch = std::find_if(
                m_texts.begin(), m_texts.end(), [&](const TextBatch &b) { return b.font == font; });
            if (batch == m_texts.end()) {
                m_texts.push_back({ font, {}, {} });
                batch = m_texts.end() - 1;
            }
            batch->glyphs += run.glyphIndexes();
            for (const QPointF &p : run.positions())
                batch->positions.append(snapped(p + at));
        }
        m_textRooms.push_back(
            QRectF(at.x(), at.y() - use.ascent, shaped.width, use.ascent + use.descent));
    }

    // A glyph's place on whole device pixels when they are fine (a printer's or PDF's, 1/1200
    // inch): the page stream then carries short whole numbers, which are quicker to write
    // and to compress, and no eye sees a fiftieth of a millimetre.
    QPointF snapped(QPointF p) const
    {
        return m_fineDevice ? QPointF(std::round(p.x()), std::round(p.y())) : p;
    }

    void flushBoxes()
    {
        if (!m_boxes.empty())
            m_painter.drawRects(m_boxes.data(), int(m_boxes.size()));
        m_boxes.clear();
    }

    // Boxes first: every text waiting came after them, and none lies under a box held back.
    void flush()
    {
        flushBoxes();
        for (TextBatch &b : m_texts) {
            QGlyphRun run;
            run.setRawFont(b.font);
            run.setGlyphIndexes(b.glyphs);
            run.setPositions(b.positions);
            m_painter.drawGlyphRun(QPointF(0, 0), run);
        }
        m_texts.clear();
        m_textRooms.clear();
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
        double ascent = 0;
        double descent = 0;
        // Laid-out texts in two generations: when the newer holds this many it becomes the
        // older and the one before goes. A long list's codes and amounts are each drawn once
        // and age out; the texts that repeat are met again in time and move back to the newer.
        QHash<QString, Shaped> texts;
        QHash<QString, Shaped> olderTexts;
        static constexpr qsizetype textLimit = 20000;

        const Shaped &shaped(const QString &text, QPaintDevice *device)
        {
            auto it = texts.constFind(text);
            if (it != texts.cend())
                return *it;
            if (texts.size() >= textLimit) {
                olderTexts = std::move(texts);
                texts = {};
            }
            auto older = olderTexts.find(text);
            if (older != olderTexts.end()) {
                Shaped kept = std::move(*older);
                olderTexts.erase(older);
                return *texts.insert(text, std::move(kept));
            }
            QTextLayout layout(text, font, device);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            Shaped s;
            s.width = line.isValid() ? line.horizontalAdvance() : 0.0;
            if (line.isValid()) {
                const double top = line.ascent();
                for (QGlyphRun run : line.glyphRuns()) {
                    QList<QPointF> positions = run.positions();
                    for (QPointF &p : positions)
                        p.ry() -= top;
                    run.setPositions(positions);
                    s.runs.append(run);
                }
            }
            return *texts.insert(text, std::move(s));
        }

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
        // The room a text takes, for the overlap checks: the font's extent or the em box.
        use.ascent = std::max(use.metrics.ascent(), baselineEm * use.em) + 1.0;
        use.descent = std::max(use.metrics.descent(), (1.0 - baselineEm) * use.em) + 1.0;
        return use;
    }

    QPainter &m_painter;
    double m_pxPerMmX;
    double m_pxPerMmY;
    FontUse m_fonts[2];
    QPen m_pen;
    bool m_fineDevice = false;
    double m_inset = 1.0; // how far inside a box its face begins to hide what lies under it
    std::vector<QRectF> m_boxes;
    std::vector<TextBatch> m_texts;
    std::vector<QRectF> m_textRooms;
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
