// The progress box: its look, and showing it painted before the work starts.
#include "maintenance/progressform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

TysgcForm::TysgcForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ysgcForm"));
    setFixedSize(420, 110);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setFrameShape(QFrame::Panel);
    m_panel->setFrameShadow(QFrame::Raised);
    m_panel->setAutoFillBackground(true);
    m_panel->setStyleSheet(QStringLiteral("QFrame#Panel1 { background: rgb(204, 255, 204); }"));

    m_text = new QLabel(m_panel);
    m_text->setObjectName(QStringLiteral("Label1"));
    QFont big = m_text->font();
    big.setPointSize(18);
    big.setBold(true);
    m_text->setFont(big);
    m_text->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0);"));
    m_text->setAlignment(Qt::AlignCenter);

    auto *inner = new QVBoxLayout(m_panel);
    inner->addWidget(m_text);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
}

void TysgcForm::showWorking(const QString &caption, const QString &text, QWidget *caller)
{
    setWindowTitle(caption);
    m_text->setText(text);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Transient for the window that started the work, so the window manager treats them as
    // one; the stays-on-top hint keeps it above that window, also while that one is modal.
    create();
    m_caller = caller ? caller->window() : nullptr;
    if (m_caller == this)
        m_caller = nullptr;
    if (m_caller && m_caller->windowHandle())
        windowHandle()->setTransientParent(m_caller->windowHandle());
    show();
    raise();
    // The work runs on this thread: the box must be on screen before it starts. A window
    // system maps and exposes a window some time after it is shown (a window manager first
    // frames it), so the events are let through until it is exposed, the operator's input
    // waiting meanwhile.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if ((windowHandle() && windowHandle()->isExposed()) || waited.elapsed() > exposeWaitMs)
            break;
        QThread::msleep(5);
    }
    keepPainted();
}

void TysgcForm::keepPainted()
{
    if (!isVisible())
        return;
    // Painted and sent to the window system now, not at the next turn of the event loop, which
    // does not come while the work runs; the window beneath it too, which the window manager
    // may have asked to be drawn again when the box appeared.
    if (m_caller && m_caller->isVisible())
        m_caller->repaint();
    repaint();
}
