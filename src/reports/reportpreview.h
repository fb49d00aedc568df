// A report bound to one window's list: its preview requests, one preview at a time.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class Dataset;
class QWidget;
class TMivoPreview;

namespace reports {

class ReportPrinter;
struct ReportLayout;

// What a window's "打印" button asks: a preview of the report over the list as it stands.
class ReportPreview
{
public:
    // `list` is the window's dataset; `owner` the window, above which the preview stands.
    ReportPreview(const QString &reportName, const Dataset *list, QWidget *owner);
    ~ReportPreview();

    // Lays out the list's rows (filter included, in list order; a closed list counts as empty),
    // shows them in a new preview window and returns when that window has closed. While this
    // report's preview is open, a further request does nothing.
    void request();
    // The preview window being shown, or nullptr.
    TMivoPreview *openPreview() const;
    // What every preview shown afterwards adds to its toolbar (through addToolAction), given
    // by the features above the reports (exporting). Replaces the earlier one.
    static void setToolActions(std::function<void(TMivoPreview &)> add);

private:
    static std::function<void(TMivoPreview &)> &toolActions();
    const ReportLayout &m_layout;
    const Dataset *m_list;
    QPointer<QWidget> m_owner;
    std::shared_ptr<ReportPrinter> m_printer;
    QPointer<TMivoPreview> m_open;
};

} // namespace reports
