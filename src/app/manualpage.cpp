// The manual page gdzc(1) in groff man format, in English or Chinese. The runs, their options,
// value names and Chinese texts come from the table of runs that `gdzc --help` prints; the
// English page takes its sentences from the table below, kept complete by the package's test.
#include "app/manualpage.h"

#include "app/commands.h"

#include <QCommandLineOption>
#include <QHash>
#include <QTextStream>

namespace cli {

namespace {

// English texts of the runs and of their options, by option name.
const QHash<QString, QString> &english()
{
    // Built at the first call and shared from then on. Keys are names without their dashes, and
    // runs and options share one set of keys, so an option that several runs take has the same
    // English sentence under each of them. If a key were entered twice, the later text would win.
    // The texts are plain: roff() adds the escapes when the page is written, so no groff markup
    // belongs here. A new run or option needs an entry, or its Chinese description appears on the
    // English page.
    static const QHash<QString, QString> texts {
        { QStringLiteral("create-database"),
            QStringLiteral("Makes a new register data/assets.qvd in the program folder, or the "
                           "register's tables on the server the settings name (Server); refuses "
                           "when there is one (it is never overwritten).") },
        { QStringLiteral("copy-to-server"),
            QStringLiteral("Copies the program folder's register file into the server the "
                           "settings name, which must hold no register yet; compares and prints "
                           "each table's row count and number sums, and leaves nothing on the "
                           "server when they differ.") },
        { QStringLiteral("copy-to-file"),
            QStringLiteral("Writes the server's register into the new encrypted file FILE, keyed "
                           "with DBPassword; refuses an existing file; compares and prints as "
                           "copy-to-server and removes the file when they differ.") },
        { QStringLiteral("depreciation"),
            QStringLiteral("Runs the month-end depreciation of the month YYYY-MM and prints the "
                           "number of result rows and the four totals.") },
        { QStringLiteral("progress"),
            QStringLiteral("(optional) Prints the progress of the run on standard error.") },
        { QStringLiteral("report"),
            QStringLiteral("Writes a report (固定资产报表: the register as the asset query lists "
                           "it; 固定资产折旧表: the depreciation results) to a PDF file and prints "
                           "the page count and totals.") },
        { QStringLiteral("out"), QStringLiteral("The file to write; no file is left when the run "
                                                "fails.") },
        { QStringLiteral("export"),
            QStringLiteral("Writes a list (固定资产, 固定资产折旧, 固定资产借出 or 固定资产维修) to an "
                           "Excel workbook.") },
        { QStringLiteral("backup"),
            QStringLiteral("Writes a checked backup assets.qvb into the folder DIR, safe while the "
                           "program is open on the same register.") },
        { QStringLiteral("keep"),
            QStringLiteral("(optional) Also keeps dated copies and deletes the oldest beyond N.") },
        { QStringLiteral("import"),
            QStringLiteral("Takes assets over from an Excel workbook (.xlsx) or a CSV file; every "
                           "row passes the asset window's checks, all rows are stored in one "
                           "transaction or none.") },
        { QStringLiteral("dry-run"),
            QStringLiteral("(optional) Only checks the file and prints the result; stores "
                           "nothing.") },
        { QStringLiteral("add-lookups"),
            QStringLiteral("(optional) Adds values missing from the lookup lists instead of "
                           "refusing the rows.") },
        { QStringLiteral("import-workload"),
            QStringLiteral("Takes the monthly work of the assets depreciated by units of "
                           "production (工作量法) from a workbook or CSV file (编号 or a unique "
                           "代码, 年月, 工作量); all rows are stored or none.") },
        { QStringLiteral("import-impairment"),
            QStringLiteral("Takes impairment entries (减值准备) from a workbook or CSV file (编号 "
                           "or a unique 代码, 日期, 金额, 原因); an entry is never negative nor "
                           "beyond the carrying amount less the residual value; all rows are "
                           "stored or none.") },
        { QStringLiteral("import-method"),
            QStringLiteral("Takes assets' depreciation methods with the date each counts from "
                           "(the month after it) from a workbook or CSV file (编号 or a unique "
                           "代码, 折旧方法, 日期, 预计总工作量, 工作量单位); all rows are stored or "
                           "none.") },
        { QStringLiteral("summary"),
            QStringLiteral("Prints the month-end depreciation totals of the month YYYY-MM as "
                           "tab-separated lines; writes nothing to the register.") },
        { QStringLiteral("by"),
            QStringLiteral("The column the lines are grouped by (for example 类别 or 使用部门).") },
        { QStringLiteral("forecast"),
            QStringLiteral("Prints the forecast depreciation from the month YYYY-MM on as "
                           "tab-separated lines; writes nothing to the register.") },
        { QStringLiteral("months"), QStringLiteral("The number of months forecast.") },
        { QStringLiteral("card"),
            QStringLiteral("Writes the asset card of every asset with the code CODE to a PDF "
                           "file.") },
        { QStringLiteral("labels"),
            QStringLiteral("Writes asset labels with a QR code of each asset's code to a PDF "
                           "file.") },
        { QStringLiteral("filter-dept"),
            QStringLiteral("(optional) Only the assets of this using department.") },
        { QStringLiteral("stock"),
            QStringLiteral("(optional) The label stock: the A4 sheet of 3 x 8 labels of 70 x 37 "
                           "mm (default) or 60x40, one 60 x 40 mm label per page.") },
        { QStringLiteral("verify-log"),
            QStringLiteral("Checks the whole hash chain of the change log and prints the number of "
                           "records and the first record that does not hold; exits 0 when the "
                           "log is intact, 1 when it was altered.") },
        { QStringLiteral("log"),
            QStringLiteral("Prints the records of the change log in time order as tab-separated "
                           "lines, or writes them to a workbook with --out.") },
        { QStringLiteral("from"), QStringLiteral("(optional) The first day, YYYY-MM-DD.") },
        { QStringLiteral("to"),
            QStringLiteral("(optional) The last day, YYYY-MM-DD, included.") },
    };
    return texts;
}

// Text safe in groff: backslashes escaped, no line starting with a control character, ASCII
// hyphens as minus signs so that options can be searched and copied, and a break point after
// every Chinese character, since Chinese lines break between any two characters and groff
// breaks only at spaces.
QString roff(QString text)
{
    // Has to be the first replacement, because the later steps add backslashes of their own. Done
    // after the hyphens, it would turn the \- just made into \e- and the page would show a
    // backslash.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    QString broken;
    // Only a starting size: a Chinese character grows to three units, itself and the two of the
    // break escape, and the string enlarges itself when that is not enough.
    broken.reserve(text.size() * 2);
    for (const QChar c : std::as_const(text)) {
        broken += c;
        // The test works on single UTF-16 units. The first range takes in Chinese punctuation and
        // the common ideographs, the second the full-width forms. Both halves of a surrogate pair
        // lie outside the two ranges, so no escape can land inside a pair. For example, 编号 becomes
        // 编\:号\:, while an ASCII word passes through unchanged.
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef))
            broken += QStringLiteral("\\:");
    }
    text = broken;
    // Only the start of the whole text is looked at, so a text given to roff() must be a single
    // line; after a line break inside it, a dot would be read as a request. The \& put in front
    // prints nothing and takes up no width.
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

// The name and the value name are escaped first and the font changes are put around them
// afterwards, so the result is finished groff text and must not go through roff() again. The name
// keep with the value N gives \fB\-\-keep\fR \fIN\fR, and dry-run without a value gives
// \fB\-\-dry\-run\fR. As the result starts with a backslash, it can stand at the start of a line
// without being taken for a request.
QString optionText(const QString &name, const QString &valueName)
{
    QString text = QStringLiteral("\\fB\\-\\-%1\\fR").arg(roff(name));
    if (!valueName.isEmpty())
        text += QStringLiteral(" \\fI%1\\fR").arg(roff(valueName));
    return text;
}

// The page's fixed wording in one language. wordsFor() fills the fields by position, so their
// order here is the order of both of its lists. As they are all QString, two swapped entries still
// compile and simply print in the wrong place; a new field has to be added at the same position in
// both lists.
struct Words
{
    // Section headings, written straight after .SH without roff(), so they must not contain
    // backslashes or other characters that need escaping.
    QString name, synopsis, description, runs, options, settings, files, exit, examples, seeAlso;
    // Sentences kept as plain text; manualPage() passes those it prints through roff().
    QString intro, windows, passwordLine, helpText, versionText, operatorText;
    // Meanings of the exit codes 0, 1 and 2, in that order.
    QString exit0, exit1, exit2;
    // The first three describe the keys Input, DBPassword and Server; the last introduces the
    // section they appear in.
    QString input, dbPassword, server, settingsIntro;
    // Descriptions of the paths listed in manualPage(), paired with them one by one there.
    QString fileProgram, fileSettings, fileData, fileBackup, filePictures;
};

Words wordsFor(bool chinese)
{
    Words w;
    if (chinese) {
        // The braces build a whole Words value in field order. A list that is too short is
        // accepted and leaves the last fields empty, which would show as paths without a
        // description.
        w = { QStringLiteral("名称"), QStringLiteral("概要"), QStringLiteral("描述"),
            QStringLiteral("命令"), QStringLiteral("选项"), QStringLiteral("设置"),
            QStringLiteral("文件"), QStringLiteral("退出码"), QStringLiteral("示例"),
            QStringLiteral("参见"),
            QStringLiteral("gdzc 是翠岭固定资产管理系统：单位资产管理部门用来登记固定资产的桌面程序"
                           "（购入、变更、清理、借出与归还、维修、每月折旧、查询、报表、标签和盘点）。"
                           "不带命令时打开程序窗口；带一个命令时不打开窗口，执行该项工作，"
                           "不需要图形界面。"),
            QStringLiteral("启动程序窗口。"),
            QStringLiteral("需要登录的命令从标准输入读取操作人员的密码（一行），不接受命令行上的密码，"
                           "并与窗口一样检查该操作人员的操作权限。"),
            QStringLiteral("显示全部命令及其选项。"), QStringLiteral("显示版本。"),
            QStringLiteral("登录的操作人员（需要登录的命令必须给出）。"),
            QStringLiteral("完成。"), QStringLiteral("其他错误，原因写到标准错误。"),
            QStringLiteral("登录或操作权限被拒绝。"),
            QStringLiteral("输入法：在自由文本框中切换到的输入法（在“设置输入法”中选择，下次启动起生效）。"),
            QStringLiteral("数据库密码：数据库文件用它加密。未设置时使用内置的默认值。"),
            QStringLiteral("数据库服务器：libpq 的连接字符串或 URI（不含密码）。设置后登记簿在该 "
                           "PostgreSQL 数据库中，否则在数据库文件中。"),
            QStringLiteral("设置文件是 UTF-8 或 GB18030 的 INI 文本，节 [vodaduz]；"
                           "值是第一个 = 之后去掉首尾空白的文本，按原样使用。"),
            QStringLiteral("程序文件；程序文件夹是它所在的文件夹。"),
            QStringLiteral("设置文件（程序文件夹中的 gdzc.INI 链接到它）。"),
            QStringLiteral("数据库文件（程序文件夹中的 data/ 链接到它的文件夹），gdzc 组可读写。"),
            QStringLiteral("默认的备份文件夹（程序文件夹中的 backup/）。"),
            QStringLiteral("图片窗口提供的背景图片（程序文件夹中的 背景图/）。") };
    } else {
        // Must match the Chinese list above entry by entry. Chinese names inside these sentences
        // are fine: roff() adds break points after those characters only and leaves the English
        // words to break at their spaces.
        w = { QStringLiteral("NAME"), QStringLiteral("SYNOPSIS"), QStringLiteral("DESCRIPTION"),
            QStringLiteral("COMMANDS"), QStringLiteral("OPTIONS"), QStringLiteral("SETTINGS"),
            QStringLiteral("FILES"), QStringLiteral("EXIT STATUS"), QStringLiteral("EXAMPLES"),
            QStringLiteral("SEE ALSO"),
            QStringLiteral("gdzc is the Cuiling fixed-asset register (翠岭固定资产管理系统): a desktop "
                           "program with which an organisation's asset office keeps its register "
                           "of fixed assets (acquisition, change, disposal, lending and return, "
                           "repairs, monthly depreciation, queries, reports, labels and "
                           "stock-takes). Its interface is in Simplified Chinese. Without a "
                           "command it opens its windows; with one command it does that work "
                           "without a window and needs no display."),
            QStringLiteral("Opens the program's windows."),
            QStringLiteral("Commands that log in read the operator's password as one line from "
                           "standard input (never from the command line) and check the "
                           "operator's permission as the windows do."),
            QStringLiteral("Lists every command with its options."),
            QStringLiteral("Prints the version."),
            QStringLiteral("The operator who logs in (required by the commands that log in)."),
            QStringLiteral("Done."),
            QStringLiteral("Any other error; its reason is written to standard error."),
            QStringLiteral("The login or a permission was refused."),
            QStringLiteral("Input method: the one the free-text boxes switch to (chosen under "
                           "设置输入法, counts from the next start)."),
            QStringLiteral("Database password: the register file is encrypted with it. When "
                           "absent, the built-in default."),
            QStringLiteral("Database server: a libpq connection string or URI, without a "
                           "password. When set, the register lives in that PostgreSQL database; "
                           "otherwise in the register file."),
            QStringLiteral("The settings file is INI text in UTF-8 or GB18030, section "
                           "[vodaduz]; a value is the text after the first = with the blanks "
                           "around it removed, taken as typed."),
            QStringLiteral("The program; the program folder is the folder of this file."),
            QStringLiteral("The settings (gdzc.INI of the program folder links to it)."),
            QStringLiteral("The register file (data/ of the program folder links to its folder), "
                           "read and written by the group gdzc."),
            QStringLiteral("The default backup folder (backup/ of the program folder)."),
            QStringLiteral("Pictures offered by the picture window (背景图/ of the program "
                           "folder).") };
    }
    return w;
}

} // namespace

// Lists what the English table lacks, in the order of the table of runs; an empty result means
// that each run and option has an entry. An option missing from the table is listed once for each
// run that takes it. Only the presence of a key is tested, so neither an empty text nor an entry
// that no run uses is noticed.
QStringList untranslatedNames()
{
    QStringList missing;
    for (const Command &c : commands()) {
        if (!english().contains(c.name))
            missing << c.name;
        for (const QCommandLineOption &o : c.options) {
            // Looks up the first name of the option, the same one manualPage() uses as its key, so
            // the two agree on what counts as translated. Putting another name first in the
            // option's list changes the key needed in english().
            if (!english().contains(o.names().first()))
                missing << o.names().first();
        }
    }
    return missing;
}

// Builds the page from top to bottom as one string, going through the table of runs twice: once
// for the synopsis and once for the descriptions. Only the exact text zh_CN selects Chinese;
// anything else, such as an empty string or zh_CN.UTF-8, gives the English page.
QString manualPage(const QString &language)
{
    const bool chinese = language == QLatin1String("zh_CN");
    const Words w = wordsFor(chinese);
    // Picks the text for the page's language and escapes it. A name without an English entry falls
    // back to its Chinese description, so the page is still complete; untranslatedNames() is what
    // reveals the gap.
    const auto say = [&](const QString &name, const QString &chineseText) {
        return roff(chinese ? chineseText : english().value(name, chineseText));
    };

    QString page;
    QTextStream s(&page);
    s << ".\\\" Made by gdzc-manpage from the program's table of command-line runs.\n";
    // The quotes hold an argument of several words together; without them each word would count as
    // a separate argument of .TH. The date is fixed text, so the page does not change with the day
    // it is made.
    s << ".TH GDZC 1 2026-12-21 \"gdzc " << roff(version()) << "\" \""
      << (chinese ? QStringLiteral("用户命令") : QStringLiteral("User Commands")) << "\"\n";
    // Left-aligned: justified Chinese lines have no spaces to stretch.
    s << ".ad l\n";
    s << ".SH " << w.name << "\n";
    // The form "name \- description" on one line is what whatis and apropos read from this
    // section, so it has to be kept.
    s << "gdzc \\- "
      << (chinese ? QStringLiteral("翠岭固定资产管理系统")
                  : QStringLiteral("fixed-asset register of an organisation (翠岭固定资产管理系统)"))
      << "\n";

    // groff joins consecutive lines into a paragraph; the .br after each entry keeps every run on
    // a line of its own.
    s << ".SH " << w.synopsis << "\n.B gdzc\n.br\n";
    for (const Command &c : commands()) {
        s << "\\fBgdzc\\fR " << optionText(c.name, c.valueName);
        for (const QCommandLineOption &o : c.options) {
            // Whether an option gets square brackets is decided by the Chinese description on both
            // pages; the "(optional)" in the English texts plays no part. A description that
            // starts with the prefix turns \-\-keep N into [\-\-keep N], and one that loses the
            // prefix makes the option look required.
            const bool optional = o.description().startsWith(QStringLiteral("（可选）"));
            const QString text = optionText(o.names().first(), o.valueName());
            s << ' ' << (optional ? QStringLiteral("[%1]").arg(text) : text);
        }
        // The operator option is not taken from c.options but added from the needsLogin flag, with
        // the value name NAME in both languages.
        if (c.needsLogin)
            s << " " << optionText(QStringLiteral("operator"), QStringLiteral("NAME"));
        s << "\n.br\n";
    }
    // Written with its escapes already in place, hence no roff() here.
    s << "\\fBgdzc\\fR \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n";

    s << ".SH " << w.description << "\n" << roff(w.intro) << "\n.PP\n" << roff(w.passwordLine)
      << "\n";

    s << ".SH " << w.runs << "\n";
    for (const Command &c : commands()) {
        // .TP takes the next line as the tag and what follows as the indented text, so the option
        // has to stay on one line and its description has to start on the next.
        s << ".TP\n" << optionText(c.name, c.valueName) << "\n" << say(c.name, c.description)
          << "\n";
        for (const QCommandLineOption &o : c.options) {
            // .RS and .RE set the option one step deeper than its run. They have to stay paired
            // for each option, or the indentation would carry on into the runs and sections after
            // it.
            s << ".RS\n.TP\n" << optionText(o.names().first(), o.valueName()) << "\n"
              << say(o.names().first(), o.description()) << "\n.RE\n";
        }
    }

    s << ".SH " << w.options << "\n";
    // Described once here, since the loop above covers only the options held in the table.
    s << ".TP\n" << optionText(QStringLiteral("operator"), QStringLiteral("NAME")) << "\n"
      << roff(w.operatorText) << "\n";
    s << ".TP\n\\fB\\-\\-help\\fR, \\fB\\-h\\fR\n" << roff(w.helpText) << "\n";
    s << ".TP\n\\fB\\-\\-version\\fR\n" << roff(w.versionText) << "\n";
    // These sentences already contain font escapes and a .PP request. roff() would turn their
    // backslashes into printed ones, so they go out as they are.
    s << (chinese ? QStringLiteral(".PP\n选项可写作 \\fB\\-\\-选项 值\\fR 或 \\fB\\-\\-选项=值\\fR。\n")
                  : QStringLiteral(".PP\nOptions take their value as \\fB\\-\\-opt value\\fR or "
                                   "\\fB\\-\\-opt=value\\fR.\n"));

    s << ".SH " << w.settings << "\n" << roff(w.settingsIntro) << "\n";
    // The tag is the key as it is written in the settings file, so it is the same in both
    // languages; only the explanation below it changes.
    s << ".TP\n.B Input\n" << roff(w.input) << "\n";
    s << ".TP\n.B DBPassword\n" << roff(w.dbPassword) << "\n";
    s << ".TP\n.B Server\n" << roff(w.server) << "\n";

    s << ".SH " << w.files << "\n";
    // The paths are literals and are not asked from the running program, so a change to where the
    // files are installed has to be repeated here. Each one is paired with its description from
    // Words.
    const QList<QPair<const char *, QString>> files {
        { "/usr/lib/gdzc/gdzc", w.fileProgram },
        { "/etc/gdzc/gdzc.INI", w.fileSettings },
        { "/var/lib/gdzc/data/assets.qvd", w.fileData },
        { "/var/backups/gdzc/", w.fileBackup },
        { "/usr/share/gdzc/背景图/", w.filePictures },
    };
    // One path contains Chinese characters, so the bytes are decoded as UTF-8 before roff() sees
    // them; otherwise its range test would look at single bytes and put no break points in.
    for (const auto &[path, text] : files)
        s << ".TP\n.I " << roff(QString::fromUtf8(path)) << "\n" << roff(text) << "\n";

    s << ".SH " << w.exit << "\n";
    s << ".TP\n.B 0\n" << roff(w.exit0) << "\n.TP\n.B 1\n" << roff(w.exit1)
      << "\n.TP\n.B 2\n" << roff(w.exit2) << "\n";

    // .nf stops groff from joining lines, so each command stays on its own line, and .fi has to
    // restore filling before the next section. roff() matters here too: --keep 14 becomes \-\-keep
    // 14, which is shown with plain ASCII hyphens and can be copied into a shell. The two pieces
    // of the second command are joined by the compiler into one line.
    s << ".SH " << w.examples << "\n.nf\n"
      << roff(QStringLiteral("echo \"$PASSWORD\" | gdzc --depreciation 2026-12 --operator 超级用户"))
      << "\n"
      << roff(QStringLiteral("echo \"$PASSWORD\" | gdzc --backup /srv/backup --operator 超级用户 "
                             "--keep 14"))
      << "\n.fi\n";
    // .BR alternates between bold and roman, which sets the page name in bold and its section
    // number in roman.
    s << ".SH " << w.seeAlso << "\n.BR pg_service.conf (5),\n.BR psql (1)\n";
    s.flush();
    return page;
}

} // namespace cli
