// The forecast's stacked bar chart, painted with QPainter (on the screen, in print and in PNG
// files alike).
#include "accounting/forecastchart.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace accounting {

namespace {

// The groups' colours, in the order of the groups; repeated beyond the tenth.
const QColor groupColours[] = { QColor(32, 159, 223), QColor(153, 202, 83), QColor(246, 166, 37),
    QColor(109, 95, 213), QColor(191, 89, 62), QColor(94, 191, 230), QColor(74, 143, 88),
    QColor(230, 120, 160), QColor(140, 110, 70), QColor(120, 120, 120) };

// A step of 1, 2 or 5 times a power of ten that divides 0..highest into at most `parts` parts.
double roundStep(double highest, int parts)
{
    // The negated test also catches NaN, and it keeps zero away from log10, which would give minus
    // infinity. An empty scale gets a step of 1.
    if (!(highest > 0))
        return 1;
    const double rough = highest / parts;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // For 1050 in 5 parts, rough is 210 and power is 100. 100 and 200 are too small, so the step
    // is 500, which covers the range in 3 parts.
    for (double m : { 1.0, 2.0, 5.0, 10.0 }) {
        if (m * power >= rough)
            return m * power;
    }
    // Reached only if rounding in log10 or pow leaves even the last candidate just below rough.
    return 10 * power;
}

// Fixed notation keeps large amounts out of exponent form.
QString amountText(double yuan) { return QString::number(yuan, 'f', 0); }

} // namespace

QString forecastChartTitle(const Forecast &forecast)
{
    // The count is the number of month captions, so the title agrees with the number of bars
    // drawn.
    return QStringLiteral("折旧预测（%1起%2个月）")
        .arg(monthText(forecast.firstYear, forecast.firstMonth))
        .arg(forecast.monthCaptions.size());
}

void paintForecastChart(QPainter &p, const QRectF &area, const Forecast &forecast,
                        const QString &title)
{
    // Pen, hints and transformations are changed below; each way out must restore once so that the
    // caller gets its painter back as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(area, Qt::white);
    // Every distance is derived from the painter's current font, so the caller must set the font
    // before this call.
    const QFontMetricsF fm(p.font());
    const double gap = fm.height() * 0.6;
    QRectF room = area.adjusted(gap, gap, -gap, -gap);

    p.setPen(QColor(40, 40, 40));
    if (!title.isEmpty()) {
        p.drawText(QRectF(room.left(), room.top(), room.width(), fm.height()),
            Qt::AlignHCenter | Qt::AlignVCenter, title);
        // From here on, room is the space still free; each block takes its share from it before
        // the next is laid out.
        room.setTop(room.top() + fm.height() + gap);
    }
    const int months = int(forecast.monthCaptions.size());
    // Leaving here also protects the division by months further down. The title is already
    // painted.
    if (forecast.groups.isEmpty() || months == 0) {
        p.restore();
        return;
    }

    // Legend on the right, centred in height.
    const double swatch = fm.height() * 0.6;
    double legendText = 0;
    for (const QString &g : forecast.groups)
        legendText = std::max(legendText, fm.horizontalAdvance(g));
    const double legendWidth = swatch + gap / 2 + legendText;
    const double lineHeight = fm.height() * 1.5;
    double legendTop = room.center().y() - lineHeight * forecast.groups.size() / 2;
    // With more groups than fit in the height, the list starts at the top of the room and never
    // climbs into the title.
    legendTop = std::max(legendTop, room.top());
    for (int g = 0; g < forecast.groups.size(); ++g) {
        const double y = legendTop + g * lineHeight;
        const double x = room.right() - legendWidth;
        // The colour depends on the group's index alone, modulo the palette, and the bars use the
        // same expression. Changing one without the other would make the legend wrong.
        p.fillRect(QRectF(x, y + (fm.height() - swatch) / 2, swatch, swatch),
            groupColours[g % std::size(groupColours)]);
        // The extra unit keeps rounding from cutting the widest name.
        p.drawText(QRectF(x + swatch + gap / 2, y, legendText + 1, fm.height()),
            Qt::AlignLeft | Qt::AlignVCenter, forecast.groups.at(g));
    }
    // The legend's column and a double gap leave the room, so that the bars end before it.
    room.setRight(room.right() - legendWidth - 2 * gap);

    // The scale: round steps from 0 to just above the highest month.
    double highest = 0;
    // Totals are held in cents, while the scale and bars work in yuan. Starting from 0 keeps a
    // negative total from lowering the scale.
    for (int m = 0; m < months; ++m)
        highest = std::max(highest, double(forecast.monthTotal(m)) / 100.0);
    // The 5% of headroom keeps the highest bar below the top line: a month of 1000 yuan is scaled
    // as 1050, giving a step of 500 and a top of 1500.
    const double step = roundStep(highest * 1.05, 5);
    // When every month is zero the step is 1 and the quotient 0. At least one step is needed,
    // because yOf divides by top.
    const int steps = std::max(1, int(std::ceil(highest * 1.05 / step)));
    const double top = step * steps;
    // The widest label must be known before the chart's left edge can be placed.
    double labelWidth = 0;
    for (int i = 0; i <= steps; ++i)
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(amountText(step * i)));

    // Month captions turned 60 degrees, read from bottom left to top right.
    double captionWidth = 0;
    for (const QString &c : forecast.monthCaptions)
        captionWidth = std::max(captionWidth, fm.horizontalAdvance(c));
    const double turned = std::numbers::pi / 3;
    // Height of the box around a turned text: a caption 60 wide and 12 high needs about 52 + 6 =
    // 58.
    const double captionHeight = captionWidth * std::sin(turned) + fm.height() * std::cos(turned);

    const QString amountTitle = QStringLiteral("本月折旧（元）");
    const QString monthTitle = QStringLiteral("月份");
    // On the left are reserved one line for the turned axis title, a gap, the labels and half a
    // gap; at the bottom, the captions, a gap and the line for the month title. Half a line stays
    // free at the top because the uppermost label is centred on its grid line.
    const QRectF chart(QPointF(room.left() + fm.height() + gap + labelWidth + gap / 2,
                           room.top() + fm.height() / 2),
        QPointF(room.right(), room.bottom() - captionHeight - gap - fm.height()));
    // In a very small area the reserved margins can even make the chart's size negative. Title and
    // legend stay, and nothing more is drawn.
    if (chart.width() < 10 || chart.height() < 10) {
        p.restore();
        return;
    }
    // Painter coordinates grow downwards, so 0 yuan lies on chart.bottom() and the amount top on
    // chart.top().
    auto yOf = [&](double yuan) { return chart.bottom() - chart.height() * yuan / top; };

    // Grid, scale and axis titles.
    for (int i = 0; i <= steps; ++i) {
        const double y = yOf(step * i);
        // A pen of width 0 is one device pixel wide at any scale, so the grid stays thin in an
        // enlarged picture.
        p.setPen(QPen(QColor(225, 225, 225), 0));
        p.drawLine(QPointF(chart.left(), y), QPointF(chart.right(), y));
        p.setPen(QColor(40, 40, 40));
        p.drawText(QRectF(chart.left() - gap / 2 - labelWidth, y - fm.height() / 2, labelWidth,
                       fm.height()),
            Qt::AlignRight | Qt::AlignVCenter, amountText(step * i));
    }
    // The origin moves to the middle of the axis title and turns a quarter to the left. The text's
    // rectangle is therefore centred on 0,0 and its width runs along the chart's height.
    p.save();
    p.translate(room.left() + fm.height() / 2, chart.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-chart.height() / 2, -fm.height() / 2, chart.height(), fm.height()),
        Qt::AlignCenter, amountTitle);
    p.restore();
    p.drawText(QRectF(chart.left(), room.bottom() - fm.height(), chart.width(), fm.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, monthTitle);

    // The bars, each group's part stacked on the ones before it.
    const double slot = chart.width() / months;
    const double barWidth = slot * 0.6;
    for (int m = 0; m < months; ++m) {
        // The bar takes 60% of its slot, leaving 20% free on either side.
        const double x = chart.left() + slot * m + (slot - barWidth) / 2;
        double below = 0;
        for (int g = 0; g < forecast.groups.size(); ++g) {
            const double yuan = double(forecast.cents.at(size_t(g)).at(size_t(m))) / 100.0;
            // Parts of zero or less are not drawn and do not move the stack.
            if (yuan <= 0)
                continue;
            // The larger amount gives the upper edge, so the rectangle has a positive height.
            const QRectF part(
                QPointF(x, yOf(below + yuan)), QPointF(x + barWidth, yOf(below)));
            p.fillRect(part, groupColours[g % std::size(groupColours)]);
            below += yuan;
        }
        // The caption ends under the bar's middle.
        p.save();
        // The origin is put where the caption ends. Its rectangle then lies wholly at negative x,
        // and after the turn the right-aligned text runs up to this point.
        p.translate(x + barWidth / 2, chart.bottom() + gap / 2);
        p.rotate(-60);
        p.drawText(QRectF(-captionWidth, -fm.height() / 2, captionWidth, fm.height()),
            Qt::AlignRight | Qt::AlignVCenter, forecast.monthCaptions.at(m));
        p.restore();
    }
    // The axes come last so that the bars do not cover them.
    p.setPen(QPen(QColor(120, 120, 120), 0));
    p.drawLine(chart.bottomLeft(), chart.bottomRight());
    p.drawLine(chart.bottomLeft(), chart.topLeft());
    p.restore();
}

ForecastChart::ForecastChart(QWidget *parent) : QWidget(parent)
{
    // The painting fills the whole widget with white itself.
    setAutoFillBackground(false);
}

void ForecastChart::setForecast(const Forecast &forecast)
{
    // The widget keeps its own copy, because it repaints at times when the caller's forecast may
    // be gone.
    m_forecast = forecast;
    m_title = forecastChartTitle(forecast);
    update();
}

void ForecastChart::clear()
{
    m_forecast = {};
    m_title.clear();
    update();
}

QImage ForecastChart::image(QSize layoutSize, double scale) const
{
    // The size in pixels is cut to whole numbers: 1100 x 620 at 2.5 gives 2750 x 1550.
    const QSize size(int(layoutSize.width() * scale), int(layoutSize.height() * scale));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A painter on an image does not start with the widget's font. The layout is measured from the
    // font, so without this the picture would differ from the screen.
    painter.setFont(font());
    // The painting below works in layout units and this enlarges everything together; its area
    // must therefore be layoutSize and not the size in pixels.
    painter.scale(scale, scale);
    paintForecastChart(painter, QRectF(QPointF(), QSizeF(layoutSize)), m_forecast, m_title);
    return image;
}

void ForecastChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintForecastChart(painter, QRectF(rect()), m_forecast, m_title);
}

} // namespace accounting
