/*
 * The user's settings are read and written here. Store opens a fresh QSettings under the user
 * scope on every call, and the value is written out when that object is destroyed. LastFolder
 * returns the remembered dialog folder while it still exists, and the documents or home folder
 * otherwise. Every folder this file returns ends with '/'.
 */
#include "UserSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace UserSettings {

namespace {
const QString kLastFolder = QStringLiteral("Dialogs/LastFolder");

// Adds the trailing '/' when it is missing: "C:/Work" becomes "C:/Work/", and "C:/Work/" is
// unchanged.
QString WithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

std::unique_ptr<QSettings> Store()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("stat3zk"), QStringLiteral("stat3zk"));
}

QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the platform names no documents location or that path is
    // not a folder.
    return WithSeparator(!documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

QString LastFolder()
{
    const QString folder = Store()->value(kLastFolder).toString();
    // A remembered folder that has since been removed falls through to DocumentsFolder.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return WithSeparator(folder);
    return DocumentsFolder();
}

void SetLastFolder(const QString& folder)
{
    // An empty folder is ignored. cleanPath drops a trailing slash and "." parts, so "C:/Work/" is
    // stored as "C:/Work". The folder is stored without checking that it exists.
    if (!folder.isEmpty())
        Store()->setValue(kLastFolder, QDir::cleanPath(folder));
}

} // namespace UserSettings
