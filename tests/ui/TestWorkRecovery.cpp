/*
 * These tests start real child runs that open a prepared data file and kill them, then start the
 * program inside the test process. They check what its start-up recovery does with the working
 * folders left under a private TMPDIR: it offers changed work with a question, reports damaged
 * work and leaves it, silently removes folders with nothing to restore, and leaves the folder of a
 * run that is still alive alone. init() builds a fresh program folder and a one-entry archive for
 * each test, and cleanup() kills every child and removes leftover "~form3zk_*" folders.
 * ScriptedMessages supplies the expected boxes and their answers.
 */
#include "data/DM.h"
#include "data/RunState.h"
#include "files/DataArchive.h"
#include "shell/ProgramInstance.h"
#include "shell/StatApplication.h"
#include "support/DataFixtures.h"
#include "support/TestEnvironment.h"
#include "ui/MainForm.h"
#include "ui/SplashForm.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

// The work of a killed run offered back at the next start. The killed runs are real
// processes (the program's data module in a child, or the program's own command-line
// export) killed with SIGKILL; everything happens in a temporary folder of this test's own.
class TestWorkRecovery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    // The TMPDIR value before the tests, put back in cleanupTestCase.
    QByteArray m_savedTemp;
    std::unique_ptr<TestProgramFolder> m_folder;
    QString m_dataFile; // "Ромашка 2015.3zz": one company of 2015, as the program saves it
    // Children owned by the test object; cleanup() kills and deletes them even when a test fails
    // after starting one.
    QList<QProcess*> m_children;

    static const QString Question() { return QStringLiteral("Восстановить несохранённые данные?"); }

    // Launches the crash child in "edit" mode and leaves it running. The first line the child
    // prints is its working folder, stored trimmed in *workFolder. Returns nullptr if nothing
    // arrives within 60 s; that child stays in m_children, so cleanup() still kills it.
    QProcess* StartEditingRun(const QString& kind, const QString& change, QString* workFolder)
    {
        auto* child = new QProcess(this);
        m_children.append(child);
        child->start(QStringLiteral(STAT3ZK_CRASH_CHILD),
                     {QStringLiteral("edit"), m_folder->Path(), m_dataFile, kind, change});
        if (!child->waitForReadyRead(60000))
            return nullptr;
        *workFolder = QString::fromUtf8(child->readLine()).trimmed();
        return child;
    }

    // A run that opened the data file, made the change (unless "unchanged") and was killed.
    QString KilledRun(const QString& kind, const QString& change)
    {
        QString workFolder;
        QProcess* child = StartEditingRun(kind, change, &workFolder);
        // The child never reported its folder, so there is no path to return.
        if (!child)
            return QString();
        // Killed while still running, so the run cannot remove its own folder. Waiting for it to
        // finish keeps the folder from changing while the program starts.
        child->kill();
        child->waitForFinished(60000);
        return workFolder;
    }

    // Starts the program as main() does, with the recovery at start-up.
    static std::unique_ptr<TProgramInstance> Start()
    {
        // Works only because main() created a TStatApplication; with any other application object
        // the cast gives null.
        auto* app = qobject_cast<TStatApplication*>(QCoreApplication::instance());
        TProgramInstance::Options options;
        options.arguments = {QStringLiteral("stat3zk")};
        options.installFatalExit = false;
        options.installPresenters = false;
        options.installProgress = false;
        auto program = std::make_unique<TProgramInstance>(app->ExceptClass(), options);
        // Start-up recovery has run by the time this returns, so callers check the shown boxes
        // straight away.
        program->ShowMainForm();
        return program;
    }

    // Lists each file, hidden ones included and sorted by name, with its size and its modification
    // time in milliseconds. Two equal snapshots mean no file was added, removed, resized or
    // rewritten.
    static QStringList Snapshot(const QString& folder)
    {
        QStringList entries;
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            entries.append(QStringLiteral("%1 %2 %3")
                               .arg(file.fileName())
                               .arg(file.size())
                               .arg(file.lastModified().toMSecsSinceEpoch()));
        return entries;
    }

    // Reads through the global DM; the tests treat an empty result as "no data loaded".
    static QString CompanyName()
    {
        return DM->QueryValue(QStringLiteral("SELECT [Name] FROM Companys")).toString();
    }

private slots:
    void initTestCase()
    {
        TSplashForm::SetPauses(false);
        QVERIFY(m_temp.isValid());
        m_savedTemp = qgetenv("TMPDIR");
        // The children inherit this environment, so their working folders and the program's land
        // in m_temp, which cleanup() can sweep.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }

    void cleanupTestCase() { qputenv("TMPDIR", m_savedTemp); }

    void init()
    {
        m_folder = std::make_unique<TestProgramFolder>();
        // A plain database is written first and then packed as the entry "db.3zk" into the .3zz
        // archive whose name the messages must quote.
        const QString plain = m_folder->Path() + QStringLiteral("company.3zk");
        QVERIFY(DataFixtures::MakeDataFile(plain, QStringLiteral("2.4"), QStringLiteral("3zk"),
                                           DataFixtures::CompanyRow(7, 2015)));
        m_dataFile = m_folder->Path() + QStringLiteral("Ромашка 2015.3zz");
        QString error;
        QCOMPARE(DataArchive::WriteSingleEntry(m_dataFile, plain, QStringLiteral("db.3zk"), &error),
                 DataArchive::WriteResult::Written);
    }

    void cleanup()
    {
        // kill() on a finished child does no harm; every child is waited for before it is deleted.
        for (QProcess* child : m_children) {
            child->kill();
            child->waitForFinished(60000);
            delete child;
        }
        m_children.clear();
        // Whatever a test left behind must not reach the next one.
        for (const QFileInfo& entry :
             QDir(m_temp.path()).entryInfoList({QStringLiteral("~form3zk_*")}, QDir::Dirs))
            TDM::RemoveFolderTree(entry.absoluteFilePath() + QLatin1Char('/'));
        m_folder.reset();
    }

    void killedRunOffered_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes restores the edits") << int(mrYes);
        QTest::newRow("no removes the folder") << int(mrNo);
    }

    void killedRunOffered()
    {
        QFETCH(int, answer);
        // The change is the new company name, which the child writes into its working copy.
        const QString killed = KilledRun(QStringLiteral("program"), QStringLiteral("Восстановленная"));
        QVERIFY(QFileInfo::exists(killed + QStringLiteral("db.mdb")));
        TRunState state;
        // The state read here supplies the last-change time that the question must show to the
        // minute.
        QVERIFY(TRunState::Read(killed, &state));

        ScriptedMessages messages;
        messages.Expect(Question(), answer);
        const std::unique_ptr<TProgramInstance> program = Start();
        QVERIFY(program->Started());
        QVERIFY2(messages.AllAnswered(), qPrintable(messages.PendingDescription()));
        QCOMPARE(messages.shown.size(), 1);
        const QString text = messages.shown.first().text;
        QVERIFY2(text.contains(QStringLiteral("«Ромашка 2015.3zz»")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("(последнее изменение: ") +
                               state.lastChange.toString(QStringLiteral("dd.MM.yyyy hh:mm")) +
                               QLatin1Char(')')),
                 qPrintable(text));
        // The killed folder is gone whichever answer was given.
        QVERIFY(!QFileInfo::exists(killed));

        if (answer == mrNo) {
            // Answering no leaves the program empty, with no file and no data.
            QVERIFY(!DM->Modified);
            QVERIFY(MainForm->CurrentFile.isEmpty());
            QVERIFY(CompanyName().isEmpty());
            return;
        }
        // Restored work counts as unsaved and is bound to the original file, so the title and
        // source both name it.
        QVERIFY(DM->Modified);
        QCOMPARE(MainForm->CurrentFile, m_dataFile);
        QCOMPARE(DM->SourceFile(), m_dataFile);
        QCOMPARE(MainForm->windowTitle(), QStringLiteral("Статистика 3-ЖК 2016 - Ромашка 2015.3zz"));
        QCOMPARE(CompanyName(), QStringLiteral("Восстановленная"));

        // Saving writes the restored work into the file it belongs to, without asking for a name.
        messages.Expect(QStringLiteral("Файл успешно сохранён!"));
        QVERIFY(MainForm->SaveData(true, false));
        QVERIFY(!DM->Modified);
        QTemporaryDir out;
        QString error;
        // Extracting the entry again proves that the change reached the file on disk, not only the
        // loaded data.
        QVERIFY(DataArchive::ExtractEntry(m_dataFile, QStringLiteral("db.3zk"), out.path(), &error));
        QCOMPARE(DataFixtures::Value(out.filePath(QStringLiteral("db.3zk")),
                                     QStringLiteral("SELECT [Name] FROM Companys")),
                 QStringLiteral("Восстановленная"));
    }

    void runningInstanceNeverTouched()
    {
        QString live;
        QProcess* child = StartEditingRun(QStringLiteral("program"), QStringLiteral("Живая"), &live);
        QVERIFY(child);
        const QStringList before = Snapshot(live);
        // The live run's folder already holds its files, so an unchanged snapshot shows that the
        // program really left them alone.
        QVERIFY(before.size() >= 3);
        {
            ScriptedMessages messages; // no box at all
            const std::unique_ptr<TProgramInstance> program = Start();
            QVERIFY(messages.shown.isEmpty());
            QVERIFY(!DM->Modified);
        }
        QCOMPARE(Snapshot(live), before);

        // Once it is killed, its work is offered.
        child->kill();
        child->waitForFinished(60000);
        ScriptedMessages messages;
        messages.Expect(Question(), mrNo);
        const std::unique_ptr<TProgramInstance> program = Start();
        QVERIFY2(messages.AllAnswered(), qPrintable(messages.PendingDescription()));
        // After the kill, the same folder counts as a killed run's work, and answering no removes
        // it.
        QVERIFY(!QFileInfo::exists(live));
    }

    void damagedWorkReportedAndLeft()
    {
        const QString killed = KilledRun(QStringLiteral("program"), QStringLiteral("Повреждённая"));
        QVERIFY(QFileInfo::exists(killed + QStringLiteral("db.mdb")));
        // What a crash in the middle of writing can leave: pages of garbage, the log lost.
        QFile::remove(killed + QStringLiteral("db.mdb-wal"));
        QFile::remove(killed + QStringLiteral("db.mdb-shm"));
        QFile database(killed + QStringLiteral("db.mdb"));
        QVERIFY(database.open(QIODevice::ReadWrite));
        QVERIFY(database.size() > 8192);
        database.seek(4096);
        database.write(QByteArray(int(database.size()) - 8192, char(0xA5)));
        database.close();
        const QStringList before = Snapshot(killed);

        ScriptedMessages messages;
        // Only the damage report is expected; a restore question would be an unanswered extra box.
        messages.Expect(QStringLiteral("повреждены"));
        const std::unique_ptr<TProgramInstance> program = Start();
        QVERIFY2(messages.AllAnswered(), qPrintable(messages.PendingDescription()));
        QCOMPARE(messages.shown.size(), 1); // no question about restoring it
        const QString text = messages.shown.first().text;
        QVERIFY2(text.contains(QStringLiteral("«Ромашка 2015.3zz»")) &&
                     text.contains(QDir::toNativeSeparators(killed)),
                 qPrintable(text));
        // The damaged folder is reported but left exactly as it was.
        QCOMPARE(Snapshot(killed), before);
        QVERIFY(!DM->Modified);
        QVERIFY(MainForm->CurrentFile.isEmpty());
        QVERIFY(CompanyName().isEmpty());
    }

    void nothingToRestoreRemovedSilently_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("dropState");
        // Three cases with nothing worth restoring: an export's throwaway copy, a run with no
        // change, and a run without its state file.
        QTest::newRow("export killed after changing its copy")
            << QStringLiteral("export") << QStringLiteral("Изменённая") << false;
        QTest::newRow("run killed without changes")
            << QStringLiteral("program") << QStringLiteral("unchanged") << false;
        QTest::newRow("run killed before it wrote its state")
            << QStringLiteral("program") << QStringLiteral("Изменённая") << true;
    }

    void nothingToRestoreRemovedSilently()
    {
        QFETCH(QString, kind);
        QFETCH(QString, change);
        QFETCH(bool, dropState);
        const QString killed = KilledRun(kind, change);
        QVERIFY(QFileInfo::exists(killed + QStringLiteral("db.mdb")));
        // Deleting the state file mimics a run killed before it first wrote one.
        if (dropState)
            QVERIFY(QFile::remove(killed + TRunState::FileName()));
        ScriptedMessages messages; // no box at all
        const std::unique_ptr<TProgramInstance> program = Start();
        QVERIFY(messages.shown.isEmpty());
        QVERIFY(!QFileInfo::exists(killed));
    }

    // Runs the real executable's command-line export and polls about every millisecond for a
    // "~form3zk_*" folder that already holds a state file, killing the export as soon as one
    // appears. If the export finishes first, the loop ends with no folder and the test fails with
    // the message below.
    void killedCommandLineExportCleaned()
    {
        QProcess exporter;
        exporter.start(QStringLiteral(STAT3ZK_EXECUTABLE), {QStringLiteral("--export-summary"), m_dataFile,
                                                            m_folder->Path() + QStringLiteral("out.xlsx")});
        QVERIFY(exporter.waitForStarted(60000));
        QString killed;
        while (killed.isEmpty() && exporter.state() == QProcess::Running) {
            QThread::msleep(1);
            for (const QFileInfo& entry :
                 QDir(m_temp.path()).entryInfoList({QStringLiteral("~form3zk_*")}, QDir::Dirs))
                if (QFileInfo::exists(entry.absoluteFilePath() + QLatin1Char('/') + TRunState::FileName()))
                    killed = entry.absoluteFilePath() + QLatin1Char('/');
        }
        exporter.kill();
        exporter.waitForFinished(60000);
        QVERIFY2(!killed.isEmpty(), "the export ended before its working folder was seen");
        QVERIFY(QFileInfo::exists(killed));

        ScriptedMessages messages; // no box at all
        const std::unique_ptr<TProgramInstance> program = Start();
        QVERIFY(messages.shown.isEmpty());
        QVERIFY(!QFileInfo::exists(killed));
    }
};

// The TStatApplication must exist before any test runs, because Start() casts the application
// instance to it.
int main(int argc, char** argv)
{
    TStatApplication app(argc, argv);
    TestWorkRecovery test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestWorkRecovery.moc"
