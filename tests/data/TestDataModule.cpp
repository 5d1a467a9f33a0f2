/*
 * Exercises the data module against real SQLite files in a private copy of the program folder,
 * with message boxes scripted and the log written to that folder. init builds the folder, the
 * scripted messages, the log and a fresh TDM in that order, and cleanup tears them down in
 * reverse. That way the module is gone before its log closes, and the messages can still report a
 * box that never appeared. The tests cover the working folder's life, logging and the Modified
 * flag, inserts with quoting and NULLs, Cyrillic keys, autosave checkpoints, the run-state file
 * and lock, and failed starts.
 */
#include "data/DM.h"
#include "data/FileNames.h"
#include "data/KeyValCollection.h"
#include "data/SqlLiterals.h"
#include "data/WorkFolderLock.h"
#include "foundation/Clock.h"
#include "foundation/Errors.h"
#include "foundation/Log.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The data module on real SQLite files in a private copy of the program folder.
class TestDataModule : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;
    // When the test object itself is destroyed, members go in reverse order: m_dm first, then the
    // messages, then the folder.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<TDM> m_dm;

    // Reads the whole log file on every call, so each check sees everything written so far.
    QString Log() const { return ReadLogText(m_folder->Path()); }

private slots:
    void init()
    {
        m_folder = std::make_unique<TestProgramFolder>();
        m_messages = std::make_unique<ScriptedMessages>();
        Log::Open(m_folder->Path() + QStringLiteral("log.txt"));
        m_dm = std::make_unique<TDM>();
    }

    void cleanup()
    {
        m_dm.reset();
        Log::Close();
        m_messages.reset(); // fails the test if an expected box never appeared
        m_folder.reset();
    }

    void createsPrivateWorkingFolder()
    {
        // Constructing a TDM sets the global DM pointer to it.
        QCOMPARE(DM, m_dm.get());
        const QFileInfo folder(m_dm->WorkFolder);
        QVERIFY(m_dm->WorkFolder.endsWith(QLatin1Char('/')));
        QVERIFY(folder.isDir());
        // The folder must sit under the temporary folder, and the permission check expects no
        // group or other bits at all.
        QVERIFY(folder.absoluteFilePath().startsWith(QDir(TempFolder()).absolutePath()));
        QVERIFY(QDir(m_dm->WorkFolder).dirName().startsWith(QStringLiteral("~form3zk_")));
        QCOMPARE(folder.permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY(QFileInfo::exists(m_dm->WorkFolder + QStringLiteral("db.mdb")));
        QVERIFY(m_dm->DB.IsConnected());
        QVERIFY(m_dm->cnSystem.IsConnected());
        QVERIFY(!m_dm->Modified);

        // A second program at the same time gets a folder of its own.
        TDM second;
        QVERIFY(second.WorkFolder != m_dm->WorkFolder);
        second.ExecSQL(QStringLiteral("DELETE FROM Companys"));
        m_dm.reset(new TDM); // the first one's folder goes with it
        // The second module's folder and the change made in it outlive the first module's removal.
        QVERIFY(QFileInfo(second.WorkFolder).isDir());
    }

    void destroyRemovesFolder()
    {
        const QString folder = m_dm->WorkFolder;
        // A nested file shows the folder is removed with everything in it, not only when it is
        // empty.
        QFile junk(folder + QStringLiteral("sub/x.txt"));
        QDir().mkpath(folder + QStringLiteral("sub"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.close();
        m_dm.reset();
        QVERIFY(!QFileInfo::exists(folder));
        // Destruction also clears the global DM pointer.
        QVERIFY(DM == nullptr);
    }

    void execSqlLogsAndMarksModified()
    {
        // ID -5 matches no row, yet the statement still counts as a change.
        const int rows = m_dm->ExecSQL(QStringLiteral("UPDATE Companys SET YearInfo = 1 WHERE ID = -5"));
        QCOMPARE(rows, 0);
        QVERIFY(m_dm->Modified); // also when nothing matched
        const QString log = Log();
        // Each logged statement and its result end in CR LF pairs followed by a blank line.
        QVERIFY(log.contains(
            QStringLiteral("Выполнение запроса:\r\nUPDATE Companys SET YearInfo = 1 WHERE ID = -5\r\n\r\n")));
        QVERIFY(log.contains(
            QStringLiteral(" * Запрос выполнен успешно (0 (записей) добавлено/изменено/удалено)\r\n\r\n")));
    }

    void failingStatementReachesCaller()
    {
        bool thrown = false;
        // ExecSQL throws EDatabaseError with the table named in the message. The log must hold the
        // error line after the statement.
        try {
            m_dm->ExecSQL(QStringLiteral("INSERT INTO NoSuchTable (A) VALUES (1)"));
        } catch (const EDatabaseError& e) {
            thrown = true;
            QVERIFY2(e.message().contains(QStringLiteral("NoSuchTable")), qPrintable(e.message()));
        }
        QVERIFY(thrown);
        const QString log = Log();
        const int statement = log.indexOf(QStringLiteral("INSERT INTO NoSuchTable"));
        QVERIFY(statement > 0);
        QVERIFY(log.indexOf(QStringLiteral("!!! Во время выполнения запроса произошла ошибка !!!\r\n"),
                            statement) > statement);
        // QueryValue throws the same way for a failing SELECT.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, m_dm->QueryValue(QStringLiteral("SELECT x FROM nowhere")));
    }

    void insertDeleteAndQuery()
    {
        m_dm->DeleteRecords(QStringLiteral("Companys"), QString());
        QVERIFY(Log().contains(QStringLiteral("Выполнение запроса:\r\nDELETE FROM Companys\r\n")));

        // Every name, including quotes, statement separators and typographic quotes, must come
        // back exactly as stored. The second name must not drop the table.
        const QStringList hostile = {
            QStringLiteral("O'Brien"), QStringLiteral("x'); DROP TABLE Companys; --"),
            QStringLiteral("\"quoted\"; SELECT 1"), QStringLiteral("ООО «Нефть» и Ко")};
        QList<int> ids;
        for (const QString& name : hostile) {
            TKeyValCollection values;
            values.SetValue(QStringLiteral("Name"), name);
            values.SetValue(QStringLiteral("YearInfo"), 2015);
            values.SetValue(QStringLiteral("GUID"), NewGuidString());
            ids.append(m_dm->InsertRecord(QStringLiteral("Companys"), values));
        }
        // IDs grow in insertion order.
        QVERIFY(ids[0] < ids[1] && ids[1] < ids[2] && ids[2] < ids[3]);
        for (int i = 0; i < hostile.size(); ++i)
            QCOMPARE(m_dm->QueryValue(QStringLiteral("SELECT Name FROM Companys WHERE ID = %1").arg(ids[i]))
                         .toString(),
                     hostile[i]);

        // A deleted row's counter is never given out again.
        QCOMPARE(
            m_dm->DeleteRecords(QStringLiteral("Companys"), QStringLiteral("[ID] = ") + SqlValue(ids[3])), 1);
        TKeyValCollection next;
        next.SetValue(QStringLiteral("YearInfo"), 2016);
        QVERIFY(m_dm->InsertRecord(QStringLiteral("Companys"), next) > ids[3]);
        QVERIFY(Log().contains(
            QStringLiteral(" * Запрос выполнен успешно (1 (записей) добавлено/изменено/удалено)")));

        TKeyValCollection record;
        QVERIFY(m_dm->QueryRecord(
            QStringLiteral("SELECT ID, Name, YearInfo FROM Companys WHERE ID = %1").arg(ids[0]), record));
        // QueryRecord lists field names upper-cased in the select's order, while GetValue finds
        // them regardless of case.
        QCOMPARE(record.FieldList(), QStringLiteral("[ID], [NAME], [YEARINFO]"));
        QCOMPARE(record.GetValue(QStringLiteral("name")).toString(), hostile[0]);

        // A query with no row returns false and leaves the collection empty, even though it held a
        // record before.
        QVERIFY(!m_dm->QueryRecord(QStringLiteral("SELECT * FROM Companys WHERE ID = -1"), record));
        QCOMPARE(record.Count(), 0);
        // An empty result gives a null value, which is either invalid or reads as empty text.
        const QVariant none = m_dm->QueryValue(QStringLiteral("SELECT ID FROM Companys WHERE ID = -1"));
        QVERIFY(none.isNull());
        QVERIFY(!none.isValid() || none.toString().isEmpty());
    }

    // The statement as the log shows it: upper-cased names in brackets and literals, in the
    // collection's order; the result is the new row's ID.
    void insertRecordStatementAndNewId()
    {
        TKeyValCollection values;
        values.SetValue(QStringLiteral("GUID"), QStringLiteral("{G}"));
        values.SetValue(QStringLiteral("YearInfo"), 2015);
        // The logged literal trims the name's surrounding spaces and doubles its apostrophe, and
        // the empty QString becomes NULL.
        values.SetValue(QStringLiteral("Name"), QStringLiteral(" O'Brien "));
        values.SetValue(QStringLiteral("HoldingTitle"), QString());
        // Modified is cleared first, so the final check shows that InsertRecord itself sets it.
        m_dm->Modified = false;
        const int id = m_dm->InsertRecord(QStringLiteral("Companys"), values);
        QVERIFY2(Log().contains(
                     QStringLiteral("Выполнение запроса:\r\nINSERT INTO Companys ([GUID], [YEARINFO], "
                                    "[NAME], [HOLDINGTITLE]) VALUES ('{G}', 2015, 'O''Brien', NULL)\r\n")),
                 qPrintable(Log()));
        QCOMPARE(id, m_dm->QueryValue(QStringLiteral("SELECT ID FROM Companys WHERE GUID = '{G}'")).toInt());
        QCOMPARE(
            m_dm->QueryValue(QStringLiteral("SELECT Name FROM Companys WHERE ID = %1").arg(id)).toString(),
            QStringLiteral("O'Brien"));
        QVERIFY(m_dm->Modified);
    }

    void emptyTextsAreStoredAsNull()
    {
        TKeyValCollection values;
        // Text made only of spaces trims to empty and is stored as NULL, not as an empty string.
        values.SetValue(QStringLiteral("Name"), QStringLiteral("   "));
        const int id = m_dm->InsertRecord(QStringLiteral("Companys"), values);
        QCOMPARE(
            m_dm->QueryValue(
                    QStringLiteral("SELECT COUNT(*) FROM Companys WHERE Name IS NULL AND ID = %1").arg(id))
                .toInt(),
            1);
    }

    void explicitIdIsKept()
    {
        TKeyValCollection values;
        // A given ID is stored instead of a generated one.
        values.SetValue(QStringLiteral("ID"), 500);
        values.SetValue(QStringLiteral("YearInfo"), 2014);
        m_dm->InsertRecord(QStringLiteral("Companys"), values);
        QCOMPARE(m_dm->QueryValue(QStringLiteral("SELECT YearInfo FROM Companys WHERE ID = 500")).toInt(),
                 2014);
    }

    void cyrillicKeysCompareWithoutCase()
    {
        // Case-insensitive comparison and UPPER must work for Cyrillic letters, not only ASCII.
        m_dm->ExecSQL(QStringLiteral("INSERT INTO LicenseInfo (LUID, Series, Number, Type) VALUES "
                                     "('ХМН02664НЭ', 'ХМН', '02664', 'НЭ')"));
        QCOMPARE(
            m_dm->QueryValue(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo WHERE LUID = 'хмн02664нэ'"))
                .toInt(),
            1);
        QCOMPARE(m_dm->QueryValue(QStringLiteral("SELECT UPPER('нэ')")).toString(), QStringLiteral("НЭ"));
    }

    // The working database file alone, without its write-ahead log: what a power cut or a
    // lost log would leave.
    static int RowsInFileAlone(const QString& database, const QString& name)
    {
        // The copy is made in a folder of its own so the log beside the original is not picked up.
        // A failed copy or open gives -1.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("alone.mdb"));
        if (!QFile::copy(database, copy))
            return -1;
        TConnection connection;
        if (!connection.Open(copy))
            return -1;
        return TDM::FirstValue(connection, QStringLiteral("SELECT COUNT(*) FROM Companys WHERE [Name] = ") +
                                               SqlValue(name))
            .toInt();
    }

    void autosaveCheckpointsWhileModified()
    {
        const QString insert =
            QStringLiteral("INSERT INTO Companys (GUID, YearInfo, [Name]) VALUES ('{0}', 2015, '%1')");
        // Right after the statement the row is only in the write-ahead log, so the file alone
        // shows 0.
        m_dm->ExecSQL(insert.arg(QStringLiteral("Первая")));
        QCOMPARE(RowsInFileAlone(m_dm->WorkingDatabasePath(), QStringLiteral("Первая")),
                 0); // in the log only
        // After StartAutosave(20), QTRY_COMPARE polls until a checkpoint has moved the row into
        // the file.
        m_dm->StartAutosave(20);
        QTRY_COMPARE(RowsInFileAlone(m_dm->WorkingDatabasePath(), QStringLiteral("Первая")), 1);

        // Nothing unsaved: no checkpoint runs.
        m_dm->Modified = false;
        // The statement runs on DB directly instead of through ExecSQL, so Modified stays false
        // and no checkpoint may copy this row within the wait.
        m_dm->DB.Execute(insert.arg(QStringLiteral("Вторая")));
        QTest::qWait(200);
        QCOMPARE(RowsInFileAlone(m_dm->WorkingDatabasePath(), QStringLiteral("Вторая")), 0);

        // Closed, the working database is one plain file again, as data files hold it.
        m_dm->DB.Close();
        // After closing, no -wal file may remain, and the file alone must hold the second row.
        QVERIFY(!QFileInfo::exists(m_dm->WorkingDatabasePath() + QStringLiteral("-wal")));
        QFile file(m_dm->WorkingDatabasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(20);
        QCOMPARE(int(header.at(18)), 1);
        QCOMPARE(int(header.at(19)), 1);
        QCOMPARE(RowsInFileAlone(m_dm->WorkingDatabasePath(), QStringLiteral("Вторая")), 1);
    }

    void folderTellsWhetherItsWorkIsUnsaved()
    {
        // A fresh module's folder records a run state of kind Program with no unsaved work.
        TRunState state;
        QVERIFY(TRunState::Read(m_dm->WorkFolder, &state));
        QVERIFY(state.kind == TRunState::Kind::Program);
        QVERIFY(!state.modified);

        const QDateTime changed(QDate(2026, 3, 5), QTime(14, 7));
        // A fixed clock makes the recorded change time predictable, and it is reset right after so
        // later code sees real time.
        Clock::SetNow([changed] { return changed; });
        m_dm->SetSourceFile(QStringLiteral("/данные/Ромашка 2015.3zz"));
        // A change through ExecSQL updates the run state: it is marked modified and records the
        // source file and the change time.
        m_dm->ExecSQL(QStringLiteral("DELETE FROM sSub"));
        Clock::SetNow({});
        QVERIFY(TRunState::Read(m_dm->WorkFolder, &state));
        QVERIFY(state.modified);
        QCOMPARE(state.sourceFile, QStringLiteral("/данные/Ромашка 2015.3zz"));
        QCOMPARE(state.lastChange, changed);

        // Clearing Modified alone rewrites the state as saved.
        m_dm->Modified = false; // saved
        QVERIFY(TRunState::Read(m_dm->WorkFolder, &state));
        QVERIFY(!state.modified);

        // The running program's folder is locked against every other user, in this process too.
        TWorkFolderLock probe;
        // The lock holds even against a probe from the same process. An unlocked folder gives
        // Unknown rather than being claimed.
        QCOMPARE(probe.ClaimIfAbandoned(m_dm->WorkFolder), TWorkFolderLock::Probe::Alive);
        QTemporaryDir unlocked;
        QCOMPARE(probe.ClaimIfAbandoned(unlocked.path() + QLatin1Char('/')), TWorkFolderLock::Probe::Unknown);
        const QString folder = m_dm->WorkFolder;
        m_dm.reset();
        QVERIFY(!QFileInfo::exists(folder));
        // A new module is made because cleanup expects one.
        m_dm = std::make_unique<TDM>();
    }

    void resetReplacesWorkingDatabase()
    {
        // ResetWorkingDatabase is called with the database closed after a change. It must clear
        // Modified and restore a file whose sSub again holds more than 80 rows.
        m_dm->ExecSQL(QStringLiteral("DELETE FROM sSub"));
        m_dm->DB.Close();
        m_dm->ResetWorkingDatabase();
        QVERIFY(!m_dm->Modified);
        QVERIFY(TDM::OpenDatabaseFile(m_dm->DB, m_dm->WorkingDatabasePath()));
        QVERIFY(m_dm->QueryValue(QStringLiteral("SELECT COUNT(*) FROM sSub")).toInt() > 80);
    }

    void openDatabaseFileRefusesMissingAndForeignFiles()
    {
        TConnection connection;
        // A missing file is refused without being created, and a file that is not a database
        // leaves the connection closed.
        QVERIFY(!TDM::OpenDatabaseFile(connection, m_dm->WorkFolder + QStringLiteral("missing.mdb")));
        QVERIFY(!QFileInfo::exists(m_dm->WorkFolder + QStringLiteral("missing.mdb")));
        QFile foreign(m_dm->WorkFolder + QStringLiteral("foreign.mdb"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write(QByteArray(4096, 'x'));
        foreign.close();
        QVERIFY(!TDM::OpenDatabaseFile(connection, foreign.fileName()));
        QVERIFY(!connection.IsConnected());
        QVERIFY(TDM::OpenDatabaseFile(connection, m_dm->WorkingDatabasePath()));
        QVERIFY(connection.IsConnected());
    }

    void missingDatabasesEndTheProgram_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::newRow("system database missing") << "sys.mdb";
        QTest::newRow("template missing") << "templates/data_tpl.dat";
    }

    void missingDatabasesEndTheProgram()
    {
        QFETCH(QString, removed);
        // The running module goes first so the file can be removed and a fresh start tried without
        // it.
        m_dm.reset();
        QVERIFY(QFile::remove(m_folder->Path() + removed));
        // A temporary folder of its own: other programs running meanwhile make and remove
        // working folders in the shared one.
        const QString temp = m_folder->Path() + QStringLiteral("tmp");
        QVERIFY(QDir().mkpath(temp));
        // ScopedEnvironment sets TMPDIR for this test only.
        const ScopedEnvironment tmpdir("TMPDIR", temp.toLocal8Bit());
        // The fatal box must appear before the constructor throws EFatalExit. DM must then be
        // null, no working folder may be left, and the log must carry the message after a lone
        // carriage return.
        m_messages->Expect(
            QStringLiteral("Не удалось подключиться к базе данных программы! Программа завершена аварийно."));
        QVERIFY_THROWS_EXCEPTION(EFatalExit, m_dm = std::make_unique<TDM>());
        const QStringList left = QDir(TempFolder()).entryList({QStringLiteral("~form3zk_*")}, QDir::Dirs);
        QCOMPARE(m_messages->shown.last().caption, QStringLiteral("Фатальная ошибка"));
        QVERIFY(DM == nullptr);
        // The working folder is gone with the failed start.
        QCOMPARE(left, QStringList());
        QVERIFY(Log().contains(QStringLiteral(
            "!!! Во время выполнения программы произошла фатальная ошибка:\rНе удалось подключиться")));
    }

    void unusableTempFolderIsAnInOutError()
    {
        m_dm.reset();
        // A temporary "folder" that is a file: nothing can be made inside it, even by root.
        const QString blocker = m_folder->Path() + QStringLiteral("not-a-folder");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // With TMPDIR pointing at a file, the working folder cannot be made, and the constructor
        // throws EInOutError with this message instead of ending fatally.
        const ScopedEnvironment tmpdir("TMPDIR", blocker.toLocal8Bit());
        bool thrown = false;
        try {
            TDM dm;
        } catch (const EInOutError& e) {
            thrown = true;
            QCOMPARE(e.message(),
                     QStringLiteral("Ошибка создания временной директории! Убедитесь, что вы имеете "
                                    "доступ к временной директории!"));
        }
        QVERIFY(thrown);
        // The failed constructor leaves DM null.
        QVERIFY(DM == nullptr);
    }
};

QTEST_GUILESS_MAIN(TestDataModule)
#include "TestDataModule.moc"
