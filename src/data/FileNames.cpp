#include "FileNames.h"

#include "DM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

namespace {
QString g_programFolder;

QString WithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

QString ProgramFolder()
{
    if (!g_programFolder.isEmpty())
        return g_programFolder;
    return WithSeparator(QCoreApplication::applicationDirPath());
}

void SetProgramFolder(const QString& folder)
{
    g_programFolder = folder.isEmpty() ? QString() : WithSeparator(QDir::cleanPath(folder));
}

QString TempFolder()
{
    return WithSeparator(QDir::tempPath());
}

int RandomFileNumber()
{
    return static_cast<int>(QRandomGenerator::global()->bounded(2147483647u));
}

QString NewTempFileName(const QString& suffix, const QString& folder)
{
    const QString base = folder.isEmpty() ? (DM ? DM->WorkFolder : TempFolder()) : WithSeparator(folder);
    QString path;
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
    for (QChar& c : result)
        if (QStringLiteral("\"*/:<>?\\|").contains(c))
            c = QLatin1Char('_');
    return result;
}
