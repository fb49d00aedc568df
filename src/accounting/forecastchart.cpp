// Building the forecast chart with Qt Charts and drawing it into an image.
#include "accounting/forecastchart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QLegend>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace accounting {

void showForecast(QChart *chart, const Forecast &forecast)
{
    chart->removeAllSeries();
    // Removing an axis hands it back to us.
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    chart->setTitle(QStringLiteral("折旧预测（%1起%2个月）")
                        .arg(monthText(forecast.firstYear, forecast.firstMonth))
                        .arg(forecast.monthCaptions.size()));
    if (forecast.groups.isEmpty())
        return;
    auto series = new QStackedBarSeries;
    double highest = 0;
    for (int g = 0; g < forecast.groups.size(); ++g) {
        auto set = new QBarSet(forecast.groups.at(g));
        // An empty bar at each end leaves the axis room for the first and last month's label,
        // which the chart would otherwise hide as running past the axis.
        *set << 0.0;
        for (qint64 cents : forecast.cents.at(size_t(g)))
            *set << double(cents) / 100.0;
        *set << 0.0;
        series->append(set);
    }
    for (int m = 0; m < forecast.monthCaptions.size(); ++m)
        highest = std::max(highest, double(forecast.monthTotal(m)) / 100.0);
    chart->addSeries(series);

    auto months = new QBarCategoryAxis;
    months->append(QStringList() << QStringLiteral(" ") << forecast.monthCaptions << QStringLiteral("  "));
    months->setTitleText(QStringLiteral("月份"));
    months->setLabelsAngle(-60);
    months->setTruncateLabels(false);
    chart->addAxis(months, Qt::AlignBottom);
    series->attachAxis(months);
    auto amounts = new QValueAxis;
    amounts->setTitleText(QStringLiteral("本月折旧（元）"));
    amounts->setLabelFormat(QStringLiteral("%.0f"));
    amounts->setMin(0);
    amounts->setMax(highest > 0 ? highest * 1.05 : 1);
    amounts->applyNiceNumbers();
    chart->addAxis(amounts, Qt::AlignLeft);
    series->attachAxis(amounts);

    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignRight);
}

QImage chartImage(QChart *chart, QSize layoutSize, double scale)
{
    const QSize size(int(layoutSize.width() * scale), int(layoutSize.height() * scale));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QGraphicsScene *scene = chart->scene();
    if (!scene)
        return image;
    const QSizeF shown = chart->size();
    chart->resize(QSizeF(layoutSize));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    scene->render(&painter, QRectF(QPointF(), QSizeF(size)), chart->sceneBoundingRect());
    painter.end();
    chart->resize(shown);
    return image;
}

} // namespace accounting
