// Creation of every window in start-up order, and the main window's openers.
#include "app/windows.h"

#include "access/operatoraddform.h"
#include "access/permissiongate.h"
#include "access/passwordchangeform.h"
#include "access/permissioneditorform.h"
#include "access/reloginform.h"
#include "app/loginform.h"
#include "assets/assetaddform.h"
#include "assets/assetchangeform.h"
#include "assets/assetdisposalform.h"
#include "assets/asseteditor.h"
#include "assets/assetqueryform.h"
#include "assets/assetsearchform.h"
#include "assets/categorymethodform.h"
#include "assets/depreciationform.h"
#include "assets/depreciationwindows.h"
#include "assets/impairmentform.h"
#include "assets/methodform.h"
#include "assets/workloadform.h"
#include "exchange/importform.h"
#include "exchange/reportexport.h"
#include "accounting/summaryform.h"
#include "accounting/assetcard.h"
#include "lending/lendingform.h"
#include "lending/repairform.h"
#include "lending/returnform.h"
#include "masterdata/custodianaddform.h"
#include "masterdata/custodianform.h"
#include "masterdata/lookupeditorform.h"
#include "mainwindow/backselectform.h"
#include "mainwindow/infoforms.h"
#include "mainwindow/inputmethodform.h"
#include "mainwindow/inputmethods.h"
#include "mainwindow/mainform.h"
#include "mainwindow/userinfoform.h"
#include "reports/reportlayout.h"
#include "reports/reportpreview.h"
#include "maintenance/backupform.h"
#include "maintenance/changelogform.h"
#include "maintenance/cleanupform.h"
#include "maintenance/compactionform.h"
#include "maintenance/progressform.h"
#include "maintenance/restoreform.h"
#include "maintenance/selectdirectoryform.h"
#include "stocktake/labels.h"
#include "stocktake/stocktakeform.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>

namespace {

// The window's "打印" previews the report layout over the window's list.
template <class Form> void setPrintPreview(const char *layout, const Dataset *list, Form *form)
{
    // The hook's lambda shares ownership of the preview, so the preview lives as long as the form
    // keeps the hook and needs no member of its own. The list is passed as a plain pointer and
    // must outlive the form's last print request.
    auto preview = std::make_shared<reports::ReportPreview>(QString::fromUtf8(layout), list, form);
    form->setPrintHook([preview] { preview->request(); });
}

} // namespace

// Runs both start-up steps in a row, so every window exists and is wired on return. The finisher
// that the login window was given finds m_finished set and does nothing if it is called later.
Windows::Windows()
{
    createLogin();
    finishStartup();
}

// Until finishStartup() runs, m_login is the only window pointer that is set: mainForm() and the
// other accessors return nullptr, and classNames() has one entry.
Windows::Windows(LoginFirstTag) { createLogin(); }

// Shared by both constructors. The finisher captures this, which stays valid because Windows can
// be neither copied nor moved.
void Windows::createLogin()
{
    exchange::offerExports();
    // The login window first: it owns the connection and is the program's main window.
    m_login = add(std::make_unique<TLoginForm>());
    // Whoever acts in the login window before the rest is made gets it made first.
    m_login->setStartupFinisher([this] { finishStartup(); });
}

// Works in a fixed order: create the windows, link those that need each other, register the
// openers, then fill the operator list. The links dereference the window pointers, so a new window
// must be created before the first line that uses it.
void Windows::finishStartup()
{
    if (m_finished)
        return;
    // Set before the work and not after it, so a call that arrives while the windows are still
    // being made returns at once instead of making a second set. startupFinished() therefore
    // answers true from here on, even before the wiring is done.
    m_finished = true;
    // A reference into the login window, not a copy. The windows below that are given db depend on
    // the login window staying alive, which is why it is first in m_windows and goes last.
    Connection &db = m_login->mainADOC;
    TLoginForm *login = m_login;

    // The operator is passed as a function, not as a name, because it can change: a re-login
    // writes login->currentOperator, and the next call of this lambda returns the new name. The
    // stocktake, method, impairment and workload windows below get the same kind of function.
    m_main = add(std::make_unique<TmainForm>(db, [login] { return login->currentOperator; }));
    // The register list of the add, change and disposal windows is read ahead after the log-in.
    m_main->setReadAhead({ assetregister::selectSql() });
    m_bqxx = add(std::make_unique<TbqxxForm>());
    m_changemm = add(std::make_unique<TchangemmForm>(db));
    m_userinfo = add(std::make_unique<TuserinfoForm>(db));
    m_xtjs = add(std::make_unique<TxtjsForm>());
    m_relogin = add(std::make_unique<TreloginForm>(db));
    m_backSelect = add(std::make_unique<TBackSelectForm>(db));
    m_czsz = add(std::make_unique<TczszForm>(db));
    // Takes m_czsz, so it is made after it. The link the other way cannot be a constructor
    // argument as well and is set further down with setAddForm().
    m_gzrysingle = add(std::make_unique<TgzrysingleForm>(db, m_czsz));
    m_dasz = add(std::make_unique<TdaszForm>(db));
    m_gdzczj = add(std::make_unique<TgdzczjForm>(db));
    m_gdzcbg = add(std::make_unique<TgdzcbgForm>(db));
    m_gdzcql = add(std::make_unique<TgdzcqlForm>(db));
    m_gdzccx = add(std::make_unique<TgdzccxForm>(db));
    m_gdzcbb = add(std::make_unique<TgdzcbbForm>(db));
    m_zjhz = add(std::make_unique<TzjhzForm>(db));
    // The custodian list hands its new-custodian dialog over at creation, so the dialog
    // is made just before it.
    auto bgrysingle = std::make_unique<TbgrysingleForm>(db);
    // The pointer from get() stays valid when the dialog is moved into m_windows, since the move
    // changes only the owner. The list is added first, so classNames() gives TbgryForm and then
    // TbgrysingleForm, although the dialog was constructed earlier.
    m_bgry = add(std::make_unique<TbgryForm>(db, bgrysingle.get()));
    m_bgrysingle = add(std::move(bgrysingle));
    m_zccx = add(std::make_unique<TzccxForm>(db));
    m_gdzcjc = add(std::make_unique<TgdzcjcForm>(db));
    // The return window hands its list to the return dialog at creation.
    auto ghsingle = std::make_unique<TghsingleForm>(db);
    // The same order as for the custodian pair: the dialog is constructed first but added second,
    // and the local unique_ptr owns it in between.
    m_gdzcgh = add(std::make_unique<TgdzcghForm>(db, ghsingle.get()));
    m_ghsingle = add(std::move(ghsingle));
    m_gdzcwx = add(std::make_unique<TgdzcwxForm>(db));
    m_zcpd = add(std::make_unique<TzcpdForm>(db, [login] { return login->currentOperator; }));
    m_zjff = add(std::make_unique<TzjffForm>(db, [login] { return login->currentOperator; }));
    m_jzzb = add(std::make_unique<TjzzbForm>(db, [login] { return login->currentOperator; }));
    m_lbzjff = add(std::make_unique<TlbzjffForm>(db));
    m_gzl = add(std::make_unique<TgzlForm>(db, [login] { return login->currentOperator; }));
    // The framework is owned here and lent by reference to the input-method window and the
    // switcher. It outlasts both: the destructor's body empties m_windows first, and
    // m_inputSwitcher, declared after m_inputMethods, is destroyed before it.
    m_inputMethods = systemInputMethodFramework();
    m_srf = add(std::make_unique<TsrfForm>(*m_inputMethods));
    m_inputSwitcher = std::make_unique<InputMethodSwitcher>(*m_inputMethods);
    // Made before the backup window, which takes it as an argument. In the same way m_ysgc below
    // comes before the compaction and clean-up windows, which share that one instance.
    m_selctdirectory = add(std::make_unique<TselctdirectoryForm>());
    m_backup = add(std::make_unique<TbackupForm>(db, m_selctdirectory));
    m_restore = add(std::make_unique<TrestoreForm>(db));
    m_ysgc = add(std::make_unique<TysgcForm>());
    m_sjys = add(std::make_unique<TsjysForm>(db, m_ysgc));
    m_sjql = add(std::make_unique<TsjqlForm>(db, m_ysgc));
    m_czrz = add(std::make_unique<TczrzForm>(db));
    m_zcdr = add(std::make_unique<TzcdrForm>(db));

    // From here on come the links that constructors could not take, mostly because the login
    // window exists before all the others.
    m_login->setMainForm(m_main);
    m_login->setPasswordChangeForm(m_changemm);
    m_main->setPictureSizeSource(
        [login] { return QSize(login->pictureWidth, login->pictureHeight); });
    // Closing the login window is how the main window ends the program, so the main window needs
    // no knowledge of the login form's type.
    m_main->setProgramEnder([login] { login->close(); });
    m_czsz->setAddForm(m_gzrysingle);
    // The operator's name is kept in two places, the login window's field, which the operator
    // functions above read, and the connection. Both are set here together; changing only one
    // would leave the windows and the connection with different operators.
    m_relogin->setCurrentOperatorSink(
        [login](const QString &name) {
            login->currentOperator = name;
            login->mainADOC.setOperator(name);
        });
    // The main window's status bar names the new operator; its "重新登陆" panel (number 8)
    // takes its plain look again when the re-login window closes.
    TmainForm *main = m_main;
    // The main window is given as the context object, so Qt drops the connection when that window
    // is destroyed and the lambda cannot run with a dead pointer.
    QObject::connect(m_relogin, &TreloginForm::operatorChanged, main, [main](const QString &name) {
        main->setStatusText(1, QStringLiteral(" 操作人员：") + name);
    });
    QObject::connect(m_relogin, &TreloginForm::closing, main, [main] { main->setPlainLook(8); });
    TuserinfoForm *userinfo = m_userinfo;
    m_userinfo->setMainForm(m_main);
    m_login->setOrganisationNameSink(
        [userinfo](const QString &name) { userinfo->organisationName = name; });
    m_backSelect->setMainForm(m_main);
    wireOpeners();
    // Comes last because it may have to wait for the database key; by then all other windows are
    // made and wired.
    m_login->listOperators();
}

// The loop is needed because the standard does not fix the order in which a vector destroys its
// elements. pop_back() takes the newest window each time and reaches the login window, with its
// connection, at the very end.
Windows::~Windows()
{
    // Later windows bind to the login window's connection: destroy them first.
    while (!m_windows.empty())
        m_windows.pop_back();
}

// Registers what each named command of the main window does. The lambdas copy plain window
// pointers, which is enough because the windows live until this object is destroyed. Must run
// after every window has been created, since it also dereferences them directly.
void Windows::wireOpeners()
{
    TbqxxForm *bqxx = m_bqxx;
    TxtjsForm *xtjs = m_xtjs;
    m_main->setOpener(QStringLiteral("版权信息"), [bqxx] { Dialogs::showModal(bqxx); });
    m_main->setOpener(QStringLiteral("系统介绍"), [xtjs] { Dialogs::showModal(xtjs); });
    TuserinfoForm *userinfo = m_userinfo;
    TBackSelectForm *backSelect = m_backSelect;
    TsrfForm *srf = m_srf;
    // This window and the input-method window below are prepared anew at each opening, before they
    // are shown; the others in this group are only shown.
    m_main->setOpener(QStringLiteral("用户信息"), [userinfo] {
        userinfo->prepare();
        Dialogs::showModal(userinfo);
    });
    m_main->setOpener(QStringLiteral("背景图选择"), [backSelect] { Dialogs::showModal(backSelect); });
    m_main->setOpener(QStringLiteral("设置输入法"), [srf] {
        srf->prepare();
        Dialogs::showModal(srf);
    });

    // This local variable hides the member template add() for the rest of the function.
    TgdzczjForm *add = m_gdzczj;
    TgdzcbgForm *change = m_gdzcbg;
    TgdzcqlForm *disposal = m_gdzcql;
    TgdzccxForm *query = m_gdzccx;
    TgdzcbbForm *depreciation = m_gdzcbb;
    TdaszForm *lookups = m_dasz;
    TbgryForm *custodians = m_bgry;
    TzccxForm *search = m_zccx;
    m_main->setOpener(QStringLiteral("资产增加"), [add] { add->open(); });
    m_main->setOpener(QStringLiteral("资产变更"), [change] { change->open(); });
    m_main->setOpener(QStringLiteral("资产清理"), [disposal] { disposal->open(); });
    m_main->setOpener(QStringLiteral("资产查询"), [query] { query->open(); });
    m_main->setOpener(QStringLiteral("资产折旧"), [depreciation] { depreciation->open(); });
    TzcdrForm *assetImport = m_zcdr;
    m_main->setOpener(QStringLiteral("从Excel导入资产"), [assetImport] { assetImport->open(); });
    TzjhzForm *summary = m_zjhz;
    m_main->setOpener(QStringLiteral("折旧汇总"), [summary] { summary->open(); });
    // One window serves four commands; the argument tells it which of its lists to open.
    m_main->setOpener(QStringLiteral("资产类别"), [lookups] { lookups->open(TdaszForm::Categories); });
    m_main->setOpener(QStringLiteral("使用部门"), [lookups] { lookups->open(TdaszForm::Departments); });
    m_main->setOpener(QStringLiteral("存放地点"), [lookups] { lookups->open(TdaszForm::Locations); });
    m_main->setOpener(QStringLiteral("增加方式"), [lookups] { lookups->open(TdaszForm::Methods); });
    m_main->setOpener(QStringLiteral("保管人员"), [custodians] { custodians->open(); });
    TreloginForm *relogin = m_relogin;
    TczszForm *permissions = m_czsz;
    m_main->setOpener(QStringLiteral("重新登陆"), [relogin] { relogin->open(); });
    m_main->setOpener(QStringLiteral("操作权限"), [permissions] { permissions->open(); });
    // The change window's "资产查询" opens the search dialog on its own register.
    search->setTarget(change);
    // The change window's BitBtn4Click() calls this function and does nothing when none is set.
    change->setSearchOpener([search] { search->open(); });
    // The register grids of the change and query windows offer the asset card.
    accounting::addAssetCardAction(change->DBGrid1, connection());
    accounting::addAssetCardAction(query->DBGrid1(), connection());
    // Their depreciation method and impairment, behind the gate of the depreciation run.
    TmainForm *main = m_main;
    // Asks under the name of the depreciation run, not of the action itself, so one permission
    // governs both actions on both grids. The gate is fetched from the main window at each check.
    const auto depreciationGate = [main](QWidget *over) {
        return main->gate().check(QStringLiteral("资产折旧"), over);
    };
    TzjffForm *methodForm = m_zjff;
    TjzzbForm *impairmentForm = m_jzzb;
    // Two grids with two actions each give four actions, but only one method window and one
    // impairment window. The key handed to the lambda tells the window which asset to open.
    for (DataGrid *grid : { change->DBGrid1, query->DBGrid1() }) {
        depreciation::addAssetAction(grid, QStringLiteral("折旧方法"), "depreciationMethodAction",
            depreciationGate, [methodForm](qint64 key) { methodForm->open(key); });
        depreciation::addAssetAction(grid, QStringLiteral("减值准备"), "impairmentAction",
            depreciationGate, [impairmentForm](qint64 key) { impairmentForm->open(key); });
    }
    TlbzjffForm *categoryMethods = m_lbzjff;
    TgzlForm *workloads = m_gzl;
    m_main->setOpener(QStringLiteral("类别折旧方法"), [categoryMethods] { categoryMethods->open(); });
    m_main->setOpener(QStringLiteral("工作量录入"), [workloads] { workloads->open(); });

    TgdzcjcForm *lending = m_gdzcjc;
    TgdzcghForm *returning = m_gdzcgh;
    TgdzcwxForm *repair = m_gdzcwx;
    m_main->setOpener(QStringLiteral("资产借出"), [lending] { lending->open(); });
    m_main->setOpener(QStringLiteral("资产归还"), [returning] { returning->open(); });
    m_main->setOpener(QStringLiteral("资产维修"), [repair] { repair->open(); });
    // The "打印" buttons preview their reports over their windows' lists.
    setPrintPreview(reports::assetList, query->ADODS_gdzc(), query);
    setPrintPreview(reports::depreciationList, depreciation->ADODS_zj(), depreciation);
    setPrintPreview(reports::lendingSlip, lending->ADODS_gdzcjc, lending);
    setPrintPreview(reports::returnSlip, returning->ADODS_gdzcjc, returning);
    setPrintPreview(reports::repairSlip, repair->ADODS_gdzcwx, repair);
    TbackupForm *backup = m_backup;
    TrestoreForm *restore = m_restore;
    TsjysForm *compaction = m_sjys;
    TsjqlForm *cleanup = m_sjql;
    m_main->setOpener(QStringLiteral("数据备份"), [backup] { backup->open(); });
    m_main->setOpener(QStringLiteral("数据恢复"), [restore] { restore->open(); });
    m_main->setOpener(QStringLiteral("数据压缩"), [compaction] { compaction->open(); });
    m_main->setOpener(QStringLiteral("数据清理"), [cleanup] { cleanup->open(); });
    TczrzForm *changeLog = m_czrz;
    m_main->setOpener(QStringLiteral("操作日志"), [changeLog] { changeLog->open(); });
    TzcpdForm *stocktake = m_zcpd;
    m_main->setOpener(QStringLiteral("资产盘点"), [stocktake] { stocktake->open(); });
    // "打印标签" in the context menus of the change and query windows' register grids.
    Connection &db = connection();
    for (auto [grid, owner] : { std::pair<DataGrid *, QWidget *> { change->DBGrid1, change },
             std::pair<DataGrid *, QWidget *> { query->DBGrid1(), query } }) {
        // The grid is the action's parent and deletes it. It is also the connection's context
        // object, so the lambda's grid pointer is valid whenever it runs.
        auto labelsAction = new QAction(QStringLiteral("打印标签"), grid);
        labelsAction->setObjectName(QStringLiteral("labelsAction"));
        // Capturing db by reference is valid after this function returns, because db itself refers
        // to the login window's connection and not to a local object.
        QObject::connect(labelsAction, &QAction::triggered, grid,
            [grid, owner, &db] { labels::printGridLabels(*grid, db, owner); });
        grid->addAction(labelsAction);
    }
}

// Usable as soon as either constructor has returned, since both create the login window.
Connection &Windows::connection() const { return m_login->mainADOC; }

// Compares the whole name, with case, against the class name in Qt's meta-object. A window class
// without Q_OBJECT would report its base class and not be found. Before finishStartup() a search
// for "TmainForm" gives nullptr.
QWidget *Windows::window(const QString &className) const
{
    for (const auto &w : m_windows) {
        if (QLatin1String(w->metaObject()->className()) == className)
            return w.get();
    }
    return nullptr;
}

QStringList Windows::classNames() const
{
    QStringList names;
    for (const auto &w : m_windows)
        names << QString::fromLatin1(w->metaObject()->className());
    return names;
}

// Needs the QApplication to exist already, as the font database does. The font is looked for under
// both its English and its Chinese name, and if either is present the application font is left
// alone.
void useChineseFont()
{
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("SimSun")) || families.contains(QStringLiteral("宋体")))
        return;
    // The order is the preference: with both installed the sans face is taken and the serif one is
    // not looked at. With neither, the application font stays as it was.
    for (const char *family : { "Noto Sans CJK SC", "Noto Serif CJK SC" }) {
        if (families.contains(QLatin1String(family))) {
            QFont font { QString::fromLatin1(family) };
            font.setPointSize(10);
            QApplication::setFont(font);
            return;
        }
    }
}
