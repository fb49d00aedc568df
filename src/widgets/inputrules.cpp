// The typing filters, the Enter key rule, the aqua focus colouring and the input-method name.
#include "widgets/inputrules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>

namespace {

// Control characters (Backspace, Tab, Enter, Escape, Delete) are keys, not typed
// characters, and pass every filter.
bool isControlCharacter(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }

bool textPasses(TypingFilter filter, const QString &text)
{
    for (const QChar c : text) {
        if (!isControlCharacter(c) && !typingFilterAccepts(filter, c))
            return false;
    }
    return true;
}

class TypingFilterObject : public QObject
{
public:
    TypingFilterObject(QObject *parent, TypingFilter filter)
        : QObject(parent)
        , m_filter(filter)
    { }
    TypingFilter filter() const { return m_filter; }
    void setFilter(TypingFilter f) { m_filter = f; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Shortcuts such as Ctrl+C or Ctrl+Z type nothing.
            if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
                return false;
            return !textPasses(m_filter, key->text());
        }
        if (event->type() == QEvent::InputMethod) {
            // Characters committed by an input method are typed too.
            auto *im = static_cast<QInputMethodEvent *>(event);
            const QString commit = im->commitString();
            if (!commit.isEmpty() && !textPasses(m_filter, commit)) {
                QString kept;
                for (const QChar c : commit) {
                    if (isControlCharacter(c) || typingFilterAccepts(m_filter, c))
                        kept += c;
                }
                im->setCommitString(kept, im->replacementStart(), im->replacementLength());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TypingFilter m_filter;
};

// Whether w is the window or one of its controls (not a control of another window, such
// as a drop-down list or a calendar popup).
bool belongsTo(const QWidget *w, const QWidget *window)
{
    return w && (w == window || window->isAncestorOf(w));
}

// The widget whose focus proxy chain ends at w's focus target.
QWidget *focusTarget(QWidget *w)
{
    while (w && w->focusProxy())
        w = w->focusProxy();
    return w;
}

// The control Tab would move to from `from`: the next widget of the focus chain that
// takes focus by Tab, is shown and enabled, and belongs to the window.
QWidget *nextTabStop(QWidget *window, QWidget *from)
{
    QWidget *fromTarget = focusTarget(from);
    for (QWidget *test = from->nextInFocusChain(); test && test != from;
         test = test->nextInFocusChain()) {
        if (!belongsTo(test, window))
            continue;
        if ((test->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        if (!test->isVisibleTo(window) || !test->isEnabled())
            continue;
        if (focusTarget(test) == fromTarget)
            continue;
        return test;
    }
    return nullptr;
}

bool isEnterKey(const QEvent *event)
{
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// A push button (not a check box or radio button) that Enter presses when it has the focus.
QAbstractButton *pressableButton(QWidget *w)
{
    auto *button = qobject_cast<QAbstractButton *>(w);
    if (!button || qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
        return nullptr;
    return button->isEnabled() && button->isVisible() ? button : nullptr;
}

// Sees every key event of the application and acts on those meant for a control of its
// window, before the control (and the window's default button) gets them.
class EnterKeyRule : public QObject
{
public:
    explicit EnterKeyRule(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease
            && type != QEvent::ShortcutOverride)
            return false;
        if (!watched->isWidgetType() || !isEnterKey(event))
            return false;
        auto *receiver = static_cast<QWidget *>(watched);
        if (!m_window || !belongsTo(receiver, m_window))
            return false;
        if (type == QEvent::ShortcutOverride) {
            // Claim the key, so that no shortcut or action bound to Enter fires.
            event->accept();
            return true;
        }
        if (type == QEvent::KeyPress) {
            QWidget *from = QApplication::focusWidget();
            if (!belongsTo(from, m_window))
                from = receiver;
            // A focused button takes Enter before the rule: Enter presses it, once per press
            // (a held key's repeats press nothing more).
            if (QAbstractButton *button = pressableButton(from)) {
                if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
                    button->click();
                return true;
            }
            if (QWidget *next = nextTabStop(m_window, from))
                next->setFocus(Qt::TabFocusReason);
        }
        return true;
    }

private:
    QPointer<QWidget> m_window;
};

// Recolours the window's text boxes as the focus moves.
class FocusColouring : public QObject
{
public:
    explicit FocusColouring(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            if (auto *edit = qobject_cast<QLineEdit *>(old); edit && owns(edit))
                paintNormal(edit);
            if (auto *edit = qobject_cast<QLineEdit *>(now); edit && owns(edit))
                paintFocused(edit);
        });
        const auto edits = window->findChildren<QLineEdit *>();
        for (QLineEdit *edit : edits) {
            if (edit->hasFocus())
                paintFocused(edit);
            else
                paintNormal(edit);
        }
    }

private:
    bool owns(const QWidget *w) const { return m_window && belongsTo(w, m_window); }
    static void paintFocused(QLineEdit *edit)
    {
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, QColor(0, 255, 255));
        p.setColor(QPalette::Text, QColor(0, 0, 255));
        edit->setPalette(p);
    }
    // The ordinary text-box colours: the system's window (text box) colour, black text.
    static void paintNormal(QLineEdit *edit)
    {
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, QApplication::palette(edit).color(QPalette::Base));
        p.setColor(QPalette::Text, QColor(0, 0, 0));
        edit->setPalette(p);
    }
    QPointer<QWidget> m_window;
};

const char *const inputMethodProperty = "inputMethodName";

// The helper object of type T that an earlier install left on w, if any.
template <typename T> T *installed(QObject *w)
{
    for (QObject *child : w->children()) {
        if (auto *t = dynamic_cast<T *>(child))
            return t;
    }
    return nullptr;
}

} // namespace

bool typingFilterAccepts(TypingFilter filter, QChar c)
{
    if (c == QLatin1Char('\b'))
        return true;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return true;
    switch (filter) {
    case TypingFilter::SignedDecimal:
        return c == QLatin1Char('.') || c == QLatin1Char('-');
    case TypingFilter::SignedInteger:
        return c == QLatin1Char('-');
    case TypingFilter::UnsignedDecimal:
        return c == QLatin1Char('.');
    case TypingFilter::UnsignedInteger:
        return false;
    }
    return false;
}

void installTypingFilter(QWidget *box, TypingFilter filter)
{
    if (!box)
        return;
    // An editable combo box takes the keys itself and hands them to its line edit
    // directly, so both are watched.
    QList<QWidget *> targets { box };
    if (auto *combo = qobject_cast<QComboBox *>(box); combo && combo->lineEdit())
        targets << combo->lineEdit();
    for (QWidget *target : std::as_const(targets)) {
        // Installing again replaces the filter rather than stacking a second one.
        if (auto *existing = installed<TypingFilterObject>(target)) {
            existing->setFilter(filter);
            continue;
        }
        target->installEventFilter(new TypingFilterObject(target, filter));
    }
}

void installEnterKeyRule(QWidget *window)
{
    if (!window || installed<EnterKeyRule>(window))
        return;
    new EnterKeyRule(window);
}

void installFocusColouring(QWidget *window)
{
    if (!window || installed<FocusColouring>(window))
        return;
    new FocusColouring(window);
}

void setInputMethodName(const QString &name) { qApp->setProperty(inputMethodProperty, name); }

QString inputMethodName()
{
    return qApp ? qApp->property(inputMethodProperty).toString() : QString();
}

void applyInputMethod(QWidget *box)
{
    if (box)
        box->setProperty("inputMethod", inputMethodName());
}
