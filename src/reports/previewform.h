// The print preview window: one report's pages shown one at a time, zoomed, set up and printed.
#pragma once

#include "reports/reportengine.h"

#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QPrinter;
class QPushButton;
class QSlider;
class QToolBar;
class QToolButton;

namespace reports {

// The printer of one report, made on first use and kept for its later previews, so that the
// set-up chosen once applies to the next printing.
class ReportPrinter
{
public:
    explicit ReportPrinter(const ReportLayout &layout);
    ~ReportPrinter();
    QPrinter &printer();

private:
    bool m_landscape;
    QSizeF m_paper;
    std::unique_ptr<QPrinter> m_printer;
};

// QRPreview1: the page view, the current page at the current zoom on a green ground. The
// page is drawn when the view paints, from that page's items only.
class PageView : public QScrollArea
{
    Q_OBJECT
public:
    explicit PageView(const ReportDocument &document, QWidget *parent = nullptr);
    double zoom() const { return m_zoom; } // percent
    void setZoom(double percent);
    int page() const { return m_page; } // 1-based
    void setPage(int page);
    // Paper size in pixels of this view at the given zoom.
    QSizeF pagePixels(double percent) const;
    static constexpr int pageMargin = 12; // green ground around the page, in pixels

signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Sheet;
    const ReportDocument &m_document;
    Sheet *m_sheet;
    double m_zoom = 100;
    int m_page = 1;
};

} // namespace reports

// "打印预览". ToolButton1 "按页面高度显示", ToolButton2 "按页面宽度显示", ToolButton3
// "按实际大小显示", TrackBar1 "任意比例调节", ToolButton5..8 first, previous, next, last page,
// ToolButton10 "打印机和页面设置", ToolButton11 "打印", BitBtn1 "关闭"; QRPreview1 the page view.
// A new window per preview; it destroys itself when closed.
class TMivoPreview : public QWidget
{
    Q_OBJECT
public:
    // Shows `document`, printing through `printer` (made by the window when none is given).
    explicit TMivoPreview(std::shared_ptr<const reports::ReportDocument> document,
        std::shared_ptr<reports::ReportPrinter> printer = {}, QWidget *parent = nullptr);
    ~TMivoPreview() override;

    const reports::ReportDocument &document() const { return *m_document; }
    double zoom() const; // percent
    int currentPage() const; // 1-based
    int pageCount() const { return m_document->pageCount(); }
    // Zooms between 2 % and 2000 %; a request outside that range is ignored. Ends a fit.
    void setZoom(double percent);
    // Shows a page (1-based) from its top left corner; a page outside the report is ignored.
    void showPage(int page);
    QPrinter &printer();

    // Adds a button at the right end of the toolbar, after "关闭".
    QAction *addToolAction(const QString &text, const QString &toolTip,
        std::function<void()> action, const QIcon &icon = {});
    QToolBar *toolBar() const { return m_toolBar; }
    // Writes every page into a PDF file with no dialog: the same pages as on screen and paper.
    void writePdf(const QString &path) const;

    void ToolButton1Click(); // fit the whole page
    void ToolButton2Click(); // fit the page's width
    void ToolButton3Click(); // 100 %
    void TrackBar1Change(int position);
    void ToolButton5Click(); // first page
    void ToolButton6Click(); // previous page
    void ToolButton7Click(); // next page
    void ToolButton8Click(); // last page
    void ToolButton10Click(); // printer set-up
    void ToolButton11Click(); // print
    void BitBtn1Click(); // close

    QSlider *TrackBar1() const { return m_slider; }
    reports::PageView *QRPreview1() const { return m_view; }

private:
    enum class Fit { None, Height, Width };
    void applyFit();
    // Opens the set-up dialog; true when the operator accepted it.
    bool setUp(bool thenPrint);

    std::shared_ptr<const reports::ReportDocument> m_document;
    std::shared_ptr<reports::ReportPrinter> m_printer;
    QToolBar *m_toolBar;
    QSlider *m_slider;
    reports::PageView *m_view;
    Fit m_fit = Fit::None;
};
