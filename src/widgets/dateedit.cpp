// The date box: a text box for "yyyy-mm-dd" with a calendar drop-down.
#include "widgets/dateedit.h"

#include "store/convert.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>

namespace {
const QString dateFormat = QStringLiteral("yyyy-MM-dd");
}

DateEdit::DateEdit(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
{
    m_edit->setObjectName(QStringLiteral("dateText"));
    m_button->setObjectName(QStringLiteral("calendarButton"));
    m_button->setArrowType(Qt::DownArrow);
    // The button is reached by mouse only, so Tab and Enter go from the text to the next
    // control of the window.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);

    setFocusProxy(m_edit);
    setSizePolicy(m_edit->sizePolicy());

    connect(m_edit, &QLineEdit::textChanged, this, &DateEdit::dateTextChanged);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::popupCalendar);
}

QDate DateEdit::date() const
{
    // convert::toDate gives a null date for a blank text and throws for one that is no date.
    return convert::toDate(m_edit->text());
}

void DateEdit::setDate(const QDate &date)
{
    m_edit->setText(date.isValid() ? date.toString(dateFormat) : QString());
}

QString DateEdit::text() const { return m_edit->text(); }

void DateEdit::setText(const QString &text) { m_edit->setText(text); }

void DateEdit::popupCalendar()
{
    auto *calendar
        = findChild<QCalendarWidget *>(QStringLiteral("calendarPopup"), Qt::FindDirectChildrenOnly);
    if (!calendar) {
        calendar = new QCalendarWidget(this);
        calendar->setObjectName(QStringLiteral("calendarPopup"));
        calendar->setWindowFlags(Qt::Popup);
        calendar->setGridVisible(true);
        connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](const QDate &d) {
            setDate(d);
            calendar->hide();
            m_edit->setFocus(Qt::PopupFocusReason);
        });
        connect(calendar, &QCalendarWidget::activated, this, [this, calendar](const QDate &d) {
            setDate(d);
            calendar->hide();
            m_edit->setFocus(Qt::PopupFocusReason);
        });
    }
    // Open on the date in the box; a blank or unreadable text opens on today.
    QDate shown;
    try {
        shown = date();
    } catch (const std::exception &) { }
    if (!shown.isValid())
        shown = QDate::currentDate();
    calendar->setSelectedDate(shown);

    calendar->adjustSize();
    QPoint pos = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        const QSize size = calendar->sizeHint();
        if (pos.x() + size.width() > avail.right())
            pos.setX(qMax(avail.left(), avail.right() - size.width()));
        if (pos.y() + size.height() > avail.bottom())
            pos.setY(qMax(avail.top(), mapToGlobal(QPoint(0, 0)).y() - size.height()));
    }
    calendar->move(pos);
    calendar->show();
    calendar->setFocus(Qt::PopupFocusReason);
}
