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
// under a temporary name in the target's folder and moved over the target only when it
// is complete, so a failed save leaves an existing target untouched. *error receives
// the reason of a failure.
WriteResult WriteSingleEntry(const QString& archivePath, const QString& sourceFile, const QString& entryName,
                             QString* error);

// Extracts the entry whose bare name (folder parts ignored) is entryName into folder,
// overwriting. Only that name is ever written, so no entry can reach outside folder or
// replace another file there. Returns false (with *error) when the file is not a readable
// zip archive, is damaged or expands beyond kMaxExpandedSize; an archive without such an
// entry is not an error and extracts nothing. A non-empty password decrypts entries packed
// with the traditional PKWARE encryption; a wrong one fails like a damaged archive.
bool ExtractEntry(const QString& archivePath, const QString& entryName, const QString& folder, QString* error,
                  const QByteArray& password = QByteArray());

} // namespace DataArchive
