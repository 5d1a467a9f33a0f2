/*
 * Tests DataArchive's writing and reading of the single-entry zip container of a data file.
 * Written archives are checked with the external unzip tool, and hand-made archives are built with
 * libzip. Each case gets a fresh temporary folder from init, so FilesIn can prove that no file
 * beyond the expected ones was left, hidden temporaries included. Failures are forced with a
 * missing source, a folder in the target's place, damaged archives, and a lowered file-size limit
 * that makes a write fail as a full disk would.
 */
#include "files/DataArchive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <sys/resource.h>

#include <csignal>
#include <memory>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file also yields empty data, so callers compare with expected content rather
    // than test for failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // True only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// An archive with the given entry names, each holding its own name as content.
bool MakeZip(const QString& path, const QStringList& names)
{
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at the path, which
    // extractsOnlyTheDatabaseUnderItsBareName relies on when it rebuilds its archive.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    // libzip reads a buffer source only when the archive is closed, so each entry's bytes are kept
    // alive in this list until zip_close.
    QList<QByteArray> contents;
    for (const QString& name : names) {
        contents.append(name.toUtf8());
        zip_source_t* source = zip_source_buffer(archive, contents.last().constData(),
                                                 static_cast<zip_uint64_t>(contents.last().size()), 0);
        if (zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A failed zip_file_add leaves the source with the caller, so it is freed here, and
            // zip_discard drops the archive without writing it.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Only standard output is returned; a tool that fails shows up as a mismatch with the expected
    // text.
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Files may grow to limit bytes while this lives: writes beyond it fail (with EFBIG instead
// of the signal that would end the process), as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        // The old limits are saved first so the destructor can put them back.
        m_valid = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        // The previous handler is kept for the destructor to restore.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        // Only the soft limit is lowered; the hard limit stays as it was, so the destructor can
        // raise the soft one again.
        lowered.rlim_cur = limit;
        // IsValid is true only if both reading and changing the limit succeeded.
        m_valid = m_valid && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsValid() const { return m_valid; }

private:
    rlimit m_saved{};
    void (*m_signal)(int) = SIG_DFL;
    bool m_valid = false;
};

QStringList FilesIn(const QString& folder)
{
    // Hidden files are listed so dot-named temporaries count, and sorting by name keeps
    // comparisons with fixed lists stable.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The zip container of data files, checked against the zip tools as well.
class TestDataArchive : public QObject
{
    Q_OBJECT
private slots:
    // Every case works in a folder of its own.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    // The target already holds other bytes, to show that a write replaces it. The 64000-byte
    // content, 16 bytes repeated 4000 times, compresses well, so zipinfo can report the method.
    void writesOneDeflatedEntryOverThePreviousFile()
    {
        const QString source = m_folder->filePath(QStringLiteral("db.3zk"));
        const QByteArray content = QByteArray("SQLite format 3 ").repeated(4000);
        QVERIFY(WriteAll(source, content));
        const QString target = m_folder->filePath(QStringLiteral("Ромашка 2015.3zz"));
        QVERIFY(WriteAll(target, "previous"));
        QString error;
        QCOMPARE(DataArchive::WriteSingleEntry(target, source, QStringLiteral("db.3zk"), &error),
                 DataArchive::WriteResult::Written);
        // -Z1 lists entry names alone, which proves there is exactly one entry, under the given
        // name.
        QCOMPARE(Run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), target}), QStringLiteral("db.3zk\n"));
        // zipinfo names deflate at its maximum level "defX".
        QVERIFY(
            Run(QStringLiteral("unzip"), {QStringLiteral("-Z"), target}).contains(QStringLiteral("defX")));
        // -p writes the entry to standard output; the content is ASCII, so the UTF-8 round trip
        // leaves it unchanged.
        QCOMPARE(
            Run(QStringLiteral("unzip"), {QStringLiteral("-p"), target, QStringLiteral("db.3zk")}).toUtf8(),
            content);
        // Only the source and the target remain, so the save left no temporary file.
        QCOMPARE(FilesIn(m_folder->path()),
                 QStringList({QStringLiteral("db.3zk"), QStringLiteral("Ромашка 2015.3zz")}));

        const QString extracted = m_folder->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(extracted));
        // Reading back through ExtractEntry must give the same bytes the tools saw.
        QVERIFY(DataArchive::ExtractEntry(target, QStringLiteral("db.3zk"), extracted, &error));
        QCOMPARE(ReadAll(extracted + QStringLiteral("/db.3zk")), content);
    }

    // Two failures that must not touch existing files. A missing source gives ArchiverError, an
    // error text and an unchanged target; a folder where the target should be gives
    // TargetNotReplaceable.
    void failedWriteKeepsThePreviousFile()
    {
        const QString target = m_folder->filePath(QStringLiteral("data.3zz"));
        QVERIFY(WriteAll(target, "previous"));
        QString error;
        QCOMPARE(DataArchive::WriteSingleEntry(target, m_folder->filePath(QStringLiteral("missing")),
                                               QStringLiteral("db.3zk"), &error),
                 DataArchive::WriteResult::ArchiverError);
        QVERIFY(!error.isEmpty());
        QCOMPARE(ReadAll(target), QByteArray("previous"));
        QCOMPARE(FilesIn(m_folder->path()),
                 QStringList(QStringLiteral("data.3zz"))); // no temporary left behind

        const QString folderTarget = m_folder->filePath(QStringLiteral("a folder.3zz"));
        QVERIFY(QDir().mkpath(folderTarget));
        QVERIFY(WriteAll(m_folder->filePath(QStringLiteral("db.3zk")), "data"));
        QCOMPARE(DataArchive::WriteSingleEntry(folderTarget, m_folder->filePath(QStringLiteral("db.3zk")),
                                               QStringLiteral("db.3zk"), &error),
                 DataArchive::WriteResult::TargetNotReplaceable);
    }

    void refusesWhatIsNoReadableArchive_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A valid one-entry archive is built and removed again only to supply the truncated row,
        // which loses the second half, where the zip's central directory lies.
        QByteArray valid;
        {
            const QString path = m_folder->filePath(QStringLiteral("valid.zip"));
            QVERIFY(MakeZip(path, {QStringLiteral("db.3zk")}));
            valid = ReadAll(path);
            QFile::remove(path);
        }
        QTest::newRow("plain text") << QByteArray("this is not an archive\n");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("truncated archive") << valid.left(valid.size() / 2);
        // 16 bytes repeated 100 times: a header that looks like a database, not a zip.
        QTest::newRow("a database file") << QByteArray("SQLite format 3").append(char(0)).repeated(100);
    }
    void refusesWhatIsNoReadableArchive()
    {
        QFETCH(QByteArray, content);
        const QString path = m_folder->filePath(QStringLiteral("bad.3zz"));
        QVERIFY(WriteAll(path, content));
        const QString folder = m_folder->filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(folder));
        QString error;
        QVERIFY(!DataArchive::ExtractEntry(path, QStringLiteral("db.3zk"), folder, &error));
        QVERIFY(!error.isEmpty());
        // Not even a partial file may be left in the folder.
        QVERIFY(FilesIn(folder).isEmpty());
    }

    // The last bytes of the extracted file reach the disk only when it is closed; a failure
    // there fails the extraction, and no truncated database is left to be opened.
    void lastWriteOnClosingFailsTheExtraction()
    {
        // A whole block and a tail: the block goes to the disk at once, the tail waits in the
        // file's buffer until it is closed.
        const QByteArray content = QByteArray(65536, 'a') + QByteArray(100, 'b');
        const QString source = m_folder->filePath(QStringLiteral("db.3zk"));
        QVERIFY(WriteAll(source, content));
        const QString path = m_folder->filePath(QStringLiteral("data.3zz"));
        QString error;
        QCOMPARE(DataArchive::WriteSingleEntry(path, source, QStringLiteral("db.3zk"), &error),
                 DataArchive::WriteResult::Written);
        const QString folder = m_folder->filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(folder));
        bool extracted = true;
        {
            // 65586 bytes are allowed: the 65536-byte block fits, and the 100-byte tail overruns
            // by 50 when it is flushed at close. The archive was written before the limit, and the
            // limit ends with this block, so only the extraction is affected.
            const FileSizeLimit limit(65536 + 50);
            QVERIFY(limit.IsValid());
            extracted = DataArchive::ExtractEntry(path, QStringLiteral("db.3zk"), folder, &error);
        }
        QVERIFY(!extracted);
        QVERIFY(!error.isEmpty());
        QVERIFY(FilesIn(folder).isEmpty());
    }

    // Of the hostile entry names, only the entry whose last name part is db.3zk is written, under
    // that bare name. The db.mdb entry does not overwrite the existing file, and no path climbs
    // out of the folder.
    void extractsOnlyTheDatabaseUnderItsBareName()
    {
        const QString path = m_folder->filePath(QStringLiteral("hostile.3zz"));
        QVERIFY(MakeZip(path, {QStringLiteral("../../escaped.txt"), QStringLiteral("/tmp/absolute.txt"),
                               QStringLiteral("db.mdb"), QStringLiteral("../nested/db.3zk")}));
        const QString folder = m_folder->filePath(QStringLiteral("deep/work"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteAll(folder + QStringLiteral("/db.mdb"), "working database"));
        QString error;
        QVERIFY(DataArchive::ExtractEntry(path, QStringLiteral("db.3zk"), folder, &error));
        QCOMPARE(FilesIn(folder), QStringList({QStringLiteral("db.3zk"), QStringLiteral("db.mdb")}));
        // Each entry holds its own name, so this content shows which entry was taken.
        QCOMPARE(ReadAll(folder + QStringLiteral("/db.3zk")), QByteArray("../nested/db.3zk"));
        QCOMPARE(ReadAll(folder + QStringLiteral("/db.mdb")), QByteArray("working database"));
        QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("escaped.txt"))));
        QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("deep/escaped.txt"))));

        // An archive without the database entry is readable and extracts nothing.
        QVERIFY(MakeZip(path, {QStringLiteral("readme.txt")}));
        // The earlier result is removed first, so its absence afterwards proves that nothing was
        // extracted.
        QFile::remove(folder + QStringLiteral("/db.3zk"));
        QVERIFY(DataArchive::ExtractEntry(path, QStringLiteral("db.3zk"), folder, &error));
        QCOMPARE(FilesIn(folder), QStringList(QStringLiteral("db.mdb")));
    }

private:
    // Replaced in each init; QTemporaryDir removes the previous folder when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_folder;
};

QTEST_GUILESS_MAIN(TestDataArchive)
#include "TestDataArchive.moc"
