#pragma once

#include <QByteArray>
#include <QString>

// The zip container of data files: one entry stored under its bare name, deflated at
// level 9, no password, readable by any zip tool.
namespace DataArchive {

// Entries that would expand beyond this are refused as damaged or hostile.
constexpr qint64 kMaxExpandedSize = qint64(2) << 30;

enum class WriteResult
{
    Written,
    TargetNotReplaceable,
    ArchiverError
};

// Writes an archive at archivePath holding sourceFile as entryName. The archive is built
// under a temporary name in the target's folder (target name + "." + n + ".tmp"), synced,
// and moved over the target in one step only when it is complete; the folder is synced
// after the move. So a failed, killed or power-cut save leaves either the previous target
// intact or the new one complete. Temporary files that an interrupted save of the same
// target left behind are removed first. *error receives the reason of a failure.
WriteResult WriteSingleEntry(const QString& archivePath, const QString& sourceFile, const QString& entryName,
                             QString* error);

// Whether name is a temporary file of a save of targetName (the ones WriteSingleEntry
// makes and the archiver's own beside them).
bool IsSaveLeftover(const QString& name, const QString& targetName);

// The steps of WriteSingleEntry after which a test may stop the process.
enum class SaveStep
{
    ArchiveWritten, // the temporary archive is complete, not yet synced
    ArchiveSynced,  // ... and on disk, the target not yet replaced
    Replaced,       // the target is the new archive, the folder not yet synced
    FolderSynced    // done
};
// A hook called at every step of every save; tests install one, the program never does.
void SetSaveStepHook(void (*hook)(SaveStep step));

// Extracts the entry whose bare name (folder parts ignored) is entryName into folder,
// overwriting. Only that name is ever written, so no entry can reach outside folder or
// replace another file there. Returns false (with *error) when the file is not a readable
// zip archive, is damaged or expands beyond kMaxExpandedSize; an archive without such an
// entry is not an error and extracts nothing. A non-empty password decrypts entries packed
// with the traditional PKWARE encryption; a wrong one fails like a damaged archive.
bool ExtractEntry(const QString& archivePath, const QString& entryName, const QString& folder, QString* error,
                  const QByteArray& password = QByteArray());

} // namespace DataArchive
