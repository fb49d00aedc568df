// The program folder, the settings file and the paths inside the program folder.
#include "store/settings.h"
#include "store/errors.h"
#include "store/fileaccess.h"
#include "store/secret.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace paths {

namespace {
QString &overrideFolder()
{
    static QString folder;
    return folder;
}

// The program file's path; also before the application object exists (start-up reads
// the settings that early).
QString programFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString withSeparator(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
} // namespace

QString programFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return withSeparator(QFileInfo(programFile()).absolutePath());
}

void setProgramFolderOverride(const QString &folder)
{
    overrideFolder() = folder.isEmpty() ? QString() : withSeparator(folder);
}

QString settingsFile()
{
    // The program file's name with its extension (if any) replaced by ".INI".
    QString name = QFileInfo(programFile()).fileName();
    if (!overrideFolder().isEmpty() || name.isEmpty())
        name = QStringLiteral("gdzc");
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return programFolder() + name + QStringLiteral(".INI");
}

QString databaseFile() { return programFolder() + QStringLiteral("data/assets.qvd"); }

QString backupFolder() { return programFolder() + QStringLiteral("backup/"); }

QString picturesFolder() { return programFolder() + QStringLiteral("背景图/"); }

} // namespace paths

namespace settings {

namespace {

const QString sectionName = QStringLiteral("vodaduz");

// The settings file as it lies on disk, split into lines that keep their own endings, so
// that writing one key puts every other byte back unchanged.
struct IniText
{
    QList<QByteArray> lines; // each with its "\n" or "\r\n" (the last may have none)
    bool gb18030 = false; // not valid UTF-8: a file saved by a Chinese editor
    bool bom = false; // a UTF-8 byte-order mark before the first line

    QString decode(const QByteArray &bytes) const
    {
        if (gb18030) {
            QStringDecoder decoder("GB18030");
            return decoder(bytes);
        }
        return QString::fromUtf8(bytes);
    }
    QByteArray encode(const QString &text) const
    {
        if (gb18030) {
            QStringEncoder encoder("GB18030");
            return encoder(text);
        }
        return text.toUtf8();
    }
};

bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The whole file, database password included: wiped once checked.
    QString text = decoder(bytes);
    secret::wipe(text);
    return !decoder.hasError();
}

// A missing or unreadable file reads as an empty one: every key absent.
IniText readIni(const QString &file, bool *exists = nullptr)
{
    IniText ini;
    QFile f(file);
    const bool opened = f.open(QIODevice::ReadOnly);
    if (exists)
        *exists = opened;
    if (!opened)
        return ini;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        ini.bom = true;
        bytes.remove(0, 3);
    }
    ini.gb18030 = !ini.bom && !validUtf8(bytes);
    // "\n" never occurs inside a multi-byte character of UTF-8 or GB18030.
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        ini.lines.append(bytes.mid(start, end - start));
        start = end;
    }
    return ini;
}

QByteArray withoutEnding(const QByteArray &line)
{
    qsizetype n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    return line.left(n);
}

// The section name of a "[name]" line, or a null string for any other line.
QString sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return {};
    return t.mid(1, t.size() - 2).trimmed();
}

bool isComment(const QString &line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

struct Found
{
    int line = -1; // the key's line, -1 when absent
    int sectionEnd = -1; // after the first vodaduz section's last non-blank line; -1: none
    QString value;
};

// Finds a key of section vodaduz; names are compared without regard to letter case and
// the first occurrence counts.
Found find(const IniText &ini, const QString &key)
{
    Found found;
    bool inSection = false;
    bool firstSection = false;
    for (int i = 0; i < ini.lines.size(); ++i) {
        const QString line = ini.decode(withoutEnding(ini.lines[i]));
        const QString section = sectionOf(line);
        if (!section.isNull()) {
            inSection = section.compare(sectionName, Qt::CaseInsensitive) == 0;
            firstSection = inSection && found.sectionEnd < 0;
            if (firstSection)
                found.sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (firstSection && !line.trimmed().isEmpty())
            found.sectionEnd = i + 1;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (found.line >= 0 || eq < 0 || isComment(line))
            continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            found.line = i;
            found.value = line.mid(eq + 1).trimmed();
        }
    }
    return found;
}

QByteArray lineEnding(const IniText &ini)
{
    for (const QByteArray &line : ini.lines)
        if (line.endsWith("\r\n"))
            return QByteArrayLiteral("\r\n");
    return QByteArrayLiteral("\n");
}

QString fileName() { return paths::settingsFile(); }

} // namespace

QString valueIn(const QString &iniFile, const QString &key, const QString &fallback)
{
    const Found found = find(readIni(iniFile), key);
    return found.line < 0 ? fallback : found.value;
}

bool containsIn(const QString &iniFile, const QString &key)
{
    return find(readIni(iniFile), key).line >= 0;
}

void setValueIn(const QString &iniFile, const QString &key, const QString &value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw DataError(QStringLiteral("设置值不能含有换行，设置项 %1 未保存。").arg(key));
    if (key.trimmed().isEmpty() || key.contains(QLatin1Char('=')) || key.contains(QLatin1Char('\n'))
        || key.contains(QLatin1Char('\r')) || key.trimmed().startsWith(QLatin1Char('[')))
        throw DataError(QStringLiteral("设置项名称无效：%1").arg(key));
    bool existed = false;
    IniText ini = readIni(iniFile, &existed);
    if (!existed) {
        int error = 0;
        const fileaccess::Problem problem = fileaccess::problemOf(iniFile, false, &error);
        if (problem != fileaccess::Problem::Missing && problem != fileaccess::Problem::None)
            throw DataError(
                fileaccess::problemText(problem, QStringLiteral("设置文件"), iniFile, error)
                + QStringLiteral("，设置未保存。"));
    }
    const QByteArray eol = lineEnding(ini);
    const Found found = find(ini, key);
    if (found.line >= 0) {
        // Keep the key as spelled, the blanks around "=" and the line's own ending.
        QByteArray &line = ini.lines[found.line];
        const QByteArray body = withoutEnding(line);
        const QByteArray ending = line.mid(body.size());
        qsizetype valueStart = body.indexOf('=') + 1;
        while (valueStart < body.size() && (body[valueStart] == ' ' || body[valueStart] == '\t'))
            ++valueStart;
        line = body.left(valueStart) + ini.encode(value) + ending;
    } else {
        // A line that ends the file without a line ending gets one before anything follows.
        const auto endLine = [&](int i) {
            if (i >= 0 && !ini.lines[i].endsWith('\n'))
                ini.lines[i] += eol;
        };
        const QByteArray newLine = ini.encode(key + QLatin1Char('=') + value) + eol;
        if (found.sectionEnd >= 0) {
            endLine(found.sectionEnd - 1);
            ini.lines.insert(found.sectionEnd, newLine);
        } else {
            endLine(int(ini.lines.size()) - 1);
            ini.lines.append(ini.encode(QLatin1Char('[') + sectionName + QLatin1Char(']')) + eol);
            ini.lines.append(newLine);
        }
    }

    QSaveFile out(iniFile);
    QByteArray bytes = ini.bom ? QByteArrayLiteral("\xEF\xBB\xBF") : QByteArray();
    for (const QByteArray &line : ini.lines)
        bytes += line;
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw DataError(QStringLiteral("无法写入设置文件 %1：%2").arg(iniFile, out.errorString()));
}

QString value(const QString &key, const QString &fallback)
{
    return valueIn(fileName(), key, fallback);
}

bool contains(const QString &key) { return containsIn(fileName(), key); }

void setValue(const QString &key, const QString &value) { setValueIn(fileName(), key, value); }

QString databasePassword(const QString &iniFile)
{
    return valueIn(
        iniFile, QStringLiteral("DBPassword"), QString::fromLatin1(defaultDatabasePassword));
}

QString databasePassword() { return databasePassword(fileName()); }

QString inputMethod() { return value(QStringLiteral("Input")); }

void setInputMethod(const QString &name) { setValue(QStringLiteral("Input"), name); }

} // namespace settings
