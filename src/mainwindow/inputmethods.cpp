// Input methods: IBus through its command-line client, and the switcher on focus changes.
#include "mainwindow/inputmethods.h"

#include "widgets/inputrules.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <optional>

namespace {

// The dynamic property by which applyInputMethod marks a box and gives it its name.
const char *const inputMethodProperty = "inputMethod";

class NoFramework : public InputMethodFramework
{
public:
    QStringList installed() override { return {}; }
    QString current() override { return {}; }
    void activate(const QString &) override { }
};

// The client "ibus" talks to the running daemon; when none runs its commands fail and
// the framework lists nothing. Names go to it as arguments, never through a shell.
class IbusFramework : public InputMethodFramework
{
public:
    explicit IbusFramework(const QString &program)
        : m_program(program)
    {
        QObject::connect(&m_switch, &QProcess::finished, &m_switch, [this] { startPending(); });
    }

    QStringList installed() override
    {
        // The list is made once per run.
        if (!m_installed)
            m_installed = ibus::parseEngineList(
                run({ QStringLiteral("list-engine"), QStringLiteral("--name-only") }));
        return *m_installed;
    }

    QString current() override
    {
        return run({ QStringLiteral("engine") }).section(QLatin1Char('\n'), 0, 0).trimmed();
    }

    // Switching runs in the background, one client at a time; when the focus moves on
    // while one runs, only the latest wish is carried out after it.
    void activate(const QString &name) override
    {
        m_pending = name;
        startPending();
    }

private:
    QString run(const QStringList &arguments) const
    {
        QProcess p;
        p.start(m_program, arguments);
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(1000);
            return {};
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    void startPending()
    {
        if (m_pending.isEmpty() || m_switch.state() != QProcess::NotRunning)
            return;
        m_switch.start(m_program, { QStringLiteral("engine"), m_pending });
        m_pending.clear();
    }

    QString m_program;
    std::optional<QStringList> m_installed;
    QProcess m_switch;
    QString m_pending;
};

} // namespace

std::unique_ptr<InputMethodFramework> systemInputMethodFramework()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ibus"));
    if (program.isEmpty())
        return std::make_unique<NoFramework>();
    return std::make_unique<IbusFramework>(program);
}

namespace ibus {

QStringList parseEngineList(const QString &output)
{
    QStringList names;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("xkb:")))
            names << name;
    }
    names.sort();
    names.removeDuplicates();
    return names;
}

} // namespace ibus

void applyInputMethodToAllBoxes()
{
    const auto widgets = QApplication::allWidgets();
    for (QWidget *w : widgets) {
        if (w->property(inputMethodProperty).isValid())
            applyInputMethod(w);
    }
}

InputMethodSwitcher::InputMethodSwitcher(InputMethodFramework &framework, QObject *parent)
    : QObject(parent)
    , m_framework(framework)
{
    connect(qApp, &QApplication::focusChanged, this, &InputMethodSwitcher::focusChanged);
}

bool InputMethodSwitcher::ready()
{
    // The framework is asked only once a box with a name gets the focus, so that a
    // program without the setting never starts the framework's client.
    if (!m_asked) {
        m_asked = true;
        m_default = m_framework.current();
        if (!m_default.isEmpty())
            m_installed = m_framework.installed();
        m_active = m_default;
    }
    return !m_default.isEmpty();
}

void InputMethodSwitcher::focusChanged(QWidget *, QWidget *now)
{
    const QString name = now ? now->property(inputMethodProperty).toString() : QString();
    QString wanted;
    if (!name.isEmpty()) {
        if (!ready())
            return;
        wanted = m_default;
        if (name.compare(m_default, Qt::CaseInsensitive) != 0) {
            for (const QString &installed : std::as_const(m_installed)) {
                if (installed.compare(name, Qt::CaseInsensitive) == 0)
                    wanted = installed;
            }
        }
    } else {
        // Leaving a box (to one without a name, or to another program): the default.
        if (!m_asked || m_default.isEmpty())
            return;
        wanted = m_default;
    }
    if (wanted != m_active) {
        m_framework.activate(wanted);
        m_active = wanted;
    }
}
