// The report's rows written as a workbook and its pages as a PDF file, from the preview.
#include "exchange/reportexport.h"

#include "exchange/gridexport.h"
#include "reports/previewform.h"
#include "reports/reportengine.h"
#include "reports/reportpreview.h"
#include "store/errors.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <QDir>
#include <algorithm>

namespace exchange {

namespace {
const char *const title = "提示信息";
// Printed widths are millimetres; sheet widths are pixels at the screen's 96 per inch.
constexpr double pixelsPerMm = 96 / 25.4;
} // namespace

ReportSheet::ReportSheet(const reports::ReportDocument &document)
    : m_document(document)
{
    const reports::ReportLayout &layout = document.layout();
    for (const reports::Column &c : layout.columns)
        m_columns.append({ c.heading, ColumnKind::Text, int(c.width * pixelsPerMm + 0.5) });
    if (layout.totals.isEmpty())
        return;
    // Each total stands under the column of the field it sums; the first free cell says so.
    for (int c = 0; c < layout.columns.size(); ++c) {
        QVariant total;
        for (int t = 0; t < layout.totals.size(); ++t) {
            if (layout.totals.at(t).field == layout.columns.at(c).field)
                total = document.rows().totals().at(size_t(t));
        }
        m_totals.append(total);
    }
    const auto free = std::find_if(
        m_totals.begin(), m_totals.end(), [](const QVariant &v) { return !v.isValid(); });
    if (free != m_totals.end())
        *free = QStringLiteral("合计");
}

int ReportSheet::rowCount() const
{
    return m_document.rows().rowCount() + (m_totals.isEmpty() ? 0 : 1);
}

QVariant ReportSheet::value(int row, int column) const
{
    const reports::ReportRows &rows = m_document.rows();
    if (row < rows.rowCount())
        return rows.value(row, column);
    return m_totals.value(column);
}

void addExportButtons(TMivoPreview &preview)
{
    TMivoPreview *window = &preview;
    preview.addToolAction(
        QStringLiteral("导出Excel"), QStringLiteral("导出到Excel工作簿"), [window] {
            try {
                const ReportSheet sheet(window->document());
                exportRowsToExcel(window, sheet, window->document().layout().name);
            } catch (const std::exception &e) {
                Dialogs::error(window, QString::fromUtf8(title), exceptionText(e));
            }
        });
    preview.addToolAction(QStringLiteral("导出PDF"), QStringLiteral("导出为PDF文件"), [window] {
        try {
            // The same pages as printing, without the print dialog.
            const QString file
                = askExportFile(window, window->document().layout().name, QStringLiteral("导出PDF"),
                    QStringLiteral(".pdf"), QStringLiteral("PDF 文件 (*.pdf)"));
            if (file.isEmpty())
                return;
            window->writePdf(file);
            Dialogs::information(window, QString::fromUtf8(title),
                QStringLiteral("已导出到文件：\n%1").arg(QDir::toNativeSeparators(file)));
        } catch (const std::exception &e) {
            Dialogs::error(window, QString::fromUtf8(title), exceptionText(e));
        }
    });
}

void offerExports()
{
    DataGrid::setStandardActions(addGridActions);
    reports::ReportPreview::setToolActions(addExportButtons);
}

} // namespace exchange
