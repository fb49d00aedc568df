// The progress box: its look, and showing it painted before the work starts.
#include "maintenance/progressform.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TysgcForm::TysgcForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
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

void TysgcForm::showWorking(const QString &caption, const QString &text)
{
    setWindowTitle(caption);
    m_text->setText(text);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    // Once through the event loop, so the window is mapped and painted before the work
    // (which runs on this thread) takes over; the operator's input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    keepPainted();
}

void TysgcForm::keepPainted()
{
    if (isVisible())
        repaint();
}
