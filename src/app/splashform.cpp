// The splash window and its picture.
#include "app/splashform.h"

#include "app/loginform.h"

#include <QGuiApplication>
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

// The pictures are in a static library, whose resources register only when asked.
static void registerStartupPictures()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(startup);
        return true;
    }();
    (void)done;
}

QPixmap TsplashForm::picture(bool startingNote)
{
    registerStartupPictures();
    // Drawn ahead by gdzc-render-title: a picture in the resources costs the start a few
    // milliseconds less than drawing it, which needs the bold face of the Chinese font.
    return QPixmap(startingNote ? QStringLiteral(":/startup/splash.png")
                                : QStringLiteral(":/startup/title.png"));
}

void TsplashForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), m_picture);
}
