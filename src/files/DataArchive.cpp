/*
 * Writes and reads the single-entry zip archives of data files through libzip. WriteSingleEntry
 * builds the archive under a temporary name beside the target, flushes it, renames it over the
 * target and flushes the folder. It reports each stage to an optional hook that tests set through
 * SetSaveStepHook. IsSaveLeftover and RemoveSaveLeftovers clear temporary files left by an
 * interrupted save. ExtractEntry finds entries by their bare name, writes only the first match
 * into the given folder, and bounds the expanded size both by the stored size and by the bytes
 * actually read.
 */
#include "DataArchive.h"

#include "data/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace DataArchive {

namespace {

QString ZipErrorText(int code)
{
    // The code is wrapped in a zip_error_t only to get libzip's text for it, and the structure is
    // released before returning.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Replaces target by source in one step where the system allows it.
bool ReplaceFile(const QString& source, const QString& target, QString* error)
{
#ifdef Q_OS_WIN
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite the target; MOVEFILE_WRITE_THROUGH makes
    // the call return only once the move is on disk.
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(source).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(target).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = QStringLiteral("Не удалось заменить файл ") + target;
    return false;
#else
    // rename replaces an existing target in one step. The temporary file lives in the target's
    // folder, so both names are on the same file system.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}

// Null unless SetSaveStepHook was called; Step checks it on every call.
void (*g_saveStepHook)(SaveStep) = nullptr;

void Step(SaveStep step)
{
    if (g_saveStepHook)
        g_saveStepHook(step);
}

// Makes the file's content reach the disk before anything depends on it being there.
bool SyncFile(const QString& path)
{
#ifdef Q_OS_WIN
    // FlushFileBuffers needs a handle with write access, hence GENERIC_WRITE on a file that is not
    // written here.
    HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), GENERIC_WRITE,
                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool synced = FlushFileBuffers(handle);
    CloseHandle(handle);
    return synced;
#else
    // fsync works on a read-only descriptor, so the file is opened without write access.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

// Makes a rename in the folder survive a power cut (on Windows the move writes through).
void SyncFolder(const QString& folder)
{
#ifndef Q_OS_WIN
    // A rename changes the folder's entries, so the folder itself is fsynced. A failure here is
    // ignored because the target has already been replaced.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(folder);
#endif
}

void RemoveSaveLeftovers(const QFileInfo& target)
{
    // No name filter: a target name may hold characters that filters take as wildcards.
    QDir folder = target.absoluteDir();
    // Hidden and system files are listed too, so a leftover with such attributes is still found.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (IsSaveLeftover(name, target.fileName()))
            folder.remove(name);
}

QString BareName(const QString& entryName)
{
    // Backslashes count as separators too: "data\db.3zk" and "data/db.3zk" both give "db.3zk". A
    // name without a separator gives lastIndexOf -1, so mid(0) returns it whole.
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

struct ZipCloser
{
    // zip_discard closes without writing anything, which is all a read-only archive needs.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

WriteResult WriteSingleEntry(const QString& archivePath, const QString& sourceFile, const QString& entryName,
                             QString* error)
{
    const QFileInfo target(archivePath);
    // A folder or other non-file at the target path cannot be replaced by a file, so the save
    // stops before any temporary file is made.
    if (target.exists() && !target.isFile()) {
        *error = QStringLiteral("Не удалось заменить файл ") + archivePath;
        return WriteResult::TargetNotReplaceable;
    }
    RemoveSaveLeftovers(target);
    QString temp;
    // Numbers are drawn until a name is free; ZIP_EXCL below still fails the open if the name was
    // taken in between.
    do {
        temp = target.absoluteFilePath() + QLatin1Char('.') + QString::number(RandomFileNumber()) +
               QStringLiteral(".tmp");
    } while (QFileInfo::exists(temp));
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive) {
        *error = ZipErrorText(code);
        return WriteResult::ArchiverError;
    }
    // A length of -1 means the source file is read to its end.
    zip_source_t* source = zip_source_file(archive, QFile::encodeName(sourceFile).constData(), 0, -1);
    const zip_int64_t index =
        source ? zip_file_add(archive, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 ||
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0) {
        *error = QString::fromLocal8Bit(zip_strerror(archive));
        // zip_file_add takes ownership of the source only on success, so the source is freed here
        // only when adding failed. After a failed compression setting it belongs to the archive
        // and goes with zip_discard.
        if (source && index < 0)
            zip_source_free(source);
        zip_discard(archive);
        QFile::remove(temp);
        return WriteResult::ArchiverError;
    }
    // zip_close is where the archive is actually written; when it fails, the handle is still open
    // and must be discarded.
    if (zip_close(archive) != 0) {
        *error = QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        QFile::remove(temp);
        return WriteResult::ArchiverError;
    }
    Step(SaveStep::ArchiveWritten);
    // The temporary archive is flushed before the rename, so a rename that survives a power cut
    // never points at data still in memory.
    if (!SyncFile(temp)) {
        *error = QStringLiteral("Не удалось записать на диск файл ") + temp;
        QFile::remove(temp);
        return WriteResult::ArchiverError;
    }
    Step(SaveStep::ArchiveSynced);
    // A failed replace leaves the previous target untouched; only the temporary file is removed.
    if (!ReplaceFile(temp, archivePath, error)) {
        QFile::remove(temp);
        return WriteResult::TargetNotReplaceable;
    }
    Step(SaveStep::Replaced);
    SyncFolder(target.absolutePath());
    Step(SaveStep::FolderSynced);
    return WriteResult::Written;
}

bool IsSaveLeftover(const QString& name, const QString& targetName)
{
    // Ours: target + "." + digits + ".tmp"; the archiver's: that + "." + six characters.
    static const QRegularExpression tail(QStringLiteral("^\\.\\d{1,10}\\.tmp(\\.[A-Za-z0-9]{6})?$"));
    // Example for target "a.3zz": "a.3zz.123.tmp" and "a.3zz.123.tmp.Ab12Cd" match. "a.3zz.tmp"
    // lacks the digits, and "a.3zz" is not longer than the target, so neither matches.
    return name.size() > targetName.size() && name.startsWith(targetName) &&
           tail.match(QStringView(name).mid(targetName.size())).hasMatch();
}

void SetSaveStepHook(void (*hook)(SaveStep step))
{
    g_saveStepHook = hook;
}

bool ExtractEntry(const QString& archivePath, const QString& entryName, const QString& folder, QString* error,
                  const QByteArray& password)
{
    // A zero-length file is refused with its own message before libzip opens it.
    if (QFileInfo(archivePath).size() == 0) {
        *error = QStringLiteral("Пустой файл");
        return false;
    }
    int code = 0;
    // ZIP_CHECKCONS asks libzip to check consistency on open, so some damage is reported here
    // rather than while reading.
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        *error = ZipErrorText(code);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // The first entry whose bare name matches is extracted and the function returns; later entries
    // with the same bare name are never looked at.
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            *error = QString::fromLocal8Bit(zip_strerror(archive.get()));
            return false;
        }
        if (!(stat.valid & ZIP_STAT_NAME) || BareName(QString::fromUtf8(stat.name)) != entryName)
            continue;
        // kMaxExpandedSize is 2 << 30, that is 2147483648 bytes. An entry that declares more is
        // refused before anything is written.
        if ((stat.valid & ZIP_STAT_SIZE) && stat.size > static_cast<zip_uint64_t>(kMaxExpandedSize)) {
            *error = QStringLiteral("Размер распакованного файла превышает допустимый");
            return false;
        }
        std::unique_ptr<zip_file_t, ZipFileCloser> entry(
            password.isEmpty() ? zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0)
                               : zip_fopen_index_encrypted(archive.get(), static_cast<zip_uint64_t>(i), 0,
                                                           password.constData()));
        if (!entry) {
            *error = QString::fromLocal8Bit(zip_strerror(archive.get()));
            return false;
        }
        const QString targetPath = QDir(folder).filePath(entryName);
        QFile::remove(targetPath);
        QFile out(targetPath);
        if (!out.open(QIODevice::WriteOnly)) {
            *error = out.errorString();
            return false;
        }
        // One 64 KiB buffer (1 << 16 bytes) serves every read, so memory use does not grow with
        // the entry.
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const zip_int64_t read =
                zip_fread(entry.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
            // A read error removes the partial file, so no half-extracted entry stays in the
            // folder.
            if (read < 0) {
                *error = QString::fromLocal8Bit(zip_file_strerror(entry.get()));
                out.close();
                out.remove();
                return false;
            }
            if (read == 0)
                break;
            total += read;
            // The stored size may lie; the bytes actually produced decide.
            if (total > kMaxExpandedSize || out.write(buffer.constData(), read) != read) {
                *error = total > kMaxExpandedSize
                             ? QStringLiteral("Размер распакованного файла превышает допустимый")
                             : out.errorString();
                out.close();
                out.remove();
                return false;
            }
        }
        // The last bytes reach the disk only now: a failure here is a failure to extract.
        out.close();
        if (out.error() != QFileDevice::NoError) {
            *error = out.errorString();
            out.remove();
            return false;
        }
        return true;
    }
    // Reached only when no entry matched: success with nothing written, which callers detect by
    // checking for the file.
    return true;
}

} // namespace DataArchive
