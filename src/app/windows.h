// The object that creates every window of the program once and wires them together.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class Connection;
class QWidget;
class TLoginForm;
class TbqxxForm;
class TchangemmForm;
class TmainForm;
class TxtjsForm;
class TdaszForm;
class TgdzczjForm;
class TgdzcbgForm;
class TgdzcqlForm;
class TgdzccxForm;
class TgdzcbbForm;
class TzjhzForm;
class TbgryForm;
class TbgrysingleForm;
class TzccxForm;
class TzcdrForm;
class TreloginForm;
class TczszForm;
class TgzrysingleForm;
class TgdzcjcForm;
class TgdzcghForm;
class TghsingleForm;
class TgdzcwxForm;
class TuserinfoForm;
class TBackSelectForm;
class TsrfForm;
class TzcpdForm;
class TzjffForm;
class TjzzbForm;
class TlbzjffForm;
class TgzlForm;
class InputMethodFramework;
class InputMethodSwitcher;
class TbackupForm;
class TselctdirectoryForm;
class TrestoreForm;
class TysgcForm;
class TsjysForm;
class TsjqlForm;

// Windows are created in start-up order, the login window first (it owns the connection);
// they live until this object goes and are destroyed in the opposite order.
class Windows
{
public:
    // Every window at once, the login window's operator list filled.
    Windows();
    // Only the login window, its operator list empty: the program shows it at once and
    // calls finishStartup() once it has painted, while the database key is still derived.
    enum LoginFirstTag { LoginFirst };
    explicit Windows(LoginFirstTag);
    // Makes the other windows, wires them and fills the login window's operator list (which
    // waits for the key when its derivation has not finished). Does nothing a second time.
    void finishStartup();
    bool startupFinished() const { return m_finished; }
    ~Windows();
    Windows(const Windows &) = delete;
    Windows &operator=(const Windows &) = delete;

    Connection &connection() const;
    TLoginForm *loginForm() const { return m_login; }
    TmainForm *mainForm() const { return m_main; }
    TbqxxForm *bqxxForm() const { return m_bqxx; }
    TchangemmForm *changemmForm() const { return m_changemm; }
    TxtjsForm *xtjsForm() const { return m_xtjs; }
    TuserinfoForm *userinfoForm() const { return m_userinfo; }
    TBackSelectForm *backSelectForm() const { return m_backSelect; }
    TsrfForm *srfForm() const { return m_srf; }

    // A window by its class name ("TmainForm"); nullptr when there is none.
    QWidget *window(const QString &className) const;
    // Class names in creation order.
    QStringList classNames() const;

private:
    template <class T> T *add(std::unique_ptr<T> window)
    {
        T *raw = window.get();
        m_windows.emplace_back(std::move(window));
        return raw;
    }
    void createLogin();
    void wireOpeners();

    std::vector<std::unique_ptr<QWidget>> m_windows;
    bool m_finished = false;
    TLoginForm *m_login = nullptr;
    TmainForm *m_main = nullptr;
    TbqxxForm *m_bqxx = nullptr;
    TchangemmForm *m_changemm = nullptr;
    TxtjsForm *m_xtjs = nullptr;
    TdaszForm *m_dasz = nullptr;
    TgdzczjForm *m_gdzczj = nullptr;
    TgdzcbgForm *m_gdzcbg = nullptr;
    TgdzcqlForm *m_gdzcql = nullptr;
    TgdzccxForm *m_gdzccx = nullptr;
    TgdzcbbForm *m_gdzcbb = nullptr;
    TzjhzForm *m_zjhz = nullptr;
    TbgryForm *m_bgry = nullptr;
    TbgrysingleForm *m_bgrysingle = nullptr;
    TzccxForm *m_zccx = nullptr;
    TzcdrForm *m_zcdr = nullptr;
    TreloginForm *m_relogin = nullptr;
    TczszForm *m_czsz = nullptr;
    TgzrysingleForm *m_gzrysingle = nullptr;
    TgdzcjcForm *m_gdzcjc = nullptr;
    TghsingleForm *m_ghsingle = nullptr;
    TgdzcghForm *m_gdzcgh = nullptr;
    TgdzcwxForm *m_gdzcwx = nullptr;
    TuserinfoForm *m_userinfo = nullptr;
    TBackSelectForm *m_backSelect = nullptr;
    TsrfForm *m_srf = nullptr;
    TzcpdForm *m_zcpd = nullptr;
    TzjffForm *m_zjff = nullptr;
    TjzzbForm *m_jzzb = nullptr;
    TlbzjffForm *m_lbzjff = nullptr;
    TgzlForm *m_gzl = nullptr;
    // The input-method framework of the desktop and the switching of the text boxes.
    std::unique_ptr<InputMethodFramework> m_inputMethods;
    std::unique_ptr<InputMethodSwitcher> m_inputSwitcher;
    TselctdirectoryForm *m_selctdirectory = nullptr;
    TbackupForm *m_backup = nullptr;
    TrestoreForm *m_restore = nullptr;
    TysgcForm *m_ysgc = nullptr;
    TsjysForm *m_sjys = nullptr;
    TsjqlForm *m_sjql = nullptr;
};

// Uses a CJK font when the usual Chinese system font is not installed.
void useChineseFont();
