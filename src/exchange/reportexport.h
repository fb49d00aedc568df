// The print preview's export buttons: the report's rows to Excel, its pages to PDF.
#pragma once

#include "exchange/workbookwriter.h"

class TMivoPreview;

namespace reports {
class ReportDocument;
}

namespace exchange {

// A report's rows as a sheet: its columns with their headings and printed widths, then one
// line of totals ("合计") under the columns they sum, when the report has totals.
class ReportSheet : public SheetRows
{
public:
    explicit ReportSheet(const reports::ReportDocument &document);
    const QList<SheetColumn> &columns() const override { return m_columns; }
    int rowCount() const override;
    QVariant value(int row, int column) const override;

private:
    const reports::ReportDocument &m_document;
    QList<SheetColumn> m_columns;
    QVariantList m_totals; // empty when the report has none
};

// Adds "导出Excel" and "导出PDF" at the right end of the preview's toolbar.
void addExportButtons(TMivoPreview &preview);

// Gives every data grid made afterwards its "复制" and "导出到Excel…" and every report
// preview its export buttons; the program calls it before making its windows.
void offerExports();

} // namespace exchange
