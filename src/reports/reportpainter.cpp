// Drawing report pages with QPainter; fonts, boxes and texts in millimetres on any device.
#include "reports/reportpainter.h"

#include "store/errors.h"
#include "widgets/largeblocks.h"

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
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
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

// The measures of drawing on one device at one zoom.
struct Scale
{
    Scale(const QPaintDevice *device, double zoom)
        : pxPerMmX(device->logicalDpiX() / mmPerInch * zoom)
        , pxPerMmY(device->logicalDpiY() / mmPerInch * zoom)
    {
        const double lineWidth = lineWidthMm * pxPerMmX;
        penWidth = lineWidth < 1.0 ? 0.0 : lineWidth; // thinner than a pixel: one pixel
        inset = std::max(penWidth, 1.0);
        fineDevice = pxPerMmX >= 600 / mmPerInch;
    }

    double pxPerMmX;
    double pxPerMmY;
    double penWidth;
    double inset; // how far inside a box its face begins to hide what lies under it
    // A printer's or PDF's pixels (1/1200 inch): glyphs and boxes are placed on whole pixels
    // there, so that the page stream carries short whole numbers, which are quicker to write
    // and to compress; no eye sees a fiftieth of a millimetre.
    bool fineDevice;
};

QFont deviceFont(ItemFont f, const ReportLayout &layout, double zoom)
{
    return reportFont(f, (f == ItemFont::Title ? layout.titlePoints : layout.bodyPoints) * zoom);
}

// One text laid out in one font, as glyph runs with the baseline at y = 0, and its advance.
struct LaidOut
{
    QList<QGlyphRun> runs;
    double width = 0;
};

LaidOut layOut(const QString &text, const QFont &font, QPaintDevice *device)
{
    QTextLayout layout(text, font, device);
    // Kept after the line is made, or asking for its glyphs shapes the text again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    LaidOut r;
    if (!line.isValid())
        return r;
    r.width = line.horizontalAdvance();
    const double top = line.ascent();
    for (QGlyphRun run : line.glyphRuns()) {
        QList<QPointF> positions = run.positions();
        for (QPointF &p : positions)
            p.ry() -= top;
        run.setPositions(positions);
        r.runs.append(run);
    }
    return r;
}

// A face that glyphs are drawn in, told by what a thread other than the one that laid them
// out needs to find it among its own fonts (a font's engine belongs to its thread).
struct Face
{
    int font; // ItemFont
    QString family;
    QString style;
    double pixelSize;
    QString sample; // a text laid out in this face
};

// Glyphs of one face at their places: on the device, or from a text's start on its baseline.
struct Glyphs
{
    int face; // in the plan's faces
    QList<quint32> indexes;
    QList<QPointF> positions;
};

// What is handed to the device, in order.
struct Step
{
    enum Kind { Boxes, Texts, Narrowed, Picture, Matrix };
    Kind kind;
    std::vector<QRectF> boxes = {}; // Boxes
    std::vector<Glyphs> texts = {}; // Texts; Narrowed: the text with its baseline's start at 0, 0
    QRectF rect = {}; // Narrowed: the clip when the text is cut; Picture, Matrix: the place
    QPointF at = {}; // Narrowed: where the baseline starts
    double narrowing = 1.0; // Narrowed: the horizontal scale
    bool cut = false; // Narrowed: clipped at the cell's edge
    QImage picture = {};
    int size = 0;
    QByteArray modules = {};
};

// One page made ready to draw: its steps, and the faces its glyphs refer to. The faces are
// those of the planner that made it (`planner`), which only ever adds to them.
struct PagePlan
{
    int planner = 0;
    std::vector<Step> steps;
    std::vector<Face> faces;
};

// Turns a page's items into the steps that draw them.
//
// A long report repeats few distinct texts, so each distinct text is laid out once per font
// and its glyphs kept; and since every text or box handed to the device costs a wrapper in
// the page stream (state, font and text object for each text), the boxes and texts of a page
// are handed over in batches. Batching keeps the picture of drawing item by item: a box is
// held back behind the texts before it only where it covers none of them, and boxes whose
// insides overlap are never drawn in one batch, since a later box's white face hides an
// earlier one's lines.
//
// A planner lays out with the fonts of the thread it was made in, and is used there only.
class PagePlanner
{
public:
    PagePlanner(QPaintDevice *device, const ReportLayout &layout, double zoom, int id = 0)
        : m_device(device)
        , m_scale(device, zoom)
        , m_id(id)
        , m_fonts { makeFont(ItemFont::Title, layout, zoom),
            makeFont(ItemFont::Body, layout, zoom) }
    { }

    PagePlan plan(const ReportDocument &document, int index, QPointF origin)
    {
        m_plan = PagePlan();
        m_plan.planner = m_id;
        const double mx = m_scale.pxPerMmX;
        const double my = m_scale.pxPerMmY;
        for (const Item &item : document.items(index)) {
            const QRectF r(origin.x() + item.rect.x() * mx, origin.y() + item.rect.y() * my,
                item.rect.width() * mx, item.rect.height() * my);
            if (item.kind == Item::Box) {
                addBox(r);
                continue;
            }
            if (item.kind == Item::Picture || item.kind == Item::Matrix) {
                flush();
                Step step { item.kind == Item::Picture ? Step::Picture : Step::Matrix };
                step.rect = r;
                step.picture = item.picture;
                step.size = item.size;
                step.modules = item.modules;
                m_plan.steps.push_back(std::move(step));
                continue;
            }
            const int font = int(item.font);
            FontUse &use = m_fonts[font];
            const Shaped &shaped = this->shaped(font, item.text);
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
                Step step { Step::Narrowed };
                step.narrowing = std::max(r.width() / width, minNarrowing);
                step.cut = step.narrowing == minNarrowing;
                step.rect = QRectF(r.left(), r.top() - use.em, r.width(), 3 * use.em);
                step.at = QPointF(r.left(), baseline);
                step.texts = shaped.runs;
                m_plan.steps.push_back(std::move(step));
            } else {
                addText(shaped, use, QPointF(r.left(), baseline));
            }
        }
        flush();
        m_plan.faces = m_faces;
        return std::move(m_plan);
    }

private:
    // A text laid out: its runs (a text may fall back to another face for some characters)
    // and its advance.
    struct Shaped
    {
        std::vector<Glyphs> runs;
        double width = 0;
    };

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
        QHash<QString, Shaped> texts = {};
        QHash<QString, Shaped> olderTexts = {};
        static constexpr qsizetype textLimit = 8000;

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

    FontUse makeFont(ItemFont f, const ReportLayout &layout, double zoom) const
    {
        const double points = f == ItemFont::Title ? layout.titlePoints : layout.bodyPoints;
        // At the device's resolution, so that every layout shares its font engines.
        const QFont font(deviceFont(f, layout, zoom), m_device);
        FontUse use { font, QFontMetricsF(font, m_device),
            points / 72.0 * m_device->logicalDpiY() * zoom };
        for (char16_t u = 32; u < 128; ++u)
            use.ascii[u - 32] = use.metrics.horizontalAdvance(QChar(u)) * 1.02; // for rounding
        // The room a text takes, for the overlap checks: the font's extent or the em box.
        use.ascent = std::max(use.metrics.ascent(), baselineEm * use.em) + 1.0;
        use.descent = std::max(use.metrics.descent(), (1.0 - baselineEm) * use.em) + 1.0;
        return use;
    }

    const Shaped &shaped(int font, const QString &text)
    {
        FontUse &use = m_fonts[font];
        auto it = use.texts.constFind(text);
        if (it != use.texts.cend())
            return *it;
        if (use.texts.size() >= FontUse::textLimit) {
            use.olderTexts = std::move(use.texts);
            use.texts = {};
        }
        auto older = use.olderTexts.find(text);
        if (older != use.olderTexts.end()) {
            Shaped kept = std::move(*older);
            use.olderTexts.erase(older);
            return *use.texts.insert(text, std::move(kept));
        }
        const LaidOut laidOut = layOut(text, use.font, m_device);
        Shaped s;
        s.width = laidOut.width;
        for (const QGlyphRun &run : laidOut.runs)
            s.runs.push_back(
                { faceOf(run.rawFont(), font, text), run.glyphIndexes(), run.positions() });
        return *use.texts.insert(text, std::move(s));
    }

    int faceOf(const QRawFont &raw, int font, const QString &text)
    {
        for (size_t i = 0; i < m_rawFonts.size(); ++i)
            if (m_rawFonts[i] == raw && m_faces[i].font == font)
                return int(i);
        m_rawFonts.push_back(raw);
        m_faces.push_back({ font, raw.familyName(), raw.styleName(), raw.pixelSize(), text });
        return int(m_faces.size() - 1);
    }

    QPointF snapped(QPointF p) const
    {
        return m_scale.fineDevice ? QPointF(std::round(p.x()), std::round(p.y())) : p;
    }

    // A box's edges on whole pixels of a fine device: boxes that meet still meet.
    QRectF snapped(const QRectF &r) const
    {
        return m_scale.fineDevice ? QRectF(snapped(r.topLeft()), snapped(r.bottomRight())) : r;
    }

    // Enough to make the wrappers rare, few enough that the overlap checks stay cheap.
    static constexpr size_t batchLimit = 64;

    void addBox(const QRectF &box)
    {
        const QRectF r = snapped(box);
        for (const QRectF &t : m_textRooms)
            if (t.intersects(r)) {
                flush();
                break;
            }
        const double inset = m_scale.inset;
        const QRectF inside = r.adjusted(inset, inset, -inset, -inset);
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
        for (const Glyphs &run : shaped.runs) {
            auto batch = std::find_if(m_texts.begin(), m_texts.end(),
                [&](const Glyphs &b) { return b.face == run.face; });
            if (batch == m_texts.end()) {
                m_texts.push_back({ run.face, {}, {} });
                batch = m_texts.end() - 1;
            }
            batch->indexes += run.indexes;
            for (const QPointF &p : run.positions)
                batch->positions.append(snapped(p + at));
        }
        m_textRooms.push_back(
            QRectF(at.x(), at.y() - use.ascent, shaped.width, use.ascent + use.descent));
    }

    void flushBoxes()
    {
        if (m_boxes.empty())
            return;
        Step step { Step::Boxes };
        step.boxes = std::move(m_boxes);
        m_plan.steps.push_back(std::move(step));
        m_boxes.clear();
    }

    // Boxes first: every text waiting came after them, and none lies under a box held back.
    void flush()
    {
        flushBoxes();
        if (!m_texts.empty()) {
            Step step { Step::Texts };
            step.texts = std::move(m_texts);
            m_plan.steps.push_back(std::move(step));
        }
        m_texts.clear();
        m_textRooms.clear();
    }

    QPaintDevice *m_device;
    Scale m_scale;
    int m_id;
    FontUse m_fonts[2];
    std::vector<QRawFont> m_rawFonts; // beside m_faces
    std::vector<Face> m_faces;
    PagePlan m_plan;
    std::vector<QRectF> m_boxes;
    std::vector<Glyphs> m_texts;
    std::vector<QRectF> m_textRooms;
};

// Hands planned pages to a painter, in the fonts of the painter's thread.
class PagePainter
{
public:
    PagePainter(QPainter &painter, const ReportLayout &layout, double zoom)
        : m_painter(painter)
        , m_scale(painter.device(), zoom)
        , m_fonts { deviceFont(ItemFont::Title, layout, zoom),
            deviceFont(ItemFont::Body, layout, zoom) }
    {
        m_pen = QPen(Qt::black);
        m_pen.setWidthF(m_scale.penWidth);
    }

    void paint(const PagePlan &plan)
    {
        QPainter &painter = m_painter;
        painter.setPen(m_pen);
        painter.setBrush(Qt::white);
        for (const Step &step : plan.steps) {
            switch (step.kind) {
            case Step::Boxes:
                painter.drawRects(step.boxes.data(), int(step.boxes.size()));
                break;
            case Step::Texts:
                drawGlyphs(plan, step.texts);
                break;
            case Step::Narrowed:
                painter.save();
                if (step.cut)
                    painter.setClipRect(step.rect);
                painter.translate(step.at);
                painter.scale(step.narrowing, 1.0);
                drawGlyphs(plan, step.texts);
                painter.restore();
                break;
            case Step::Picture:
                painter.drawImage(step.rect, step.picture);
                break;
            case Step::Matrix:
                drawMatrix(step);
                break;
            }
        }
    }

private:
    void drawGlyphs(const PagePlan &plan, const std::vector<Glyphs> &texts)
    {
        for (const Glyphs &g : texts) {
            QGlyphRun run;
            run.setRawFont(rawFont(plan, g.face));
            run.setGlyphIndexes(g.indexes);
            run.setPositions(g.positions);
            m_painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }

    // This thread's font for a face of a plan: the face its sample text falls into when laid
    // out here with the same font.
    QRawFont rawFont(const PagePlan &plan, int face)
    {
        const quint64 key = quint64(plan.planner) << 32 | quint32(face);
        auto known = m_byPlanner.constFind(key);
        if (known != m_byPlanner.cend())
            return *known;
        const Face &f = plan.faces.at(size_t(face));
        auto matching = [&] {
            for (const QRawFont &raw : m_rawFonts)
                if (raw.familyName() == f.family && raw.styleName() == f.style
                    && qFuzzyCompare(raw.pixelSize(), f.pixelSize))
                    return raw;
            return QRawFont();
        };
        QRawFont raw = matching();
        if (!raw.isValid()) {
            for (const QGlyphRun &run : layOut(f.sample, m_fonts[f.font], m_painter.device()).runs)
                m_rawFonts.push_back(run.rawFont());
            raw = matching();
        }
        if (!raw.isValid()) // not expected: the same font laid out the same text
            raw = QRawFont::fromFont(QFont(m_fonts[f.font], m_painter.device()));
        m_byPlanner.insert(key, raw);
        return raw;
    }

    // Dark modules as filled squares, each run of a row as one rectangle, without outline.
    void drawMatrix(const Step &step)
    {
        const QRectF &r = step.rect;
        if (step.size <= 0 || step.modules.size() < qsizetype(step.size) * step.size)
            return;
        m_painter.save();
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(Qt::black);
        const double mw = r.width() / step.size;
        const double mh = r.height() / step.size;
        for (int y = 0; y < step.size; ++y) {
            const char *row = step.modules.constData() + qsizetype(y) * step.size;
            for (int x = 0; x < step.size;) {
                if (!row[x]) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < step.size && row[end])
                    ++end;
                m_painter.drawRect(QRectF(r.left() + x * mw, r.top() + y * mh, (end - x) * mw, mh));
                x = end;
            }
        }
        m_painter.restore();
    }

    QPainter &m_painter;
    Scale m_scale;
    QFont m_fonts[2];
    QPen m_pen;
    std::vector<QRawFont> m_rawFonts;
    QHash<quint64, QRawFont> m_byPlanner;
};

// A device's measures, read once, for laying out texts on another thread than the one that
// paints on the device itself. Nothing can be painted on it.
class DeviceMeasures : public QPaintDevice
{
public:
    explicit DeviceMeasures(const QPaintDevice &device)
        : m_values { 0, device.width(), device.height(), device.widthMM(), device.heightMM(),
            device.colorCount(), device.depth(), device.logicalDpiX(), device.logicalDpiY(),
            device.physicalDpiX(), device.physicalDpiY(), int(device.devicePixelRatio()),
            int(device.devicePixelRatio() * devicePixelRatioFScale()) }
    { }

    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        return m >= PdmWidth && m <= PdmDevicePixelRatioScaled ? m_values[m] : 0;
    }

private:
    int m_values[PdmDevicePixelRatioScaled + 1];
};

// Plans the pages of a long print on another thread, a few pages ahead of the painting
// thread, which then only hands glyphs and boxes to the device: making the items and laying
// out the texts costs about as much as the device's own work. One such thread is enough to
// keep ahead, and each thread maps the fonts anew, which costs memory. The planning thread
// makes its planner and fonts and lets them go in its own thread, and lays out for the
// device's measures without touching the device.
class PlanAhead
{
public:
    PlanAhead(const ReportDocument &document, const QPaintDevice &device, int first, int last)
        : m_document(document)
        , m_device(device)
        , m_first(first)
        , m_last(last)
        , m_thread(QThread::create([this] { work(); }))
    {
        m_thread->start();
    }

    ~PlanAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread->wait();
    }

    // A painted page's plan goes back to the planning thread to be freed there, where its
    // memory came from: freeing it here would contend for the other thread's heap.
    void giveBack(PagePlan plan)
    {
        std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(plan));
    }

    // The plan of the next page.
    PagePlan take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty(); });
        PagePlan plan = std::move(m_ready.front());
        m_ready.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return plan;
    }

private:
    void work()
    {
        PagePlanner planner(&m_device, m_document.layout(), 1.0, 1);
        for (int index = m_first; index <= m_last; ++index) {
            std::vector<PagePlan> spent;
            {
                std::lock_guard lock(m_mutex);
                spent.swap(m_spent);
            }
            spent.clear();
            PagePlan plan = planner.plan(m_document, index, QPointF());
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || m_ready.size() < window; });
            if (m_stop)
                return;
            m_ready.push_back(std::move(plan));
            lock.unlock();
            m_changed.notify_all();
        }
    }

    // Pages planned ahead at most: enough to ride out a slow page, little memory.
    static constexpr size_t window = 16;

    const ReportDocument &m_document;
    DeviceMeasures m_device;
    const int m_first; // 0-based
    const int m_last;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<PagePlan> m_ready;
    std::vector<PagePlan> m_spent;
    bool m_stop = false;
    std::unique_ptr<QThread> m_thread;
};

// Planning on another thread pays from this many pages on.
constexpr int pagesForPlanningAhead = 8;

} // namespace

void paintPage(
    QPainter &painter, const ReportDocument &document, int index, QPointF origin, double zoom)
{
    PagePainter out(painter, document.layout(), zoom);
    PagePlanner planner(painter.device(), document.layout(), zoom);
    out.paint(planner.plan(document, index, origin));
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
    if (first > last)
        return;
    const LargeBlocksInHeap whilePrinting;
    PagePainter out(painter, document.layout(), 1.0);
    if (QThread::idealThreadCount() < 2 || last - first + 1 < pagesForPlanningAhead) {
        PagePlanner planner(painter.device(), document.layout(), 1.0);
        for (int page = first; page <= last; ++page) {
            if (page > first)
                device.newPage();
            out.paint(planner.plan(document, page - 1, QPointF()));
        }
        return;
    }
    PlanAhead ahead(document, *painter.device(), first - 1, last - 1);
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        PagePlan plan = ahead.take();
        out.paint(plan);
        ahead.giveBack(std::move(plan));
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
