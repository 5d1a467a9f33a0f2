/*
 * Tests that a save interrupted by a killed process leaves the target whole. Two databases are
 * built once in initTestCase, and each case starts from init's in-process save of the old one. A
 * child program, named at build time by STAT3ZK_CRASH_CHILD, then saves the new one and is either
 * stopped after a chosen SaveStep or killed after a random delay. TargetHolds extracts the target
 * and compares it byte for byte with both sources. Leftovers lists the temporaries that
 * IsSaveLeftover matches to this target, which the following save must remove.
 */
#include "files/DataArchive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// Saves killed part-way: a child process runs the program's save and is killed, either by
// itself right after a chosen step or by this test after a random delay. Every time, the
// target must open as the previous file or the new one, never anything else.
class TestSaveKill : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_old, m_new; // two databases of about a megabyte, told apart by their Marker row

    QString Target() const { return m_dir.filePath(QStringLiteral("Ромашка 2015.3zz")); }

    // The connection is named after the marker, so the two databases never share a name. The inner
    // block ends the query and the handle first, so the connection is no longer in use when
    // removeDatabase runs.
    static bool MakeDatabase(const QString& path, const QString& marker)
    {
        bool made = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), marker);
            db.setDatabaseName(path);
            QSqlQuery q(db);
            // 1000 blobs of 1000 random bytes give about a megabyte that does not compress away,
            // so a save lasts long enough for random kills to land inside it.
            made = db.open() && q.exec(QStringLiteral("CREATE TABLE Marker (Value TEXT)")) &&
                   q.exec(QStringLiteral("INSERT INTO Marker VALUES ('%1')").arg(marker)) &&
                   q.exec(QStringLiteral("CREATE TABLE Bulk (Data BLOB)")) &&
                   q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < 1000) INSERT INTO Bulk SELECT randomblob(1000) FROM n"));
            q = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(marker);
        return made;
    }

    static QByteArray Content(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // "old" or "new" when the target is a complete archive of either database, else what is wrong.
    QString TargetHolds() const
    {
        // The extraction folder lives for this call only; an archive that ExtractEntry rejects is
        // reported as damaged, with its error text.
        QTemporaryDir out;
        QString error;
        if (!QFileInfo::exists(Target()))
            return QStringLiteral("target missing");
        if (!DataArchive::ExtractEntry(Target(), QStringLiteral("db.3zk"), out.path(), &error))
            return QStringLiteral("target damaged: ") + error;
        const QByteArray entry = Content(out.filePath(QStringLiteral("db.3zk")));
        if (entry == Content(m_old))
            return QStringLiteral("old");
        if (entry == Content(m_new))
            return QStringLiteral("new");
        return QStringLiteral("target holds something else (%1 bytes)").arg(entry.size());
    }

    QStringList Leftovers() const
    {
        QStringList names;
        // Only names that IsSaveLeftover matches to the target's file name count, so the decoy and
        // the source databases are ignored.
        for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (DataArchive::IsSaveLeftover(name, QFileInfo(Target()).fileName()))
                names.append(name);
        return names;
    }

    void SaveInProcess(const QString& source)
    {
        QString error;
        // Runs the save in this process and requires it to complete.
        QCOMPARE(DataArchive::WriteSingleEntry(Target(), source, QStringLiteral("db.3zk"), &error),
                 DataArchive::WriteResult::Written);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_old = m_dir.filePath(QStringLiteral("old.db"));
        m_new = m_dir.filePath(QStringLiteral("new.db"));
        QVERIFY(MakeDatabase(m_old, QStringLiteral("old")));
        QVERIFY(MakeDatabase(m_new, QStringLiteral("new")));
    }

    // Every case starts with the target holding the old database.
    void init() { SaveInProcess(m_old); }

    void stopAfterEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("holds");
        QTest::addColumn<bool>("leftover");
        // Steps travel as int through the data table and the child's command line. Up to
        // ArchiveSynced the target still holds the old data beside a temporary; from Replaced on
        // it holds the new data and no temporary is left.
        QTest::newRow("archive written, not on disk yet")
            << int(DataArchive::SaveStep::ArchiveWritten) << QStringLiteral("old") << true;
        QTest::newRow("archive on disk, target not replaced")
            << int(DataArchive::SaveStep::ArchiveSynced) << QStringLiteral("old") << true;
        QTest::newRow("target replaced, folder not synced")
            << int(DataArchive::SaveStep::Replaced) << QStringLiteral("new") << false;
        QTest::newRow("folder synced")
            << int(DataArchive::SaveStep::FolderSynced) << QStringLiteral("new") << false;
    }

    void stopAfterEachStep()
    {
        QFETCH(int, step);
        QFETCH(QString, holds);
        QFETCH(bool, leftover);
        // A file of the user's that only looks like a leftover is never removed.
        const QString decoy = Target() + QStringLiteral(".bak.tmp");
        // Created empty; the check after the next save shows that it survived.
        QFile(decoy).open(QIODevice::WriteOnly);

        QProcess child;
        child.start(QStringLiteral(STAT3ZK_CRASH_CHILD),
                    {QStringLiteral("save-stop"), m_new, Target(), QString::number(step)});
        // The child gets a minute before the case fails.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit); // it stopped at the step, killed
        QCOMPARE(TargetHolds(), holds);
        QCOMPARE(!Leftovers().isEmpty(), leftover);

        // The next save cleans up what the killed one left, and only that.
        SaveInProcess(m_new);
        QCOMPARE(TargetHolds(), QStringLiteral("new"));
        QCOMPARE(Leftovers(), QStringList());
        QVERIFY(QFileInfo::exists(decoy));
        QFile::remove(decoy);
    }

    void killedAtRandomMoments()
    {
        // A fixed seed gives the same delays on every run of the test.
        QRandomGenerator random(14);
        QStringList seen;
        int withLeftovers = 0;
        for (int run = 0; run < 200; ++run) {
            QProcess child;
            child.start(QStringLiteral(STAT3ZK_CRASH_CHILD),
                        {QStringLiteral("save-loop"), m_new, m_old, Target()});
            // The delay starts only after the child's first output, so each kill lands after the
            // child has started.
            QVERIFY(child.waitForReadyRead(60000));
            // Delays run from 0 to 249 ms.
            QThread::msleep(random.bounded(250));
            child.kill();
            QVERIFY(child.waitForFinished(60000));
            const QString holds = TargetHolds();
            QVERIFY2(holds == QLatin1String("old") || holds == QLatin1String("new"),
                     qPrintable(QStringLiteral("kill %1: %2").arg(run).arg(holds)));
            if (!seen.contains(holds))
                seen.append(holds);
            // Leftovers are counted, not failed on: a kill mid-save may leave one, and the final
            // save below must clear them.
            if (!Leftovers().isEmpty())
                ++withLeftovers;
        }
        // Both contents turned up: the kills fell into saves, not only between them.
        QCOMPARE(seen.size(), 2);
        qInfo("%d of 200 kills left a temporary file behind", withLeftovers);
        SaveInProcess(m_old);
        QCOMPARE(Leftovers(), QStringList());
    }

    // Pins the leftover pattern: the target's exact name, then a numeric part and .tmp, optionally
    // followed by the archiver's suffix. Another file's name, a non-numeric part, a missing .tmp
    // or a suffix the user added does not match.
    void leftoverNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("leftover");
        QTest::newRow("temporary archive of the save")
            << QStringLiteral("Ромашка 2015.3zz.1234567.tmp") << true;
        QTest::newRow("archiver's file beside it")
            << QStringLiteral("Ромашка 2015.3zz.1234567.tmp.aB3xYz") << true;
        QTest::newRow("the data file itself") << QStringLiteral("Ромашка 2015.3zz") << false;
        QTest::newRow("another file's temporary") << QStringLiteral("Лютик 2015.3zz.1234567.tmp") << false;
        QTest::newRow("user's backup") << QStringLiteral("Ромашка 2015.3zz.bak.tmp") << false;
        QTest::newRow("user's numbered copy") << QStringLiteral("Ромашка 2015.3zz.2") << false;
        QTest::newRow("temporary renamed by the user")
            << QStringLiteral("Ромашка 2015.3zz.1234567.tmp.old") << false;
    }

    void leftoverNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, leftover);
        QCOMPARE(DataArchive::IsSaveLeftover(name, QStringLiteral("Ромашка 2015.3zz")), leftover);
    }
};

QTEST_GUILESS_MAIN(TestSaveKill)
#include "TestSaveKill.moc"
