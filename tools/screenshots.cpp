// gdzc-screenshots OUT_DIR [CLASS …]: pictures of the program's windows over a demo database.
#include "widgets/application.h"
#include "app/loginform.h"
#include "app/splashform.h"
#include "app/windows.h"
#include "accounting/summaryform.h"
#include "assets/categorymethodform.h"
#include "assets/impairmentform.h"
#include "assets/methodform.h"
#include "assets/workloadform.h"
#include "demodata.h"
#include "exchange/importform.h"
#include "lending/returnform.h"
#include "mainwindow/mainform.h"
#include "reports/previewform.h"
#include "maintenance/backupform.h"
#include "maintenance/progressform.h"
#include "stocktake/stocktakeform.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/settings.h"
#include "store/statement.h"
#include "widgets/dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Drives the program's own windows through their click handlers over a temporary demo database and
// saves each chosen one as a PNG. The table windowsToShoot pairs a class name with a recipe; main
// walks it in table order, runs the recipe, lets pending events run and grabs the widget returned.
// The recipes share one Session, so the log-in, the added operators and a started count carry over
// to later entries. The order of the set-up matters: screen settings before the application
// object, then the dialog host, the program folder and the database, and only then Windows.
struct Session
{
    Windows &windows;
    // Owned here because the recipe returns a bare pointer, and the widget must outlive the grab
    // in main.
    std::unique_ptr<QWidget> extra; // a window made only for its picture
};

// Prepares one window as its opener would and returns the widget to photograph.
using Prepare = std::function<QWidget *(Session &)>;

void logInAsSuperUser(Windows &w)
{
    // May be called by any recipe in any state: a hidden login window with a visible main window
    // means the log-in has been done, and nothing is repeated.
    TLoginForm *login = w.loginForm();
    if (!login->isVisible() && w.mainForm()->isVisible())
        return;
    const int index = login->ComboBox1()->findText(QStringLiteral("超级用户"));
    login->ComboBox1()->setCurrentIndex(index);
    // The handlers are called directly, in the order a user would cause them: choose the operator,
    // type the password, confirm.
    login->ComboBox1Click();
    login->Edit1()->setText(QStringLiteral("2963"));
    login->BitBtn1Click();
}

// A function window as its main-window button opens it, after logging in.
Prepare byButton(void (TmainForm::*click)(), const char *className)
{
    // Nothing is opened yet: the returned function does the work when main runs the entry. It
    // keeps only the className pointer, so callers must pass text that lives as long as the table,
    // such as a string literal.
    return [click, className](Session &s) -> QWidget * {
        logInAsSuperUser(s.windows);
        (s.windows.mainForm()->*click)();
        // The click handler opens the window but returns nothing, so the window is fetched from
        // Windows by its class name afterwards.
        return s.windows.window(QString::fromLatin1(className));
    };
}

// The permission editor as "操作权限" opens it, with two operators added through its
// own dialog the first time.
QWidget *permissionEditor(Session &s)
{
    // byButton only builds a recipe; the second pair of brackets runs it at once on this session.
    QWidget *editor = byButton(&TmainForm::BitBtn14Click, "TczszForm")(s);
    QWidget *dialog = s.windows.window(QStringLiteral("TgzrysingleForm"));
    auto *add = editor->findChild<QAbstractButton *>(QStringLiteral("BitBtn1"));
    auto *grid = editor->findChild<QTableView *>(QStringLiteral("DBGrid1"));
    // Two entries call this function, and a class filter can leave out either one. Rows already in
    // the grid mean the operators were added earlier, so a second call adds no duplicates.
    if (!dialog || !add || !grid || grid->model()->rowCount() > 0)
        return editor;
    for (const char *name : { "张会计", "李出纳" }) {
        // Each round opens the dialog afresh, fills it and confirms with the dialog's own BitBtn1,
        // which is a different button from the editor's BitBtn1 held in add.
        add->click();
        dialog->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QString::fromUtf8(name));
        dialog->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("1234"));
        dialog->findChild<QLineEdit *>(QStringLiteral("Edit3"))->setText(QStringLiteral("1234"));
        dialog->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    }
    return editor;
}

// In the order they are photographed: the login window before anybody logs in.
const struct
{
    // Used both as the name accepted on the command line and as the base name of the PNG, so it
    // must be unique in the table.
    const char *className;
    // The table is built before main starts, when no application object exists; a recipe may
    // therefore touch widgets only when it is called. Returning null counts as a failed picture.
    Prepare prepare;
} windowsToShoot[] = {
    { "TsplashForm",
        [](Session &s) -> QWidget * {
            s.extra = std::make_unique<TsplashForm>();
            s.extra->show();
            return s.extra.get();
        } },
    { "TLoginForm",
        [](Session &s) -> QWidget * {
            s.windows.loginForm()->show();
            return s.windows.loginForm();
        } },
    { "TmainForm",
        [](Session &s) -> QWidget * {
            logInAsSuperUser(s.windows);
            return s.windows.mainForm();
        } },
    { "TbqxxForm",
        [](Session &s) -> QWidget * {
            s.windows.mainForm()->Panel7Click();
            return s.windows.window(QStringLiteral("TbqxxForm"));
        } },
    { "TchangemmForm",
        [](Session &s) -> QWidget * {
            s.windows.loginForm()->BitBtn3Click();
            return s.windows.window(QStringLiteral("TchangemmForm"));
        } },
    { "TxtjsForm",
        [](Session &s) -> QWidget * {
            s.windows.mainForm()->Panel11Click();
            return s.windows.window(QStringLiteral("TxtjsForm"));
        } },
    { "TdaszForm", byButton(&TmainForm::BitBtn9Click, "TdaszForm") },
    { "TgdzczjForm", byButton(&TmainForm::BitBtn1Click, "TgdzczjForm") },
    { "TgdzcbgForm", byButton(&TmainForm::BitBtn2Click, "TgdzcbgForm") },
    { "TgdzcqlForm", byButton(&TmainForm::BitBtn3Click, "TgdzcqlForm") },
    { "TgdzccxForm", byButton(&TmainForm::BitBtn7Click, "TgdzccxForm") },
    { "TgdzcbbForm",
        [](Session &s) -> QWidget * {
            QWidget *w = byButton(&TmainForm::BitBtn8Click, "TgdzcbbForm")(s);
            // With a run done, so the list shows its figures.
            if (auto b = w->findChild<QPushButton *>(QStringLiteral("BitBtn1")))
                b->click();
            return w;
        } },
    { "TbgryForm", byButton(&TmainForm::BitBtn13Click, "TbgryForm") },
    { "TbgrysingleForm",
        [](Session &s) -> QWidget * {
            QWidget *list = byButton(&TmainForm::BitBtn13Click, "TbgryForm")(s);
            if (auto b = list->findChild<QPushButton *>(QStringLiteral("BitBtn1")))
                b->click();
            // main hides only the widget it is given, so a window that merely served as the opener
            // is hidden here.
            list->hide();
            return s.windows.window(QStringLiteral("TbgrysingleForm"));
        } },
    { "TreloginForm",
        [](Session &s) -> QWidget * {
            logInAsSuperUser(s.windows);
            s.windows.mainForm()->Panel8Click();
            return s.windows.window(QStringLiteral("TreloginForm"));
        } },
    { "TczszForm",
        [](Session &s) -> QWidget * {
            QWidget *editor = permissionEditor(s);
            // The permission cell of the second row focused, so the check box shows.
            if (auto *grid = editor->findChild<QTableView *>(QStringLiteral("DBGrid2"));
                grid && grid->model()->rowCount() > 1) {
                // Rows and columns count from 0, so index(1, 3) is the second row and fourth
                // column; the rowCount check above guarantees that the row exists.
                grid->setFocus();
                grid->setCurrentIndex(grid->model()->index(1, 3));
            }
            return editor;
        } },
    { "TgzrysingleForm",
        [](Session &s) -> QWidget * {
            QWidget *editor = permissionEditor(s);
            if (auto b = editor->findChild<QAbstractButton *>(QStringLiteral("BitBtn1")))
                b->click();
            editor->hide();
            QWidget *dialog = s.windows.window(QStringLiteral("TgzrysingleForm"));
            // The name is only typed for the picture. The dialog is not confirmed, so this recipe
            // adds no third operator.
            if (auto name = dialog->findChild<QLineEdit *>(QStringLiteral("Edit1")))
                name->setText(QStringLiteral("王保管"));
            return dialog;
        } },
    { "TuserinfoForm",
        [](Session &s) -> QWidget * {
            logInAsSuperUser(s.windows);
            s.windows.mainForm()->Panel5Click();
            return s.windows.window(QStringLiteral("TuserinfoForm"));
        } },
    { "TBackSelectForm",
        [](Session &s) -> QWidget * {
            logInAsSuperUser(s.windows);
            s.windows.mainForm()->Panel10Click();
            QWidget *w = s.windows.window(QStringLiteral("TBackSelectForm"));
            // With the demo organisation's picture chosen, so the preview shows it.
            if (auto *host = dynamic_cast<Dialogs::RecordingHost *>(&Dialogs::host()))
                host->fileAnswers << paths::picturesFolder() + QStringLiteral("翠岭.jpg");
            // The click has to come after the file answer is queued: nobody is there to pick a
            // file, and the recording host supplies the answer instead.
            if (auto b = w->findChild<QPushButton *>(QStringLiteral("BitBtn3")))
                b->click();
            return w;
        } },
    { "TsrfForm",
        [](Session &s) -> QWidget * {
            logInAsSuperUser(s.windows);
            s.windows.mainForm()->N27Click();
            return s.windows.window(QStringLiteral("TsrfForm"));
        } },
    { "TzccxForm",
        [](Session &s) -> QWidget * {
            QWidget *change = byButton(&TmainForm::BitBtn2Click, "TgdzcbgForm")(s);
            // The window to photograph is opened from a button of the change window, which is then
            // hidden like the other openers.
            if (auto b = change->findChild<QPushButton *>(QStringLiteral("BitBtn4")))
                b->click();
            change->hide();
            return s.windows.window(QStringLiteral("TzccxForm"));
        } },
    { "TgdzcjcForm", byButton(&TmainForm::BitBtn4Click, "TgdzcjcForm") },
    { "TgdzcghForm", byButton(&TmainForm::BitBtn5Click, "TgdzcghForm") },
    { "TghsingleForm",
        [](Session &s) -> QWidget * {
            // The dialog as a click on the first listed record opens it.
            QWidget *list = byButton(&TmainForm::BitBtn5Click, "TgdzcghForm")(s);
            if (auto form = qobject_cast<TgdzcghForm *>(list))
                form->DBGrid1CellClick();
            list->hide();
            return s.windows.window(QStringLiteral("TghsingleForm"));
        } },
    { "TgdzcwxForm", byButton(&TmainForm::BitBtn6Click, "TgdzcwxForm") },
    { "TzjffForm",
        [](Session &s) -> QWidget * {
            auto form = qobject_cast<TzjffForm *>(s.windows.window(QStringLiteral("TzjffForm")));
            // Null is passed on to main, which reports the entry and goes on with the next one.
            if (!form)
                return nullptr;
            // Opened without a main-window button, so the recipe makes the calls itself: prepare
            // first, then show.
            form->prepare(1);
            form->show();
            return form;
        } },
    { "TjzzbForm",
        [](Session &s) -> QWidget * {
            auto form = qobject_cast<TjzzbForm *>(s.windows.window(QStringLiteral("TjzzbForm")));
            if (!form)
                return nullptr;
            form->prepare(1);
            form->show();
            return form;
        } },
    { "TlbzjffForm",
        [](Session &s) -> QWidget * {
            auto form
                = qobject_cast<TlbzjffForm *>(s.windows.window(QStringLiteral("TlbzjffForm")));
            if (!form)
                return nullptr;
            form->prepare();
            form->show();
            return form;
        } },
    { "TgzlForm",
        [](Session &s) -> QWidget * {
            auto form = qobject_cast<TgzlForm *>(s.windows.window(QStringLiteral("TgzlForm")));
            if (!form)
                return nullptr;
            form->prepare();
            form->show();
            return form;
        } },
    { "TzcpdForm",
        [](Session &s) -> QWidget * {
            // A count under way: started from the 资产管理 menu, a few codes scanned.
            logInAsSuperUser(s.windows);
            // Found by object name and triggered, which runs the same action as choosing the menu
            // item.
            if (auto a = s.windows.mainForm()->findChild<QAction *>(QStringLiteral("NZcpd")))
                a->trigger();
            auto form = qobject_cast<TzcpdForm *>(s.windows.window(QStringLiteral("TzcpdForm")));
            if (!form)
                return nullptr;
            // A new count is started only when none is under way; otherwise the scans below go
            // into the current one.
            if (!form->current()) {
                form->findChild<QLineEdit *>(QStringLiteral("Edit1"))
                    ->setText(QStringLiteral("2026年第一季度盘点"));
                form->BitBtn2Click();
            }
            Dataset codes(s.windows.connection(),
                QStringLiteral("select [代码] from [固定资产] where [净值]<>0 limit 12"));
            codes.open();
            // The codes are copied out and the dataset is closed before the first scan is entered,
            // so the query is no longer open while the form handles them.
            QStringList scans;
            for (int row = 0; row < codes.recordCount(); ++row)
                scans << codes.textAt(row, 0);
            codes.close();
            // An invented code goes last, to show how a scan without a matching asset looks. With
            // the limit of 12 above, at most 13 codes are entered.
            scans << QStringLiteral("ZC-UNKNOWN-1");
            auto place = form->findChild<QComboBox *>(QStringLiteral("ComboBox4"));
            auto box = form->findChild<QLineEdit *>(QStringLiteral("Edit2"));
            for (const QString &code : scans) {
                // The first place is selected again before every scan, so that each starts from
                // the same choice; an empty list is left alone.
                if (place->count() > 0)
                    place->setCurrentIndex(0);
                box->setText(code);
                // Stands for the Return key after each code; setting the text alone would not
                // enter the scan.
                form->Edit2Return();
            }
            return form;
        } },
    { "TMivoPreview",
        [](Session &s) -> QWidget * {
            // The asset list report as the query window's "打印" shows it.
            QWidget *query = byButton(&TmainForm::BitBtn7Click, "TgdzccxForm")(s);
            if (auto b = query->findChild<QPushButton *>(QStringLiteral("BitBtn2")))
                b->click();
            query->hide();
            // The preview is looked up among the children of the query window and not through
            // Windows; if the click made none, the result is null and the entry fails.
            return query->findChild<TMivoPreview *>();
        } },
    { "TbackupForm", byButton(&TmainForm::BitBtn15Click, "TbackupForm") },
    { "TselctdirectoryForm",
        [](Session &s) -> QWidget * {
            auto *backup = static_cast<TbackupForm *>(
                byButton(&TmainForm::BitBtn15Click, "TbackupForm")(s));
            // The folder picker belongs to the backup window's button, so that window must be
            // opened first; it is hidden once the picker is up.
            backup->BitBtn2Click();
            backup->hide();
            QWidget *picker = s.windows.window(QStringLiteral("TselctdirectoryForm"));
            // The folder model reads the file system on a thread of its own.
            for (int i = 0; i < 20; ++i) {
                // Results from the other thread arrive as events, so sleeping alone would not fill
                // the picker. Twenty rounds of 20 ms give it at least 0.4 seconds.
                QCoreApplication::processEvents();
                QThread::msleep(20);
            }
            return picker;
        } },
    { "TrestoreForm", byButton(&TmainForm::BitBtn16Click, "TrestoreForm") },
    { "TsjysForm", byButton(&TmainForm::BitBtn17Click, "TsjysForm") },
    { "TysgcForm",
        [](Session &s) -> QWidget * {
            auto *progress
                = static_cast<TysgcForm *>(s.windows.window(QStringLiteral("TysgcForm")));
            // No compression runs; the window is only put into its working state with sample
            // texts.
            progress->showWorking(QStringLiteral("压缩数据"), QStringLiteral("正在压缩，请稍候......"));
            return progress;
        } },
    { "TsjqlForm", byButton(&TmainForm::BitBtn18Click, "TsjqlForm") },
    { "TzcdrForm",
        [](Session &s) -> QWidget * {
            logInAsSuperUser(s.windows);
            // A small file of a register being taken over: one new category, one bad row.
            const QString file = paths::programFolder() + QStringLiteral("接收资产.csv");
            QFile csv(file);
            if (csv.open(QIODevice::WriteOnly)) {
                // The first three bytes are the UTF-8 byte order mark. The rows vary on purpose:
                // dates as 2023/3/5 and 2023年4月1日, a quoted amount because "6,800.00" contains the
                // separator, and empty fields. The bad row is JS-003, as 2024-02-30 does not
                // exist: February 2024 has 29 days.
                csv.write("\xEF\xBB\xBF代码,名称,类别,生产厂家,入帐日期,预计使用年限,原值,净值,"
                          "使用情况,使用部门,保管员,颜色\n"
                          "JS-001,台式计算机,电子设备,联想,2023/3/5,5,\"6,800.00\",5200,使用中,"
                          "财务处,王伟,灰\n"
                          "JS-002,激光打印机,办公设备,惠普,2023年4月1日,5,2300,,使用中,财务处,"
                          "王伟,白\n"
                          "JS-003,会议桌,家具,木器厂,2024-02-30,10,1500,,使用中,行政部,,棕\n");
                // Closing writes out the buffered text, so preview below reads the complete file.
                csv.close();
            }
            auto *form = static_cast<TzcdrForm *>(s.windows.window(QStringLiteral("TzcdrForm")));
            form->preview(file);
            return form;
        } },
    { "TzjhzForm",
        [](Session &s) -> QWidget * {
            // As the 资产管理 menu's "折旧汇总" opens it, after a summary and a forecast.
            logInAsSuperUser(s.windows);
            if (auto item = s.windows.mainForm()->findChild<QAction *>(QStringLiteral("N2zjhz")))
                item->trigger();
            auto form = qobject_cast<TzjhzForm *>(s.windows.window(QStringLiteral("TzjhzForm")));
            if (form) {
                form->BitBtn1Click();
                form->BitBtn2Click();
            }
            return form;
        } },
};

// A background picture of our own for the demo organisation, stored as its choice.
void addBackgroundPicture(const QString &folder, Connection &db)
{
    // A new QImage has undefined pixels; the gradient fill below covers the whole area before
    // anything else is drawn.
    QImage image(900, 600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(170, 215, 245));
    sky.setColorAt(1, QColor(235, 245, 225));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor greens[] = { QColor(60, 140, 80), QColor(40, 115, 60), QColor(25, 90, 45) };
    // Painted from back to front: each ridge lies 90 pixels lower and is darker than the one
    // before, and covers its lower part.
    for (int i = 0; i < 3; ++i) {
        QPolygonF ridge;
        ridge << QPointF(0, 600);
        // Sixteen points, 60 pixels apart, form the skyline; y grows downwards, so subtracting 40
        // makes a peak. For i = 0 the heights run 260, 330, 360 and again 260 at x = 180. Adding i
        // to x / 60 shifts the pattern, so the ridges do not run parallel.
        for (int x = 0; x <= 900; x += 60)
            ridge << QPointF(x, 300 + i * 90 + ((x / 60 + i) % 3) * 30 - (x % 180 == 0 ? 40 : 0));
        // With the starting point at the bottom left, this corner closes the shape along the lower
        // edge, so the area below the skyline is filled.
        ridge << QPointF(900, 600);
        p.setBrush(greens[i]);
        p.drawPolygon(ridge);
    }
    // Drawing is finished before the image is saved.
    p.end();
    // folder must end in a slash, as the path is simply appended.
    const QString file = folder + QStringLiteral("背景图/翠岭.jpg");
    image.save(file, "JPG", 90);
    // There is no where clause, so every row of the table gets this picture.
    Statement update(db,
        QStringLiteral("update [用户信息] set [图片路径]=:filename,[图片宽度]=:width,"
                       "[图片高度]=:height,[显示方式]=:list"));
    update.setParam(QStringLiteral(":filename"), file);
    // 600 by 400 keeps the 3:2 shape of the 900 by 600 image.
    update.setParam(QStringLiteral(":width"), 600);
    update.setParam(QStringLiteral(":height"), 400);
    update.setParam(QStringLiteral(":list"), 2);
    update.execSQL();
}

// A larger offscreen screen than the default, so the main window has room.
void useLargeOffscreenScreen(const QString &folder)
{
    // Must run before the application object is made, because Qt reads QT_QPA_PLATFORM while
    // constructing it. folder must end in a slash.
    const QString config = folder + QStringLiteral("screens.json");
    QFile f(config);
    if (f.open(QIODevice::WriteOnly)) {
        // One screen of 1280 by 800 at 96 dpi; with a pixel ratio of 1, a widget's size in pixels
        // is also the size of its picture.
        f.write(R"({"screens":[{"name":"shot","x":0,"y":0,"width":1280,"height":800,)"
                R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        // The file has to be complete on disk before the platform plugin reads it at start-up.
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    } else {
        // Without the settings file the pictures are still made, on the default offscreen screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

} // namespace

// Exit code 0 means every wanted picture was saved, 1 that a picture or the set-up failed, 2 that
// the command line was wrong.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gdzc-screenshots OUT_DIR [CLASS ...]\n");
        return 2;
    }
    // Read from argv, since the application object that offers arguments() does not exist yet.
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    QStringList known;
    for (const auto &w : windowsToShoot)
        known << QString::fromLatin1(w.className);
    // All names are checked before anything is created, so a mistyped class ends the run with no
    // picture written.
    for (const QString &name : wanted) {
        if (!known.contains(name)) {
            std::fprintf(stderr, "unknown window class: %s\n", qPrintable(name));
            return 2;
        }
    }

    // Removes the folder with the demo database when main returns. It is declared before the
    // application and the windows, so it is destroyed after them.
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    useLargeOffscreenScreen(tmp.path() + QLatin1Char('/'));
    GdzcApplication app(argc, argv);
    // Windows are hidden one after another between pictures, and that must not be taken for the
    // end of the program.
    app.setQuitOnLastWindowClosed(false);
    useChineseFont();
    // Modal windows are shown without blocking; messages are only recorded.
    Dialogs::RecordingHost host;
    // Set before any window is made. The TBackSelectForm recipe gets this same object back through
    // Dialogs::host() to queue its file answer.
    Dialogs::setHost(&host);

    try {
        const QString folder
            = demodata::makeProgramFolder(tmp.path() + QStringLiteral("/gdzc"), 200);
        // From here on paths:: refers to the demo folder; this must come before Windows is built
        // and before any recipe asks for a path.
        paths::setProgramFolderOverride(folder);
        {
            // A connection of its own in an inner block: the picture is stored and the connection
            // closed before Windows exists, so the windows find the choice already made.
            Connection db;
            db.setConnectionString(connstr::working(folder, settings::databasePassword()));
            addBackgroundPicture(folder, db);
            db.close();
        }
        // Creates parent folders as needed and accepts a folder that already exists.
        QDir().mkpath(outDir);

        Windows windows;
        Session session { windows, nullptr };
        int failures = 0;
        // Table order decides, not the order of names on the command line; no names at all means
        // the whole table.
        for (const auto &w : windowsToShoot) {
            const QString name = QString::fromLatin1(w.className);
            if (!wanted.isEmpty() && !wanted.contains(name))
                continue;
            QWidget *widget = w.prepare(session);
            // Showing a window posts layout and paint events; they are handled here so the picture
            // shows the settled window.
            QCoreApplication::processEvents();
            const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
            // The null check comes first, so grab is never called on a missing widget. grab
            // renders the widget itself, so other open windows do not cover it. A failure is
            // counted and the remaining entries still run.
            if (!widget || !widget->grab().save(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                ++failures;
                continue;
            }
            std::printf("%s\n", qPrintable(file));
            // These two keep their state because logInAsSuperUser reads their visibility; hiding
            // the main window would make the next recipe log in again.
            if (widget != windows.mainForm() && widget != windows.loginForm())
                widget->hide();
        }
        // The recorded messages go to stderr, leaving only the picture paths on stdout.
        for (const auto &m : host.messages)
            std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        // host is a local object, so Dialogs has to let go of it before main returns; the catch
        // block does the same.
        Dialogs::setHost(nullptr);
        return failures ? 1 : 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(exceptionText(e)));
        Dialogs::setHost(nullptr);
        return 1;
    }
}
