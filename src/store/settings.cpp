// The program folder, the settings file and the paths inside the program folder.
#include "store/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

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

QString databaseFile()
{
    return programFolder() + QStringLiteral("data/assets.qvd");
}

QString backupFolder()
{
    return programFolder() + QStringLiteral("backup/");
}

QString picturesFolder()
{
    return programFolder() + QStringLiteral("背景图/");
}

} // namespace paths

namespace settings {

QString databasePassword(const QString &iniFile)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    const QString key = QStringLiteral("vodaduz/DBPassword");
    if (!ini.contains(key))
        return QString::fromLatin1(defaultDatabasePassword);
    return ini.value(key).toString();
}

QString databasePassword()
{
    return databasePassword(paths::settingsFile());
}

QString inputMethod()
{
    QSettings ini(paths::settingsFile(), QSettings::IniFormat);
    return ini.value(QStringLiteral("vodaduz/Input")).toString();
}

void setInputMethod(const QString &name)
{
    QSettings ini(paths::settingsFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("vodaduz/Input"), name);
}

} // namespace settings
