// Input methods: Fcitx 5 and IBus through their command-line clients, and the switcher.
#include "mainwindow/inputmethods.h"

#include "widgets/collation.h"
#include "widgets/inputrules.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>
#include <optional>
#include <vector>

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

// A framework reached through its command-line client. Names go to the client as
// arguments, never through a shell.
class ClientFramework : public InputMethodFramework
{
public:
    explicit ClientFramework(const QString &program)
        : m_program(program)
    {
        QObject::connect(&m_switch, &QProcess::finished, &m_switch, [this] { startPending(); });
    }

    // The list is made once per run.
    QStringList installed() override
    {
        if (!m_installed)
            m_installed = readInstalled();
        return *m_installed;
    }

    QString current() override
    {
        return run(currentArguments()).section(QLatin1Char('\n'), 0, 0).trimmed();
    }

    // Switching runs in the background, one client at a time; when the focus moves on
    // while one runs, only the latest wish is carried out after it.
    void activate(const QString &name) override
    {
        m_pending = name;
        startPending();
    }

protected:
    virtual QStringList readInstalled() const = 0;
    virtual QStringList currentArguments() const = 0;
    virtual QStringList switchArguments(const QString &name) const = 0;

    // The client's standard output; empty when it fails (no framework running).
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

private:
    void startPending()
    {
        if (m_pending.isEmpty() || m_switch.state() != QProcess::NotRunning)
            return;
        m_switch.start(m_program, switchArguments(m_pending));
        m_pending.clear();
    }

    QString m_program;
    QProcess m_switch;
    QString m_pending;
    std::optional<QStringList> m_installed;
};

class IbusFramework : public ClientFramework
{
public:
    using ClientFramework::ClientFramework;

protected:
    QStringList readInstalled() const override
    {
        return ibus::parseEngineList(
            run({ QStringLiteral("list-engine"), QStringLiteral("--name-only") }));
    }
    QStringList currentArguments() const override { return { QStringLiteral("engine") }; }
    QStringList switchArguments(const QString &name) const override
    {
        return { QStringLiteral("engine"), name };
    }
};

class Fcitx5Framework : public ClientFramework
{
public:
    using ClientFramework::ClientFramework;

protected:
    // The input methods the user has set up, from the profile the framework keeps.
    QStringList readInstalled() const override
    {
        QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/fcitx5/profile"));
        return file.open(QIODevice::ReadOnly)
            ? fcitx5::parseProfile(QString::fromUtf8(file.readAll()))
            : QStringList();
    }
    QStringList currentArguments() const override { return { QStringLiteral("-n") }; }
    QStringList switchArguments(const QString &name) const override
    {
        return { QStringLiteral("-s"), name };
    }
};

// Picks, at its first use, the first framework that can tell its current input method,
// that is the one running; until then no client is started.
class DesktopFramework : public InputMethodFramework
{
public:
    void add(std::unique_ptr<InputMethodFramework> candidate)
    {
        m_candidates.push_back(std::move(candidate));
    }
    QStringList installed() override { return chosen().installed(); }
    QString current() override { return chosen().current(); }
    void activate(const QString &name) override { chosen().activate(name); }

private:
    InputMethodFramework &chosen()
    {
        if (!m_chosen) {
            m_chosen = &m_none;
            for (const auto &candidate : m_candidates) {
                if (!candidate->current().isEmpty()) {
                    m_chosen = candidate.get();
                    break;
                }
            }
        }
        return *m_chosen;
    }

    std::vector<std::unique_ptr<InputMethodFramework>> m_candidates;
    NoFramework m_none;
    InputMethodFramework *m_chosen = nullptr;
};

} // namespace

std::unique_ptr<InputMethodFramework> systemInputMethodFramework()
{
    auto desktop = std::make_unique<DesktopFramework>();
    const QString fcitx = QStandardPaths::findExecutable(QStringLiteral("fcitx5-remote"));
    if (!fcitx.isEmpty())
        desktop->add(std::make_unique<Fcitx5Framework>(fcitx));
    const QString ibus = QStandardPaths::findExecutable(QStringLiteral("ibus"));
    if (!ibus.isEmpty())
        desktop->add(std::make_unique<IbusFramework>(ibus));
    return desktop;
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
    sortForReading(names);
    names.removeDuplicates();
    return names;
}

} // namespace ibus

namespace fcitx5 {

QStringList parseProfile(const QString &profile)
{
    // Sections "[Groups/<n>/Items/<m>]" name one input method each in their "Name=" line.
    static const QRegularExpression item(QStringLiteral("^\\[Groups/\\d+/Items/\\d+\\]$"));
    QStringList names;
    bool inItem = false;
    for (const QString &raw : profile.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inItem = item.match(line).hasMatch();
            continue;
        }
        if (!inItem || !line.startsWith(QLatin1String("Name=")))
            continue;
        const QString name = line.mid(5).trimmed();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("keyboard-")))
            names << name;
    }
    sortForReading(names);
    names.removeDuplicates();
    return names;
}

} // namespace fcitx5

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
