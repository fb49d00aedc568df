// Production and recording hosts of the dialog service.
#include "widgets/dialogs.h"

#include "store/errors.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace Dialogs {

void centreOnScreen(QWidget *window)
{
    // The size a first showing would give it, so that it is centred at that size.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    // Dialogs appear on the screen the user is working on; the primary screen serves when no
    // window of the program is active.
    QScreen *screen = QApplication::activeWindow() ? QApplication::activeWindow()->screen()
                                                   : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A window shown before knows its frame; moving places the frame's corner.
    const QRect frame = window->isWindow() ? window->frameGeometry() : window->geometry();
    const QRect area = screen->availableGeometry();
    // The area's own corner is added because a second screen, or one with a taskbar at the top or
    // left, does not start at 0. A frame of 800 by 600 in an area of 1920 by 1040 at 0,0 goes to
    // 560,220.
    window->move(area.x() + (area.width() - frame.width()) / 2,
                 area.y() + (area.height() - frame.height()) / 2);
}

void fitTitle(QMessageBox &box)
{
    // The title bar's font is the window manager's; allow a quarter more than the
    // application font, and room for the window icon and the title-bar buttons.
    const QFontMetrics metrics(box.font());
    // A title 200 pixels wide asks for 200 * 5 / 4 + 160 = 410 pixels. The title must be set
    // before this is called.
    const int need = metrics.horizontalAdvance(box.windowTitle()) * 5 / 4 + 160;
    // A message box works out its own size from its layout, so the width is forced by an empty
    // item in a new last row across all columns. The layout takes ownership of the item.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

namespace {

// Shows the window and runs a nested event loop until it is hidden or destroyed.
void showUntilHidden(QWidget *window)
{
    // The window may be deleted while the nested loop runs; the pointer then turns null and the
    // filter is not removed from a dead object.
    QPointer<QWidget> guard(window);
    window->show();
    QEventLoop loop;
    struct HideWatcher : QObject
    {
        QEventLoop *loop;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Hide || e->type() == QEvent::Destroy)
                loop->quit();
            // The event is only watched, never swallowed, so the window still handles it.
            return false;
        }
    } watcher;
    // The loop is declared before the watcher and so outlives it, which keeps this pointer valid.
    watcher.loop = &loop;
    window->installEventFilter(&watcher);
    loop.exec();
    if (guard)
        guard->removeEventFilter(&watcher);
}

class ProductionHost : public Host
{
public:
    void message(QWidget *parent, Icon icon, const QString &title, const QString &text) override
    {
        QMessageBox::Icon i = QMessageBox::Information;
        switch (icon) {
        case Icon::Information: i = QMessageBox::Information; break;
        case Icon::Warning: i = QMessageBox::Warning; break;
        case Icon::Error: i = QMessageBox::Critical; break;
        case Icon::Question: i = QMessageBox::Question; break;
        }
        // Built without standard buttons; the button added next carries a fixed Chinese caption
        // and does not depend on Qt's translation being loaded.
        QMessageBox box(i, title, text, QMessageBox::NoButton, parent);
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        fitTitle(box);
        box.exec();
    }
    bool confirm(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
        QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        // Enter confirms.
        box.setDefaultButton(ok);
        fitTitle(box);
        box.exec();
        // Compared with the OK button itself, so closing the box by Escape or the title bar counts
        // as a refusal.
        return box.clickedButton() == ok;
    }
    int showModal(QWidget *window) override
    {
        if (auto dialog = qobject_cast<QDialog *>(window))
            return dialog->exec();
        // A plain window: show it application-modal and wait until it is hidden.
        QPointer<QWidget> guard(window);
        window->setWindowModality(Qt::ApplicationModal);
        showUntilHidden(window);
        // The modality is undone so that the same window can later be shown without blocking the
        // others.
        if (guard)
            guard->setWindowModality(Qt::NonModal);
        // A plain window has no result code; only a QDialog returns one of its own.
        return 0;
    }
    QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                         const QString &filter) override
    {
        // An empty string means the user cancelled; this holds for the folder and save dialogs
        // too.
        return QFileDialog::getOpenFileName(parent, title, folder, filter);
    }
    QString folderName(QWidget *parent, const QString &title, const QString &folder) override
    {
        return QFileDialog::getExistingDirectory(parent, title, folder);
    }
    QString saveFileName(QWidget *parent, const QString &title, const QString &proposed,
                         const QString &filter) override
    {
        return QFileDialog::getSaveFileName(parent, title, proposed, filter);
    }
};

ProductionHost &productionHost()
{
    static ProductionHost h;
    return h;
}

// Not owned. Null stands for the production host.
Host *g_host = nullptr;

} // namespace

void Host::showAndWait(QWidget *window)
{
    // Unlike showModal, the window's modality is left as it is, so a non-modal window waits here
    // while the other windows stay usable.
    showUntilHidden(window);
}

Host &host()
{
    return g_host ? *g_host : productionHost();
}

void setHost(Host *h)
{
    // The host must outlive its use here; passing null brings the production host back.
    g_host = h;
}

void information(QWidget *parent, const QString &title, const QString &text)
{
    host().message(parent, Icon::Information, title, text);
}
void warning(QWidget *parent, const QString &title, const QString &text)
{
    host().message(parent, Icon::Warning, title, text);
}
void error(QWidget *parent, const QString &title, const QString &text)
{
    host().message(parent, Icon::Error, title, text);
}
bool confirm(QWidget *parent, const QString &title, const QString &text)
{
    return host().confirm(parent, title, text);
}
int showModal(QWidget *window)
{
    // Centring happens here, before the host is called, so it applies whichever host is set.
    centreOnScreen(window);
    return host().showModal(window);
}
QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                     const QString &filter)
{
    return host().openFileName(parent, title, folder, filter);
}
QString folderName(QWidget *parent, const QString &title, const QString &folder)
{
    return host().folderName(parent, title, folder);
}
void showAndWait(QWidget *window)
{
    centreOnScreen(window);
    host().showAndWait(window);
}

QString saveFileName(QWidget *parent, const QString &title, const QString &proposed,
                     const QString &filter)
{
    return host().saveFileName(parent, title, proposed, filter);
}

void reportException(const std::exception &e)
{
    // Without an active window the parent is null and the message box stands on its own.
    error(QApplication::activeWindow(), QCoreApplication::applicationName(), exceptionText(e));
}

void RecordingHost::message(QWidget *, Icon icon, const QString &title, const QString &text)
{
    // Only noted, nothing is shown, so the caller goes on without waiting for a click.
    messages.append({ icon, title, text });
}

bool RecordingHost::confirm(QWidget *, const QString &title, const QString &text)
{
    messages.append({ Icon::Question, title, text });
    // Questions join the same list as messages. Prepared answers are used up in order, and once
    // they run out each question is accepted.
    return confirmAnswers.isEmpty() ? true : confirmAnswers.takeFirst();
}

int RecordingHost::showModal(QWidget *window)
{
    modalShown.append(window);
    window->show();
    // No event loop is run: onModal plays the user while the window is showing, and its return
    // value becomes the result. Without it the call returns 0 at once and the window stays
    // visible.
    return onModal ? onModal(window) : 0;
}

QString RecordingHost::openFileName(QWidget *, const QString &, const QString &, const QString &)
{
    // With no answer left, the call behaves like a cancelled dialog.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString RecordingHost::folderName(QWidget *, const QString &, const QString &)
{
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

void RecordingHost::showAndWait(QWidget *window)
{
    modelessShown.append(window);
    // Returns at once, although the production version waits until the window is hidden; code
    // after the call runs with the window still open.
    window->show();
}

QString RecordingHost::saveFileName(QWidget *, const QString &, const QString &proposed,
                                    const QString &)
{
    // The proposed name is noted even when the answer is a cancel.
    saveProposals.append(proposed);
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
}

} // namespace Dialogs

bool runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
        // True only if fn ran to its end; after a reported exception the caller gets false and can
        // stop its own work. What fn did before throwing is not undone.
        return true;
    } catch (const std::exception &e) {
        Dialogs::reportException(e);
    }
    return false;
}
