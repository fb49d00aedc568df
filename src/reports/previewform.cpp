// The print preview window and its page view.
#include "reports/previewform.h"

#include "reports/reportpainter.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace reports {

namespace {
// Limits in percent, applied by both TMivoPreview::setZoom and applyFit. PageView::setZoom does
// not check them itself.
constexpr double minZoom = 2;
constexpr double maxZoom = 2000;
const QColor ground(0, 128, 0);
} // namespace

// Copies the two paper settings instead of keeping the layout, so the layout need not live as long
// as this object.
ReportPrinter::ReportPrinter(const ReportLayout &layout)
    : m_landscape(layout.landscape)
    , m_paper(layout.paper)
{ }

// Defined here, where QPrinter is a complete type; the header only declares it, and the unique_ptr
// cannot delete an incomplete type.
ReportPrinter::~ReportPrinter() = default;

QPrinter &ReportPrinter::printer()
{
    // Made on first use: finding the system's printers takes a moment.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Full page puts the origin at the corner of the paper instead of the corner of the
        // printable area, so positions measured from the paper's edge hold.
        m_printer->setFullPage(true);
        // preparePaper takes a whole layout, so a temporary one carries the two values kept from
        // the real one.
        ReportLayout paper;
        paper.landscape = m_landscape;
        paper.paper = m_paper;
        preparePaper(*m_printer, paper);
    }
    return *m_printer;
}

// The widget that is scrolled: the paper plus its green margin. It keeps no page or zoom of its
// own but reads both from the view at each paint, so the view has to call update() after changing
// either.
class PageView::Sheet : public QWidget
{
public:
    Sheet(PageView *view)
        : QWidget(view)
        , m_view(view)
    {
        // Qt no longer clears the background before painting, so paintEvent must cover the whole
        // widget itself; its first fill does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setClipRegion(event->region());
        p.fillRect(rect(), ground);
        const QSizeF paper = m_view->pagePixels(m_view->m_zoom);
        const QPointF origin(pageMargin, pageMargin);
        p.fillRect(QRectF(origin, paper), Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The view counts pages from 1 and the painter from 0, and the zoom changes from percent
        // to a factor: page 3 at 150 % is painted as index 2 at 1.5.
        paintPage(p, m_view->m_document, m_view->m_page - 1, origin, m_view->m_zoom / 100.0);
    }

private:
    PageView *m_view;
};

// Only a reference to the document is kept, so the document must live as long as the view can
// paint. The scroll area takes ownership of the sheet through setWidget.
PageView::PageView(const ReportDocument &document, QWidget *parent)
    : QScrollArea(parent)
    , m_document(document)
    , m_sheet(new Sheet(this))
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ground);
    setPalette(pal);
    setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    setAlignment(Qt::AlignCenter);
    // The sheet keeps the size setZoom gives it; a resizable widget would be stretched to the
    // viewport and lose its zoomed size.
    setWidgetResizable(false);
    setWidget(m_sheet);
    setZoom(100);
}

// Turns millimetres into inches and then pixels. At 96 dpi and 100 %, a paper 210 mm wide gives
// 210 / 25.4 * 96, about 793.7 pixels.
QSizeF PageView::pagePixels(double percent) const
{
    const QSizeF mm = m_document.layout().paperSize();
    return QSizeF(mm.width() / 25.4 * logicalDpiX() * percent / 100.0,
        mm.height() / 25.4 * logicalDpiY() * percent / 100.0);
}

// Rounds the page up to whole pixels and adds the margin on both sides, so 793.7 pixels become 794
// + 24 = 818. The explicit update repaints even when the rounded size stays the same.
void PageView::setZoom(double percent)
{
    m_zoom = percent;
    const QSizeF px = pagePixels(percent);
    m_sheet->resize(
        int(std::ceil(px.width())) + 2 * pageMargin, int(std::ceil(px.height())) + 2 * pageMargin);
    m_sheet->update();
}

// The number is not checked here; TMivoPreview::showPage does that before calling.
void PageView::setPage(int page)
{
    m_page = page;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    m_sheet->update();
}

// The signal follows the base class's handling, so applyFit measures the view after the scroll
// area has dealt with its new size.
void PageView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    emit resized();
}

} // namespace reports

using namespace reports;

namespace {

// The bar owns the button. Object names are plain ASCII, while the tips hold Chinese text and so
// are read as UTF-8.
QToolButton *toolButton(QToolBar *bar, const char *name, const char *tip, const QIcon &icon)
{
    auto b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(tip));
    b->setIcon(icon);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

// The style's standard icon stands in when the desktop's icon theme has none of that name.
QIcon themed(const char *name, QStyle::StandardPixmap fallback, const QStyle *style)
{
    return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
}

} // namespace

// The document must not be null. m_printer reads the layout through m_document, since the
// parameter has been moved from by then, so m_document has to stay declared before m_printer.
TMivoPreview::TMivoPreview(std::shared_ptr<const ReportDocument> document,
    std::shared_ptr<ReportPrinter> printer, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
            | Qt::WindowCloseButtonHint)
    , m_document(std::move(document))
    , m_printer(
          printer ? std::move(printer) : std::make_shared<ReportPrinter>(m_document->layout()))
{
    setObjectName(QStringLiteral("MivoPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    // Closing deletes the window, so it must be created with new and no pointer to it may be used
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(960, 720);

    const QStyle *s = style();
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setIconSize(QSize(24, 24));
    auto fitHeight = toolButton(m_toolBar, "ToolButton1", "按页面高度显示",
        themed("zoom-fit-best", QStyle::SP_TitleBarMaxButton, s));
    auto fitWidth = toolButton(m_toolBar, "ToolButton2", "按页面宽度显示",
        themed("zoom-fit-width", QStyle::SP_ToolBarHorizontalExtensionButton, s));
    auto actual = toolButton(m_toolBar, "ToolButton3", "按实际大小显示",
        themed("zoom-original", QStyle::SP_FileDialogContentsView, s));
    m_slider = new QSlider(Qt::Horizontal, m_toolBar);
    m_slider->setObjectName(QStringLiteral("TrackBar1"));
    m_slider->setToolTip(QStringLiteral("任意比例调节"));
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(10);
    m_slider->setFixedWidth(160);
    m_toolBar->addWidget(m_slider);
    m_toolBar->addSeparator();
    auto first = toolButton(
        m_toolBar, "ToolButton5", "第一页", themed("go-first", QStyle::SP_MediaSkipBackward, s));
    auto previous = toolButton(
        m_toolBar, "ToolButton6", "前一页", themed("go-previous", QStyle::SP_MediaSeekBackward, s));
    auto next = toolButton(
        m_toolBar, "ToolButton7", "后一页", themed("go-next", QStyle::SP_MediaSeekForward, s));
    auto last = toolButton(
        m_toolBar, "ToolButton8", "最后一页", themed("go-last", QStyle::SP_MediaSkipForward, s));
    m_toolBar->addSeparator();
    auto setUpButton = toolButton(m_toolBar, "ToolButton10", "打印机和页面设置",
        themed("document-properties", QStyle::SP_FileDialogDetailedView, s));
    auto print = toolButton(m_toolBar, "ToolButton11", "打印",
        themed("document-print", QStyle::SP_DialogSaveButton, s));
    m_toolBar->addSeparator();
    auto close = new QPushButton(QStringLiteral("关闭"), m_toolBar);
    close->setObjectName(QStringLiteral("BitBtn1"));
    close->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
    close->setAutoDefault(false);
    m_toolBar->addWidget(close);

    m_view = new PageView(*m_document, this);
    m_view->setObjectName(QStringLiteral("QRPreview1"));

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);

    connect(fitHeight, &QToolButton::clicked, this, &TMivoPreview::ToolButton1Click);
    connect(fitWidth, &QToolButton::clicked, this, &TMivoPreview::ToolButton2Click);
    connect(actual, &QToolButton::clicked, this, &TMivoPreview::ToolButton3Click);
    // Connected before the slider gets its first value below, because the opening zoom is set
    // through this signal.
    connect(m_slider, &QSlider::valueChanged, this, &TMivoPreview::TrackBar1Change);
    connect(first, &QToolButton::clicked, this, &TMivoPreview::ToolButton5Click);
    connect(previous, &QToolButton::clicked, this, &TMivoPreview::ToolButton6Click);
    connect(next, &QToolButton::clicked, this, &TMivoPreview::ToolButton7Click);
    connect(last, &QToolButton::clicked, this, &TMivoPreview::ToolButton8Click);
    connect(setUpButton, &QToolButton::clicked, this, &TMivoPreview::ToolButton10Click);
    connect(print, &QToolButton::clicked, this, &TMivoPreview::ToolButton11Click);
    connect(close, &QPushButton::clicked, this, &TMivoPreview::BitBtn1Click);
    // A chosen fit is worked out again whenever the view changes size.
    connect(m_view, &PageView::resized, this, &TMivoPreview::applyFit);

    // A third of the slider: 66 %, page 1.
    m_slider->setValue(m_slider->maximum() / 3);
    m_view->setPage(1);
}

TMivoPreview::~TMivoPreview() = default;

double TMivoPreview::zoom() const { return m_view->zoom(); }

int TMivoPreview::currentPage() const { return m_view->page(); }

// Ends the fit before checking the range, so a refused percentage also stops the page from
// following the window size. The slider is not moved to match.
void TMivoPreview::setZoom(double percent)
{
    m_fit = Fit::None;
    if (percent < minZoom || percent > maxZoom)
        return;
    m_view->setZoom(percent);
}

// The range check lets the page buttons ask blindly: "previous" on page 1 asks for page 0 and
// nothing happens.
void TMivoPreview::showPage(int page)
{
    if (page < 1 || page > pageCount())
        return;
    m_view->setPage(page);
}

QPrinter &TMivoPreview::printer() { return m_printer->printer(); }

// The callback is moved into a connection that has this window as its context, so it cannot run
// after the window is gone. With no icon the button shows its text alone.
QAction *TMivoPreview::addToolAction(
    const QString &text, const QString &toolTip, std::function<void()> action, const QIcon &icon)
{
    QAction *a = m_toolBar->addAction(icon, text);
    a->setToolTip(toolTip);
    connect(a, &QAction::triggered, this, [action = std::move(action)] { action(); });
    if (auto button = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(a)))
        button->setToolButtonStyle(
            icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    return a;
}

void TMivoPreview::writePdf(const QString &path) const { reports::writePdf(*m_document, path); }

// Sets the zoom on the view directly, because setZoom of this class would end the fit. A result
// outside the limits, as in a very small window, leaves the old zoom in place.
void TMivoPreview::applyFit()
{
    if (m_fit == Fit::None)
        return;
    const QSizeF page = m_view->pagePixels(100);
    // The maximum viewport size leaves scroll bars out of account, so the result does not depend
    // on whether they are showing at the moment.
    const QSize room = m_view->maximumViewportSize() - QSize(2, 2) * PageView::pageMargin;
    double percent;
    if (m_fit == Fit::Height) {
        // The smaller ratio makes both directions fit. A page of 794 by 1123 pixels in a room of
        // 936 by 640 gives ratios 1.18 and 0.57, so the zoom is 57 %.
        percent = 100.0 * std::min(room.width() / page.width(), room.height() / page.height());
    } else {
        // The page will be taller than the view: leave room for the vertical scroll bar.
        const int bar = m_view->verticalScrollBar()->sizeHint().width();
        percent = 100.0 * (room.width() - bar) / page.width();
    }
    if (percent >= minZoom && percent <= maxZoom)
        m_view->setZoom(percent);
}

void TMivoPreview::ToolButton1Click()
{
    m_fit = Fit::Height;
    applyFit();
}

void TMivoPreview::ToolButton2Click()
{
    m_fit = Fit::Width;
    applyFit();
}

void TMivoPreview::ToolButton3Click() { setZoom(100); }

// Each step is 2 %, so positions 1 to 100 cover 2 % to 200 %. Position 0 would mean 0 % and is
// skipped, which also leaves a running fit alone.
void TMivoPreview::TrackBar1Change(int position)
{
    if (position != 0)
        setZoom(2.0 * position);
}

void TMivoPreview::ToolButton5Click() { showPage(1); }

void TMivoPreview::ToolButton6Click() { showPage(currentPage() - 1); }

void TMivoPreview::ToolButton7Click() { showPage(currentPage() + 1); }

void TMivoPreview::ToolButton8Click() { showPage(pageCount()); }

namespace {
// Qt lays its print dialog out for English: the Chinese printer names ("打印到文件 (PDF)") and
// a file path are cut. The printer list takes the width of its longest entry and the file box
// that of the path, as far as the screen allows.
void showWholeTexts(QPrintDialog &dialog, const QString &path)
{
    // What the screen leaves beside the box's caption, its button and the margins.
    const QScreen *screen = dialog.screen();
    const int most = (screen ? screen->availableGeometry().width() : 1280) - 200;
    // Lets each combo box ask for the width of its longest entry, including entries that are added
    // later.
    for (QComboBox *box : dialog.findChildren<QComboBox *>())
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
        // Only the file box is widened; the dialog's other line edits keep their size.
        if (edit->objectName() != u"filename")
            continue;
        const QString text = path.isEmpty() ? edit->text() : path;
        const int width = edit->fontMetrics().horizontalAdvance(text + QStringLiteral("    "));
        // std::clamp needs its upper limit to be no smaller than its lower one. On a screen 450
        // pixels wide, most is 250, and the inner max raises the limit to 300.
        edit->setMinimumWidth(std::clamp(width, 300, std::max(300, most)));
    }
}
} // namespace

// The dialog works on the shared printer itself, so accepted choices stay for later printing and
// the result only tells whether the operator accepted. Nothing is printed here, even with
// thenPrint set; that only decides the button's caption.
bool TMivoPreview::setUp(bool thenPrint)
{
    QPrinter &p = printer();
    QPrintDialog dialog(&p, this);
    dialog.setWindowTitle(QStringLiteral("打印机和页面设置"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
        | QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    // Limits the page range the operator can enter to the pages of this report.
    dialog.setMinMax(1, pageCount());
    showWholeTexts(dialog, p.outputFileName());
    // The set-up alone only keeps the choices, so its button must not promise a print.
    if (!thenPrint) {
        // Both lookups may find nothing, in which case the dialog keeps its own caption.
        if (auto box = dialog.findChild<QDialogButtonBox *>())
            if (QPushButton *ok = box->button(QDialogButtonBox::Ok))
                ok->setText(QStringLiteral("确定"));
    }
    if (Dialogs::showModal(&dialog) != QDialog::Accepted)
        return false;
    return true;
}

void TMivoPreview::ToolButton10Click() { setUp(false); }

void TMivoPreview::ToolButton11Click()
{
    QPrinter &p = printer();
    // With no printer to print on and no file chosen yet, the set-up comes first. Without any
    // printer installed Qt's printer starts as a PDF writer with no file.
    if (hasNoDestination(p) && !setUp(true))
        return;
    // Reached at once when the printer has a destination, or after an accepted set-up; cancelling
    // the set-up ends without a message.
    if (!printDocument(p, *m_document))
        Dialogs::error(
            this, QStringLiteral("提示信息"), QStringLiteral("打印失败：无法启动打印机。"));
}

void TMivoPreview::BitBtn1Click() { close(); }
