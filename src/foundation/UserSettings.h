#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// What the program remembers between runs, per user (QSettings, "stat3zk/stat3zk.conf" in
// the user's configuration folder): the main window's geometry and state and the folder
// the file dialogs last showed.
namespace UserSettings {

std::unique_ptr<QSettings> Store();

// The folder the open and save dialogs start in: the last one used; at first, or when that
// folder is gone, the user's documents folder (the home folder when there is none).
QString LastFolder();
void SetLastFolder(const QString& folder);
QString DocumentsFolder();

} // namespace UserSettings
