// gdzc-gui-bench: the real windows on a real X server, clicked from outside (xdotool), timed from
// the press the program receives to the window painted. Run by gdzc-bench under Xvfb.
//
//   gdzc-gui-bench FOLDER open-change   first opening of 变更 after the log-in, clicked one
//                                       second after the main window is on the screen: one
//                                       figure
//   gdzc-gui-bench FOLDER add-save N    N saves in the asset-add window: one figure each
//
// Prints "ms=…" per figure; exit 1 when a step fails.
#include "widgets/application.h"
#include "app/loginform.h"
#include "app/windows.h"
#include "assets/assetaddform.h"
#include "assets/asseteditor.h"
#include "mainwindow/mainform.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/settings.h"
#include "store/statement.h"
#include "widgets/dateedit.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace {

// Watches the application's events: the press on the clicked button starts a figure, the
// first paint of the target window after the button's release ends it, once that paint has
// been flushed (the zero timer runs after the update that painted).
class ClickToPaint : public QObject
{
public:
    QElapsedTimer clock;
    QWidget *button = nullptr;
    QWidget *target = nullptr; // window whose paint ends the figure
    std::function<void(double)> done;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress && o == button && !m_pressed) {
            m_pressed = true;
            m_start = clock.nsecsElapsed();
        } else if (e->type() == QEvent::MouseButtonRelease && o == button && m_pressed) {
            m_released = true;
        } else if (e->type() == QEvent::Paint && m_released && !m_painted && o->isWidgetType()
            && static_cast<QWidget *>(o)->window() == target) {
            m_painted = true;
            QTimer::singleShot(0, this, [this] {
                const double ms = (clock.nsecsElapsed() - m_start) / 1e6;
                m_pressed = m_released = m_painted = false;
                done(ms);
            });
        }
        return false;
    }

private:
    qint64 m_start = 0;
    bool m_pressed = false;
    bool m_released = false;
    bool m_painted = false;
};

// A real click from outside the program on the middle of a widget.
void clickFromOutside(QWidget *w)
{
    const QPoint at = w->mapToGlobal(w->rect().center());
    QProcess::startDetached(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1") });
}

// Runs `step` once the window is on the screen (shown and exposed) and `pauseMs` more have
// passed, the moment a user's next click comes at the earliest.
void whenSettled(QWidget *w, const std::function<void()> &step, int pauseMs = 400)
{
    if (w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed()) {
        QTimer::singleShot(pauseMs, w, step);
        return;
    }
    QTimer::singleShot(10, w, [w, step, pauseMs] { whenSettled(w, step, pauseMs); });
}

// After the log-in a user needs about a second to find 资产管理 and then 变更 in the main
// window: the click comes one second after the main window is on the screen, whatever the
// program does meanwhile (it may read lists ahead in that time, as it would for the user).
constexpr int reachMenuMs = 1000;

void fail(const char *what)
{
    std::fprintf(stderr, "gdzc-gui-bench: %s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

void fillEntry(AssetEditor *ed, int n)
{
    ed->Edit1->setText(QStringLiteral("GUI-%1").arg(n));
    ed->Edit2->setText(QStringLiteral("界面测试资产"));
    ed->ComboBox1->setCurrentIndex(0);
    ed->Edit3->setText(QStringLiteral("G-1"));
    ed->Edit4->setText(QStringLiteral("测试厂家"));
    ed->DateEdit1->setText(QStringLiteral("2023-05-06"));
    ed->Edit5->setText(QStringLiteral("GB-GUI"));
    ed->DateEdit2->setText(QStringLiteral("2024-02-29"));
    ed->Edit6->setText(QStringLiteral("0.05"));
    ed->Edit7->setText(QStringLiteral("5"));
    ed->Edit8->setText(QStringLiteral("100"));
    ed->Edit10->setText(QStringLiteral("1"));
    ed->ComboBox2->setCurrentIndex(0);
    ed->ComboBox3->setCurrentIndex(0);
    ed->ComboBox4->setCurrentIndex(0);
    ed->ComboBox5->setCurrentIndex(0);
}

} // namespace

int main(int argc, char **argv)
{
    GdzcApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        fail("usage: gdzc-gui-bench FOLDER open-change|add-save N");
    paths::setProgramFolderOverride(args[1]);
    const bool save = args[2] == QLatin1String("add-save");
    const int saves = args.value(3).toInt();

    Windows windows;
    TLoginForm *login = windows.loginForm();
    login->show();
    login->ComboBox1()->setCurrentIndex(login->ComboBox1()->findText(QStringLiteral("超级用户")));
    login->ComboBox1Click();
    login->Edit1()->setText(QStringLiteral("2963"));
    login->BitBtn1Click();
    TmainForm *main = windows.mainForm();
    if (!main->isVisible())
        fail("the log-in did not show the main window");
    main->Panel2Click(); // the 资产管理 buttons

    ClickToPaint watch;
    watch.clock.start();
    app.installEventFilter(&watch);
    qint64 lastKey = 0;

    if (!save) {
        auto *button = main->findChild<QPushButton *>(QStringLiteral("BitBtn2"));
        auto *form = qobject_cast<QWidget *>(windows.window(QStringLiteral("TgdzcbgForm")));
        if (!button || !form)
            fail("no 变更 button or window");
        watch.button = button;
        watch.target = form;
        watch.done = [&](double ms) {
            std::printf("ms=%.3f\n", ms);
            std::fflush(stdout);
            form->close();
            app.exit(0);
        };
        whenSettled(
            main, [button] { clickFromOutside(button); }, reachMenuMs);
    } else {
        auto *form = qobject_cast<TgdzczjForm *>(windows.window(QStringLiteral("TgdzczjForm")));
        if (!form)
            fail("no asset-add window");
        Connection &db = form->ADODS_gdzc->connection();
        {
            Dataset last(db, QStringLiteral("select max([编号]) from [固定资产]"));
            last.open();
            lastKey = last.valueAt(0, 0).toLongLong();
        }
        int done = 0;
        const auto next = [&, form] {
            fillEntry(form->editor(), done);
            whenSettled(form, [form] { clickFromOutside(form->BitBtn1); });
        };
        watch.button = form->BitBtn1;
        watch.target = form;
        watch.done = [&, form](double ms) {
            std::printf("ms=%.3f\n", ms);
            std::fflush(stdout);
            if (++done >= saves) {
                form->close();
                app.exit(0);
                return;
            }
            next();
        };
        // The window is modal: its steps run inside its own loop.
        QTimer::singleShot(0, main, [&, form] {
            whenSettled(form, next);
            main->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        });
    }
    QTimer::singleShot(120000, &app, [] { fail("timed out"); });
    const int rc = app.exec();
    if (save) {
        // The demo register is left as it was.
        Connection &db = qobject_cast<TgdzczjForm *>(windows.window(QStringLiteral("TgdzczjForm")))
                             ->ADODS_gdzc->connection();
        Statement cleanup(db, QStringLiteral("delete from [固定资产] where [编号]>:bh"));
        cleanup.setParam("bh", lastKey);
        cleanup.execSQL();
    }
    return rc;
}
