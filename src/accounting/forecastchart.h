// The forecast's stacked bar chart: one bar per month, one coloured part per group.
#pragma once

#include "accounting/accounting.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace accounting {

// The chart's title for a forecast: "折旧预测（2026年12月起12个月）".
QString forecastChartTitle(const Forecast &forecast);

// Paints the chart into `area` on white: the title on top, 本月折旧 up the left side on a
// scale of round numbers, the months along the bottom, a legend of the groups on the right.
// A forecast without groups leaves the area blank but for the title.
void paintForecastChart(QPainter &painter, const QRectF &area, const Forecast &forecast,
                        const QString &title);

// The chart as a widget: the summary window's 预测 page.
class ForecastChart : public QWidget
{
public:
    explicit ForecastChart(QWidget *parent = nullptr);

    // Shows the forecast under its title; an empty one shows only the title.
    void setForecast(const Forecast &forecast);
    // Nothing shown, not even a title.
    void clear();
    const Forecast &forecast() const { return m_forecast; }
    QString title() const { return m_title; }

    // The chart laid out at `layoutSize` and drawn `scale` times as large (for printing and
    // PNG files: sharp, with texts in proportion to the bars).
    QImage image(QSize layoutSize, double scale) const;

    QSize sizeHint() const override { return QSize(256, 192); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Forecast m_forecast;
    QString m_title;
};

} // namespace accounting
