/*
 * Finds working folders left by runs that ended without cleaning up, claims each one's lock, and
 * either removes the folder or offers its unsaved database back. ClaimAbandoned scans the
 * temporary folder and decides for each folder; CheckedCopy copies the database into this run's
 * own folder and checks it there; Restore swaps that copy in as the working database through the
 * host. A claimed folder keeps its TWorkFolderLock inside AbandonedRun until RemoveClaimed deletes
 * the folder. OfferRecovery restores at most one run per start.
 */
#include "WorkRecovery.h"

#include "data/DM.h"
#include "data/FileNames.h"
#include "data/RunState.h"
#include "data/WorkFolderLock.h"
#include "DataFileFormat.h"
#include "DataFiles.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace WorkRecovery {

namespace {

const QString kDatabase = QStringLiteral("db.mdb");
// The empty suffix stands for the database file itself; "-shm" is added only when files are
// removed, never when they are copied.
const QStringList kDatabaseSideFiles = {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")};

struct AbandonedRun
{
    QString folder; // ends in a separator
    TRunState state;
    // Holds the lock won by ClaimIfAbandoned for as long as the run lives; the unique_ptr lets a
    // run move into the result vector without copying the lock.
    std::unique_ptr<TWorkFolderLock> claim;
};

bool OwnedByUser(const QFileInfo& info)
{
#ifdef Q_OS_WIN
    Q_UNUSED(info);
    return true; // the temporary folder is the user's own
#else
    // Outside Windows only folders owned by the current user ID are handled.
    return info.ownerId() == ::getuid();
#endif
}

// The folder goes while this program holds its lock, so that nobody else handles it meanwhile.
void RemoveClaimed(AbandonedRun& run)
{
    TDM::RemoveFolderTree(run.folder);
    run.claim->Release();
    // Checked again after Release, so a folder that the first pass could not wholly remove while
    // it was locked is finished off.
    if (QFileInfo::exists(run.folder))
        TDM::RemoveFolderTree(run.folder);
}

// Claims every abandoned folder, removes the ones with nothing to restore and returns the
// others, most recent work first.
std::vector<AbandonedRun> ClaimAbandoned()
{
    // Exactly "~form3zk_" and 1 to 10 digits: the glob below also lets through names such as
    // "~form3zk_12a", which this rejects.
    static const QRegularExpression name(QStringLiteral("^~form3zk_\\d{1,10}$"));
    // Compared by absolute path; when it is empty, no entry can equal it and no folder is excluded
    // for being this run's own.
    const QString own = DM && !DM->WorkFolder.isEmpty() ? QDir(DM->WorkFolder).absolutePath() : QString();
    std::vector<AbandonedRun> result;
    const QFileInfoList entries =
        QDir(TempFolder())
            .entryInfoList({QStringLiteral("~form3zk_*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!name.match(entry.fileName()).hasMatch() || entry.isSymLink() || !OwnedByUser(entry) ||
            entry.absoluteFilePath() == own)
            continue;
        AbandonedRun run;
        run.folder = entry.absoluteFilePath() + QLatin1Char('/');
        run.claim = std::make_unique<TWorkFolderLock>();
        // Any probe result other than Dead leaves the folder untouched.
        if (run.claim->ClaimIfAbandoned(run.folder) != TWorkFolderLock::Probe::Dead)
            continue;
        const bool hasState = QFileInfo::exists(run.folder + TRunState::FileName());
        // A state file that exists but cannot be read is logged and its folder kept, not removed.
        if (hasState && !TRunState::Read(run.folder, &run.state)) {
            WriteLog(QStringLiteral("Не удалось прочитать состояние рабочей папки ") + run.folder);
            continue;
        }
        // Only a windowed program's run with unsaved changes and a database file is kept for
        // restoring; everything else, including a folder without a state file, is removed below.
        if (hasState && run.state.kind == TRunState::Kind::Program && run.state.modified &&
            QFileInfo::exists(run.folder + kDatabase)) {
            result.push_back(std::move(run));
            continue;
        }
        WriteLog(QStringLiteral("Удалена рабочая папка аварийно завершённого запуска: ") + run.folder);
        RemoveClaimed(run);
    }
    // Newest work first: a run last changed at 10:05 comes before one changed at 09:30.
    std::sort(result.begin(), result.end(), [](const AbandonedRun& a, const AbandonedRun& b) {
        return a.state.lastChange > b.state.lastChange;
    });
    return result;
}

void RemoveDatabaseFiles(const QString& path)
{
    // Removes the copy and its -wal, -journal and -shm companions.
    for (const QString& suffix : kDatabaseSideFiles + QStringList{QStringLiteral("-shm")})
        QFile::remove(path + suffix);
}

// Copies the abandoned working database with its log or journal into this run's working
// folder and checks the copy there, so that the abandoned folder stays exactly as it was.
// Returns the checked copy, a plain single file, or an empty path when it is damaged.
QString CheckedCopy(const QString& folder)
{
    const QString copy = NewTempFileName(QStringLiteral(".mdb"));
    for (const QString& suffix : kDatabaseSideFiles) {
        const QString source = folder + kDatabase + suffix;
        // A missing side file is skipped; a failed copy removes what was already copied and gives
        // up.
        if (QFileInfo::exists(source) && !QFile::copy(source, copy + suffix)) {
            RemoveDatabaseFiles(copy);
            return QString();
        }
    }
    // Stays false when the copy cannot be opened, so an unopenable copy counts as damaged.
    bool sound = false;
    {
        TConnection connection;
        // Opening replays the log of the killed run; closing folds it into the file.
        connection.SetWriteAheadLog(true);
        if (connection.Open(copy)) {
            try {
                QSqlQuery check = connection.Select(QStringLiteral("PRAGMA integrity_check"));
                // Sound only when integrity_check's first row reads exactly "ok".
                sound = check.next() && check.value(0).toString() == QLatin1String("ok");
                if (sound) {
                    // The two _METADATA rows are joined into one result row; when either name is
                    // missing there is no row, next() fails and the copy counts as damaged.
                    QSqlQuery identity = connection.Select(
                        QStringLiteral("SELECT m1.[Value], m2.[Value] FROM _METADATA m1, _METADATA m2 "
                                       "WHERE m1.[Name] = 'version' AND m2.[Name] = 'file_ident'"));
                    sound =
                        identity.next() && DataFileFormat::TreatmentOf(
                                               identity.value(1).toString(),
                                               DataFileFormat::VersionNumber(identity.value(0).toString())) ==
                                               DataFileFormat::Treatment::Current;
                }
            } catch (const std::exception&) {
                // An exception from either query also counts as damage.
                sound = false;
            }
        }
        connection.Close();
    }
    if (sound)
        sound = !QFileInfo::exists(copy + QStringLiteral("-wal"));
    if (!sound) {
        RemoveDatabaseFiles(copy);
        return QString();
    }
    return copy;
}

QString Describe(const TRunState& state)
{
    // An empty sourceFile gives the new-file wording, and an invalid lastChange the unknown-time
    // wording.
    const QString file =
        state.sourceFile.isEmpty()
            ? QStringLiteral("нового файла")
            : QStringLiteral("файла «") + QFileInfo(state.sourceFile).fileName() + QStringLiteral("»");
    const QString time = state.lastChange.isValid()
                             ? state.lastChange.toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                             : QStringLiteral("неизвестно");
    return file + QStringLiteral(" (последнее изменение: ") + time + QLatin1Char(')');
}

bool Restore(IDataFileHost& host, const QString& copy, const AbandonedRun& run)
{
    // The editors are settled and the connection closed before the working file is removed and
    // replaced underneath them; the commit's result is not checked.
    host.CommitCompany();
    host.CloseLicense();
    DM->DB.Close();
    const QString target = DM->WorkingDatabasePath();
    // QFile::rename does not overwrite, so the old working file has to go first.
    QFile::remove(target);
    if (!QFile::rename(copy, target)) {
        QFile::remove(copy);
        WriteLog(QStringLiteral("Не удалось переместить файл \"") + copy + QStringLiteral("\" в \"") +
                 target + QLatin1Char('"'));
        // On failure the window gets a fresh working database with no current file; the copy is
        // removed but the abandoned folder is kept.
        DM->ResetWorkingDatabase();
        host.LoadWorkingDatabase();
        DataFiles::SetCurrentFile(host, QString());
        ShowError(QStringLiteral("Не удалось восстановить несохранённые данные! Они оставлены в папке «") +
                  QDir::toNativeSeparators(run.folder) + QStringLiteral("»."));
        return false;
    }
    // Only the owner may read and write the restored working file.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    host.LoadWorkingDatabase();
    // The restored work is in no file yet: saving writes it to the file it belongs to.
    DM->Modified = true;
    // The save target becomes the file the abandoned run was editing, or none for a new file.
    DataFiles::SetCurrentFile(host, run.state.sourceFile);
    WriteLog(QStringLiteral("Восстановлены несохранённые данные из папки ") + run.folder);
    return true;
}

} // namespace

void RemoveAbandonedFolders()
{
    // The restorable runs it returns are dropped at once, so their folders stay for the windowed
    // program to offer.
    ClaimAbandoned();
}

bool OfferRecovery(IDataFileHost& host)
{
    std::vector<AbandonedRun> runs = ClaimAbandoned();
    for (AbandonedRun& run : runs) {
        const QString copy = CheckedCopy(run.folder);
        if (copy.isEmpty()) {
            ShowError(QStringLiteral("Несохранённые изменения ") + Describe(run.state) +
                      QStringLiteral(" повреждены при аварийном завершении программы и не могут быть "
                                     "восстановлены. Они оставлены в папке «") +
                      QDir::toNativeSeparators(run.folder) + QStringLiteral("»."));
            // The damaged run's folder stays as it is; the next run is offered.
            continue;
        }
        const int answer =
            ShowMsg(QStringLiteral("Программа была завершена аварийно. Остались несохранённые изменения ") +
                        Describe(run.state) + QStringLiteral(".\n\nВосстановить несохранённые данные?"),
                    QStringLiteral("Восстановление данных"), mkConfirmation, mbYesNo);
        // Any answer but Yes goes to the removal below.
        if (answer == mrYes) {
            // A failed Restore returns at once and leaves this folder and the ones after it in
            // place.
            if (!Restore(host, copy, run))
                return false;
            RemoveClaimed(run);
            return true; // the other folders wait for the next start
        }
        // Declined work goes entirely: the checked copy and the abandoned folder.
        RemoveDatabaseFiles(copy);
        WriteLog(QStringLiteral("Несохранённые данные не восстановлены, удалена папка ") + run.folder);
        RemoveClaimed(run);
    }
    return false;
}

} // namespace WorkRecovery
