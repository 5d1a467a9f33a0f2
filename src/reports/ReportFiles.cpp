/*
 * Remembers the path and suggested name of the latest report in file-scope state, tells the
 * optional ready handler, and asks the platform to open the file. When opening fails, the user
 * gets a warning with the path and may save a copy through SaveCopyAs. LastReport gives the path
 * only while that file still exists, so SaveCopyAs finds nothing once the file is gone or Forget
 * has run.
 */
#include "ReportFiles.h"

#include "files/UserDialogs.h"
#include "foundation/Messages.h"
#include "foundation/PlatformServices.h"
#include "foundation/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ReportFiles {

namespace {
// Kept until Forget or the next Deliver, even after the file is deleted; LastReport checks that it
// still exists.
QString g_lastReport;
QString g_lastName;
std::function<void(const QString&)> g_readyHandler;
} // namespace

void Deliver(const QString& path, const QString& suggestedName)
{
    g_lastReport = path;
    g_lastName = suggestedName;
    // The handler runs before the open attempt, so it hears of the report whether or not the
    // desktop can open it.
    if (g_readyHandler)
        g_readyHandler(path);
    if (PlatformServices().OpenDocument(path))
        return;
    const QString text =
        QStringLiteral("Не удалось открыть отчёт: на компьютере нет программы для работы с электронными "
                       "таблицами, или она не запустилась.\r\rОтчёт сохранён во временном файле\r") +
        QDir::toNativeSeparators(path) +
        QStringLiteral("\rЭтот файл будет удалён при выходе из программы.\r\rСохранить копию отчёта?");
    if (ShowMsg(text, QStringLiteral("Отчёт не открыт"), mkWarning, mbYesNo) == mrYes)
        SaveCopyAs();
}

QString LastReport()
{
    // A remembered path whose file has been removed counts as no report.
    return !g_lastReport.isEmpty() && QFileInfo(g_lastReport).isFile() ? g_lastReport : QString();
}

bool SaveCopyAs()
{
    const QString source = LastReport();
    if (source.isEmpty())
        return false;
    FileDialogRequest request;
    request.filter = QStringLiteral("Книга Excel (*.xlsx)|*.xlsx");
    request.defaultExtension = QStringLiteral("xlsx");
    request.initialFolder = UserSettings::LastFolder();
    // The folder and the name are joined as they stand; "Отчёт" stands in when Deliver got an
    // empty name.
    request.fileName = request.initialFolder + (g_lastName.isEmpty() ? QStringLiteral("Отчёт") : g_lastName) +
                       QStringLiteral(".xlsx");
    QString target;
    if (!UserDialogs().SaveFileName(request, &target))
        return false;
    // Choosing the temporary file itself leaves nothing to copy and counts as success.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return true;
    // The dialog has asked before overwriting.
    if (QFileInfo::exists(target))
        QFile::remove(target);
    // QFile::copy does not overwrite an existing target, so the old file is removed first.
    if (!QFile::copy(source, target)) {
        ShowError(QStringLiteral("Не удалось сохранить отчёт в файл ") + QDir::toNativeSeparators(target));
        return false;
    }
    // The folder is remembered only after a successful copy.
    UserSettings::SetLastFolder(QFileInfo(target).absolutePath());
    return true;
}

void SetReportReadyHandler(std::function<void(const QString&)> handler)
{
    g_readyHandler = std::move(handler);
}

// The ready handler stays set.
void Forget()
{
    g_lastReport.clear();
    g_lastName.clear();
}

} // namespace ReportFiles
