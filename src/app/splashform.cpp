// The splash window and its picture, drawn with QPainter.
#include "app/splashform.h"

#include "app/loginform.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

// Not kept above other windows; placed clear of the login window (placeBeside).
TsplashForm::TsplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_picture(picture())
{
    setObjectName(QStringLiteral("TsplashForm"));
    setFixedSize(450, 60);
    placeBeside(TLoginForm::screenPlace());
}

void TsplashForm::placeBeside(const QRect &login)
{
    // The splash is wider than the login window, so the two cannot share the middle of the
    // screen without the splash showing at the sides: it stands, centred across, above
    // the login window, or below it when there is no room above, and stays hidden when
    // neither fits. The login window's title bar and frame lie outside its client size.
    constexpr int frameAllowance = 40;
    constexpr int gap = 8;
    m_fits = true;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int x = area.x() + (area.width() - width()) / 2;
    int y = login.top() - gap - height();
    if (y < area.top())
        y = login.bottom() + 1 + frameAllowance + gap;
    if (y < area.top() || y + height() > area.bottom() + 1) {
        m_fits = false;
        hide();
        return;
    }
    move(x, y);
}

void TsplashForm::setVisible(bool visible)
{
    QWidget::setVisible(visible && m_fits);
}

QPixmap TsplashForm::picture(bool startingNote)
{
    // The title picture is drawn once (the splash and the login window's banner both show
    // it); an image rather than a pixmap, since it outlives the application object.
    static const QImage title = [] {
        QImage pixmap(450, 60, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&pixmap);
        // The gradient in the pixmap's own coordinates (a transformed fill takes the slow
        // path), the rest in a 900 by 120 design space scaled to the pixmap.
        QLinearGradient green(0, 0, pixmap.width(), pixmap.height());
        green.setColorAt(0.0, QColor(10, 90, 40));
        green.setColorAt(0.55, QColor(40, 150, 70));
        green.setColorAt(1.0, QColor(150, 210, 110));
        p.fillRect(pixmap.rect(), green);
        p.scale(0.5, 0.5);
        const QRect area(0, 0, 900, 120);
        p.setRenderHint(QPainter::Antialiasing);

        // Three ridges of "翠岭" behind the title.
        p.setPen(Qt::NoPen);
        const QColor ridges[] = { QColor(255, 255, 255, 40), QColor(255, 255, 255, 60),
            QColor(255, 255, 255, 85) };
        for (int i = 0; i < 3; ++i) {
            QPolygonF hill;
            const double base = area.height();
            const double x0 = 520 + i * 110;
            hill << QPointF(x0, base) << QPointF(x0 + 120, 30 + i * 18)
                 << QPointF(x0 + 260, base);
            p.setBrush(ridges[i]);
            p.drawPolygon(hill);
        }

        QFont font = p.font();
        font.setPixelSize(52);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(0, 0, 0, 90));
        p.drawText(area.adjusted(34, 4, 0, 4), Qt::AlignVCenter | Qt::AlignLeft,
            QStringLiteral("翠岭固定资产管理系统"));
        p.setPen(Qt::white);
        p.drawText(area.adjusted(30, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
            QStringLiteral("翠岭固定资产管理系统"));
        return pixmap;
    }();
    QPixmap pixmap = QPixmap::fromImage(title);
    if (startingNote) {
        QPainter p(&pixmap);
        p.scale(0.5, 0.5);
        p.setRenderHint(QPainter::Antialiasing);
        QFont font = p.font();
        font.setPixelSize(22);
        p.setFont(font);
        p.setPen(QColor(255, 255, 220));
        p.drawText(QRect(0, 0, 900, 120).adjusted(0, 0, -24, -10),
            Qt::AlignBottom | Qt::AlignRight, QStringLiteral("正在启动……"));
    }
    return pixmap;
}

void TsplashForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), m_picture);
}
