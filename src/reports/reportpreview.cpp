// Preview requests of a report: laying out the list's rows and showing them in a new preview.
#include "reports/reportpreview.h"

#include "reports/previewform.h"
#include "reports/reportengine.h"
#include "widgets/dialogs.h"

namespace reports {

ReportPreview::ReportPreview(const QString &reportName, const Dataset *list, QWidget *owner)
    : m_layout(layout(reportName))
    , m_list(list)
    , m_owner(owner)
    , m_printer(std::make_shared<ReportPrinter>(m_layout))
{ }

ReportPreview::~ReportPreview() = default;

void ReportPreview::request()
{
    if (m_open)
        return;
    auto document = std::make_shared<const ReportDocument>(
        m_layout, ReportRows::fromDataset(m_layout, m_list));
    // A window of its own above the owner, so that a modal owner does not block it.
    auto preview = new TMivoPreview(std::move(document), m_printer, m_owner);
    m_open = preview;
    if (const auto &add = toolActions())
        add(*preview);
    Dialogs::showAndWait(preview);
}

TMivoPreview *ReportPreview::openPreview() const { return m_open; }

std::function<void(TMivoPreview &)> &ReportPreview::toolActions()
{
    static std::function<void(TMivoPreview &)> add;
    return add;
}

void ReportPreview::setToolActions(std::function<void(TMivoPreview &)> add)
{
    toolActions() = std::move(add);
}

} // namespace reports
