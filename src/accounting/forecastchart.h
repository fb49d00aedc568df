// The forecast's stacked bar chart: one bar per month, one coloured part per group.
#pragma once

#include "accounting/accounting.h"

#include <QImage>
#include <QSize>

class QChart;

namespace accounting {

// Replaces the chart's series and axes with the forecast's: months along the bottom, 本月折旧
// up the side, a legend of the groups. An empty forecast leaves an empty chart.
void showForecast(QChart *chart, const Forecast &forecast);
// The chart laid out at `layoutSize` and drawn `scale` times as large, on white (for printing
// and PNG files: sharp, with texts in proportion to the bars).
QImage chartImage(QChart *chart, QSize layoutSize, double scale);

} // namespace accounting
