// The one service through which every message box, confirmation and modal showing goes.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QMessageBox;
class QWidget;

namespace Dialogs {

enum class Icon { Information, Warning, Error, Question };

// What shows messages and modal windows. Production uses QMessageBox and exec();
// tests install a recording host.
class Host
{
public:
    virtual ~Host() = default;
    virtual void message(QWidget *parent, Icon icon, const QString &title, const QString &text) = 0;
    // OK / Cancel question; true for OK.
    virtual bool confirm(QWidget *parent, const QString &title, const QString &text) = 0;
    // Shows a window modally and returns its result (QDialog::Accepted or Rejected for
    // dialogs, 0 for other windows once closed).
    virtual int showModal(QWidget *window) = 0;
    // Asks for an existing file to open; empty when cancelled.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &filter) = 0;
    // Asks for a folder; empty when cancelled.
    virtual QString folderName(QWidget *parent, const QString &title, const QString &folder) = 0;
    // Shows a window modelessly (the other windows stay usable) and returns once it is closed.
    virtual void showAndWait(QWidget *window);
    // Asks for a file to save, proposing `proposed` (a path); empty when cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &proposed,
                                 const QString &filter) = 0;
};

// The installed host (the production one unless a test installed another).
Host &host();
// Installs a host; nullptr restores the production host. Not owned.
void setHost(Host *host);

void information(QWidget *parent, const QString &title, const QString &text);
void warning(QWidget *parent, const QString &title, const QString &text);
void error(QWidget *parent, const QString &title, const QString &text);
bool confirm(QWidget *parent, const QString &title, const QString &text);
int showModal(QWidget *window);
QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                     const QString &filter);
QString folderName(QWidget *parent, const QString &title, const QString &folder);
void showAndWait(QWidget *window);

// Places a window in the middle of the screen (its frame included). Every window shown
// modally through showModal, or modelessly through showAndWait, is centred so at each
// opening, not only at the first.
void centreOnScreen(QWidget *window);
QString saveFileName(QWidget *parent, const QString &title, const QString &proposed,
                     const QString &filter);

// Widens a message box so that its title bar shows the whole title.
void fitTitle(QMessageBox &box);

// The general error report: an error box with the exception's text.
void reportException(const std::exception &e);

// A host for tests: records every message, answers confirmations from a script,
// and shows modal windows without blocking (they stay shown; tests close them).
class RecordingHost : public Host
{
public:
    struct Message
    {
        Icon icon;
        QString title;
        QString text;
    };
    QList<Message> messages;
    QList<bool> confirmAnswers; // consumed front first; empty answers OK
    QStringList fileAnswers;    // consumed front first; empty answers "cancelled"
    QStringList folderAnswers;
    QStringList saveAnswers;    // consumed front first; empty answers "cancelled"
    QStringList saveProposals;  // the proposed paths, in the order asked
    QList<QWidget *> modalShown;
    QList<QWidget *> modelessShown; // shown by showAndWait, which returns at once here
    // Called when a window is shown modally, before showModal returns; may drive it.
    std::function<int(QWidget *)> onModal;

    void message(QWidget *parent, Icon icon, const QString &title, const QString &text) override;
    bool confirm(QWidget *parent, const QString &title, const QString &text) override;
    int showModal(QWidget *window) override;
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override;
    QString folderName(QWidget *, const QString &, const QString &) override;
    void showAndWait(QWidget *window) override;
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override;

    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    void clear() { messages.clear(); modalShown.clear(); }
};

} // namespace Dialogs

// Runs fn; an exception is shown by the general error report. Returns false when it threw.
bool runGuarded(const std::function<void()> &fn);
