/*
 * Works out where the program's files lie and names the files it makes. The program folder is an
 * override set by SetProgramFolder, else the executable's folder when sys.mdb lies there, else the
 * installed share folder. The other locations build on it or on the user's XDG folders. Every
 * folder returned ends in '/' through WithSeparator, so callers append file names directly.
 * Temporary names go into the data module's working folder while one exists, else into the system
 * temporary folder.
 */
#include "FileNames.h"

#include "DM.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUuid>

namespace {
// Empty means no override; ProgramFolder then looks at the files on disk on each call.
QString g_programFolder;

QString WithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

const QString kSystemDatabase = QStringLiteral("sys.mdb");

QString InstalledDataFolder()
{
    return WithSeparator(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/stat3zk")));
}

// $XDG_<kind>_HOME, or its default under the home folder when unset or not absolute.
QString XdgHome(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return WithSeparator(value);
    return WithSeparator(QDir::homePath() + QLatin1Char('/') + fallback);
}
} // namespace

QString ProgramFolder()
{
    if (!g_programFolder.isEmpty())
        return g_programFolder;
    // The executable's folder wins whenever it holds sys.mdb, and also when neither folder does;
    // for example, /usr/bin without sys.mdb and /usr/share/stat3zk with it gives
    // /usr/share/stat3zk/.
    const QString beside = WithSeparator(QCoreApplication::applicationDirPath());
    if (!QFileInfo::exists(beside + kSystemDatabase) &&
        QFileInfo::exists(InstalledDataFolder() + kSystemDatabase))
        return InstalledDataFolder();
    return beside;
}

bool RunsInstalled()
{
    // A folder set by a test or the command line is a program folder of its own.
    return g_programFolder.isEmpty() &&
           ProgramFolder() != WithSeparator(QCoreApplication::applicationDirPath());
}

QString UserStateFolder()
{
    return XdgHome("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("stat3zk/");
}

QString UserDataFolder()
{
    return XdgHome("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("stat3zk/");
}

bool OpenProgramLog()
{
    const QString name = QStringLiteral("log.txt");
    // A failed open beside the program falls through to the state folder instead of leaving the
    // log off.
    if (!RunsInstalled() && Log::Open(ProgramFolder() + name))
        return true;
    // An installed or read-only program folder: the log goes to the user's state folder.
    return QDir().mkpath(UserStateFolder()) && Log::Open(UserStateFolder() + name);
}

QString AddressClassifierPath()
{
    const QString name = QStringLiteral("kladr.mdb");
    // The program folder is checked first, so a kladr.mdb beside the program hides one in the
    // user's data folder.
    for (const QString& folder : {ProgramFolder(), UserDataFolder()})
        if (QFileInfo(folder + name).isFile())
            return folder + name;
    return QString();
}

void SetProgramFolder(const QString& folder)
{
    // cleanPath drops a trailing slash, so the separator is added after it; an empty folder clears
    // the override.
    g_programFolder = folder.isEmpty() ? QString() : WithSeparator(QDir::cleanPath(folder));
}

QString TempFolder()
{
    return WithSeparator(QDir::tempPath());
}

int RandomFileNumber()
{
    // bounded(2147483647) gives 0 to 2147483646, which always fits in int.
    return static_cast<int>(QRandomGenerator::global()->bounded(2147483647u));
}

QString NewTempFileName(const QString& suffix, const QString& folder)
{
    const QString base = folder.isEmpty() ? (DM ? DM->WorkFolder : TempFolder()) : WithSeparator(folder);
    QString path;
    // Draws again until the number names no existing file.
    do {
        path = base + QStringLiteral("temp_") + QString::number(RandomFileNumber()) + suffix;
    } while (QFileInfo::exists(path));
    return path;
}

QString NewGuidString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString SanitizeFileName(const QString& text)
{
    QString result = text;
    // Characters are replaced in place, so the result keeps the text's length.
    for (QChar& c : result)
        if (QStringLiteral("\"*/:<>?\\|").contains(c))
            c = QLatin1Char('_');
    return result;
}
