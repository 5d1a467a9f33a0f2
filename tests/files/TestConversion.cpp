/*
 * Tests how plain data files of each stored version are opened: the version and identifier read
 * from the file decide whether it is refused, opened as it is, upgraded from an earlier 2.x file,
 * or transformed from a 1.x file after a warning. Each case builds a data file through
 * DataFixtures, registers the expected messages with ScriptedMessages and opens the file through
 * DataFiles::OpenPlainDataFile with a RecordingFileHost. It then reads the working database, the
 * log file and the shared progress object. init must run before every case, since the log, the TDM
 * object and the progress pointer exist only between init and cleanup. The name split and the
 * reporting year have data tables of their own.
 */
#include "data/DM.h"
#include "data/FileNames.h"
#include "files/Conversion.h"
#include "files/DataFiles.h"
#include "foundation/Log.h"
#include "foundation/Progress.h"
#include "support/DataFixtures.h"
#include "support/RecordingFileHost.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <memory>

namespace {

// Refusal text expected last whenever a file is not accepted.
const QString kWrongFormat = QStringLiteral("Выбранный файл имеет неверный формат");
// Expected before any 1.x file is transformed; versionDecidesTheTreatment expects it for every
// version starting with '1'.
const QString kWarning200 =
    QStringLiteral("Внимание! Преобразование возможно только для данных по недропользователю");
// Tables holding the user's data, dumped before and after a conversion to compare row by row; the
// reference tables JobTypes and sStates are compared with the template instead.
const QStringList kDataTables = {QStringLiteral("Companys"),    QStringLiteral("LicenseInfo"),
                                 QStringLiteral("DepositInfo"), QStringLiteral("ProjectsInfo"),
                                 QStringLiteral("Documents"),   QStringLiteral("GeolJob"),
                                 QStringLiteral("ZapasJob"),    QStringLiteral("sSub")};

// A version 2.x file with one of everything; the old file's own reference rows differ
// from the template's so that their replacement shows.
QStringList FullDataRows()
{
    // Company 7 with year 2015 is the base. Licence 41 carries ID_State 6 and the stage with job
    // type 90 carries LineNum '05', the two values the upgrade is expected to rewrite. The last
    // two statements spoil the file's JobTypes and sStates rows, which must come back from the
    // template.
    QStringList rows = DataFixtures::CompanyRow(7, 2015);
    rows << QStringLiteral(
                "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Name, Series, Number, Type, "
                "DateBegin, ID_State, DateAnnulation) VALUES (41, 7, 72, 'ТЮМ12345НП', 'Южный', 'ТЮМ', "
                "'12345', 'НП', '2005-03-01', 6, '2014-06-30')")
         << QStringLiteral("INSERT INTO LicenseInfo (ID, ID_Company, LUID, Series, Number, Type, ID_State) "
                           "VALUES (42, 7, 'ТЮМ00001НЭ', 'ТЮМ', '00001', 'НЭ', 1)")
         << QStringLiteral("INSERT INTO DepositInfo (ID, ID_License, Name, DatePlan, SortOrder) "
                           "VALUES (9, 41, 'Северное', '2016-01-01', 1)")
         << QStringLiteral(
                "INSERT INTO ProjectsInfo (ID, ID_LicenseInfo, ID_JobType, Title, LineNum, DatePlan) "
                "VALUES (300, 41, 90, 'Геологическое изучение', '05', '2010-05-05')")
         << QStringLiteral("INSERT INTO ProjectsInfo (ID, ID_LicenseInfo, ID_JobType, Title, LineNum) "
                           "VALUES (301, 41, 114, 'Этап', '01')")
         << QStringLiteral(
                "INSERT INTO Documents (ID, ID_Deposit, Name, DateDocument, Organ, ProtocolNumber) "
                "VALUES (5, 9, 'Проект', '2012-02-02', 'ЦКР', '17')")
         << QStringLiteral(
                "INSERT INTO GeolJob (ID, ID_LicenseInfo, ID_Deposit, ID_JobType, JobPlan, JobFakt, "
                "Comment) VALUES (77, 41, 9, 119, 12.5, 3.25, 'примечание')")
         << QStringLiteral("INSERT INTO ZapasJob (ID, ID_LicenseInfo, ID_JobType, JobFirstLic, JobYearEnd) "
                           "VALUES (88, 41, 151, 1000.5, 990)")
         << QStringLiteral(
                "INSERT INTO sSub (ID, Name, Name_s, Series) VALUES (1000, 'Новый субъект', 'Новый', 'НОВ')")
         << QStringLiteral("DELETE FROM JobTypes WHERE ID > 100")
         << QStringLiteral("UPDATE sStates SET Title = 'старое'");
    return rows;
}

} // namespace

// Opening data files of every version: the acceptance rule and both conversions.
class TestConversion : public QObject
{
    Q_OBJECT
private slots:
    // Order matters: the log opens inside the fresh folder before the TDM object is created, and
    // the progress pointer is taken last from the shared factory object.
    void init()
    {
        m_folder = std::make_unique<TestProgramFolder>();
        Log::Open(m_folder->Path() + QStringLiteral("log.txt"));
        m_dm = std::make_unique<TDM>();
        // A build whose factory does not hand out a SilentProgress fails the case here, since
        // every progress check needs its recorded state.
        m_progress = dynamic_cast<SilentProgress*>(&ProgressFactory().SharedProgress());
        QVERIFY(m_progress);
    }
    // Tears down in reverse of init, so the log file is closed before its folder is removed.
    void cleanup()
    {
        m_dm.reset();
        Log::Close();
        m_folder.reset();
    }

    // Pins the splitting rule: outer spaces are trimmed, a parenthesised previous surname stays
    // with the surname, the next word is the name and all remaining words form the middle name.
    // Two words leave the middle empty, and fewer than two yield three empty parts.
    void splitsFullNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("three words") << QStringLiteral("Иванов Иван Иванович")
                                     << QStringList{QStringLiteral("Иванов"), QStringLiteral("Иван"),
                                                    QStringLiteral("Иванович")};
        QTest::newRow("previous surname in parentheses")
            << QStringLiteral("  Петрова (Иванова) Анна Сергеевна ")
            << QStringList{QStringLiteral("Петрова (Иванова)"), QStringLiteral("Анна"),
                           QStringLiteral("Сергеевна")};
        QTest::newRow("ё and Ё are letters")
            << QStringLiteral("Ёлкин Пётр Семёнович")
            << QStringList{QStringLiteral("Ёлкин"), QStringLiteral("Пётр"), QStringLiteral("Семёнович")};
        QTest::newRow("two words, no middle name")
            << QStringLiteral("Smith John")
            << QStringList{QStringLiteral("Smith"), QStringLiteral("John"), QString()};
        QTest::newRow("middle name of several words")
            << QStringLiteral("Алиев Рашид Гусейн оглы")
            << QStringList{QStringLiteral("Алиев"), QStringLiteral("Рашид"), QStringLiteral("Гусейн оглы")};
        QTest::newRow("one word gives nothing")
            << QStringLiteral("Иванов") << QStringList{QString(), QString(), QString()};
        QTest::newRow("empty") << QString() << QStringList{QString(), QString(), QString()};
    }
    void splitsFullNames()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parts);
        const Conversion::FullName name = Conversion::SplitFullName(text);
        // Comparing one list shows all three parts at once when a row fails.
        QCOMPARE(QStringList({name.surname, name.name, name.middle}), parts);
    }

    // Months 9 and 10 give the current year, months 3 to 5 the previous one, and July falls back
    // to 2016. 2016 is also the floor for earlier dates, so November 2010 gives 2016 rather than
    // 2010.
    void reportingYearOfConversion_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("year");
        QTest::newRow("October: this year") << QDate(2021, 10, 10) << 2021;
        QTest::newRow("September: this year") << QDate(2019, 9, 1) << 2019;
        QTest::newRow("March: last year") << QDate(2021, 3, 10) << 2020;
        QTest::newRow("May: last year") << QDate(2020, 5, 31) << 2019;
        QTest::newRow("July: no year, the floor") << QDate(2021, 7, 1) << 2016;
        QTest::newRow("before the floor") << QDate(2010, 11, 1) << 2016;
    }
    void reportingYearOfConversion()
    {
        QFETCH(QDate, today);
        QFETCH(int, year);
        QCOMPARE(Conversion::ConversionReportingYear(today), year);
    }

    void versionDecidesTheTreatment_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("conversion"); // what the log shows, empty: none
        QTest::newRow("2.4 as it is") << "2.4"
                                      << "3zk" << true << QString();
        QTest::newRow("2.7 newer, as it is") << "2.7"
                                             << "3zk" << true << QString();
        QTest::newRow("2.0 upgraded") << "2.0"
                                      << "3zk" << true << "*** TransformTo2DB ***";
        // The version is compared as a number, so 2.39 is below 2.4 and is upgraded, while 2.7 is
        // above it and opened unchanged.
        QTest::newRow("2.39 upgraded") << "2.39"
                                       << "3zk" << true << "*** TransformTo2DB ***";
        QTest::newRow("1.9 transformed after the warning") << "1.9"
                                                           << "3zk" << true << "*** TransformTo2DB ***";
        QTest::newRow("foreign identifier") << "2.4"
                                            << "xls" << false << QString();
        // A non-numeric version fails when it is read as a number: the engine's own message comes
        // first, then the refusal.
        QTest::newRow("version not a number") << "abc"
                                              << "3zk" << false << QString();
    }
    void versionDecidesTheTreatment()
    {
        QFETCH(QString, version);
        QFETCH(QString, identifier);
        QFETCH(bool, accepted);
        QFETCH(QString, conversion);
        const QString path = m_folder->Path() + QStringLiteral("data.3zk");
        QVERIFY(DataFixtures::MakeDataFile(path, version, identifier, DataFixtures::CompanyRow(7, 2015)));
        ScriptedMessages messages;
        // Expectations are registered in the order they are expected to be shown: the warning or
        // the engine error, then the refusal.
        if (version.startsWith(QLatin1Char('1')))
            messages.Expect(kWarning200);
        if (version == QLatin1String("abc"))
            messages.Expect(QStringLiteral("'abc' is not a valid floating point value"));
        if (!accepted)
            messages.Expect(kWrongFormat);
        RecordingFileHost host;
        // Every row, accepted or refused, loads into the host exactly once and leaves no current
        // file, as checked just below.
        QCOMPARE(DataFiles::OpenPlainDataFile(host, path), accepted);
        QVERIFY2(messages.AllAnswered(), qPrintable(messages.PendingDescription()));
        QCOMPARE(host.loads, 1);
        QCOMPARE(host.currentFile, QString()); // a plain file is never a save target
        // The log records the file version as stored and the program version with a comma, so the
        // row's version text is glued into the expected line.
        const QString log = ReadLogText(m_folder->Path());
        QCOMPARE(log.contains(QStringLiteral("*** TransformTo2DB ***")), !conversion.isEmpty());
        if (accepted) {
            QVERIFY(log.contains(QStringLiteral("Открывается файл 3zz, версия в файле: ") + version +
                                 QStringLiteral(", версия программы: 2,4")));
            // An accepted file's company row from CompanyRow must reach the working database
            // whichever treatment it got.
            QCOMPARE(
                DataFixtures::Value(DM->WorkingDatabasePath(), QStringLiteral("SELECT Name FROM Companys")),
                QStringLiteral("Ромашка"));
        } else {
            // Refused: empty template data.
            QCOMPARE(DataFixtures::Value(DM->WorkingDatabasePath(),
                                         QStringLiteral("SELECT COUNT(*) FROM Companys")),
                     QStringLiteral("0"));
        }
    }

    // Dropping _METADATA after the data is written leaves a file the engine cannot read. Its error
    // text, which names the table, comes before the refusal, and the working database stays empty.
    void missingMetadataIsRefusedWithTheEnginesMessage()
    {
        const QString path = m_folder->Path() + QStringLiteral("data.3zk");
        QVERIFY(DataFixtures::MakeDataFile(path, QStringLiteral("2.4"), QStringLiteral("3zk"),
                                           DataFixtures::CompanyRow(7, 2015)
                                               << QStringLiteral("DROP TABLE _METADATA")));
        ScriptedMessages messages;
        messages.Expect(QStringLiteral("_METADATA"));
        messages.Expect(kWrongFormat);
        RecordingFileHost host;
        QVERIFY(!DataFiles::OpenPlainDataFile(host, path));
        QVERIFY(messages.AllAnswered());
        QCOMPARE(
            DataFixtures::Value(DM->WorkingDatabasePath(), QStringLiteral("SELECT COUNT(*) FROM Companys")),
            QStringLiteral("0"));
    }

    // Upgrades a 2.2 file holding one row of each data table. Checks that every row and ID
    // survives with exactly two values rewritten, that reference tables come from the template and
    // that the progress object ends at its maximum.
    void upgradeKeepsEveryRowAndId()
    {
        const QString path = m_folder->Path() + QStringLiteral("old22.3zk");
        QVERIFY(
            DataFixtures::MakeDataFile(path, QStringLiteral("2.2"), QStringLiteral("3zk"), FullDataRows()));
        const QString before = DataFixtures::DumpTables(path, kDataTables);
        ScriptedMessages messages;
        RecordingFileHost host;
        QVERIFY(DataFiles::OpenPlainDataFile(host, path));
        const QString work = DM->WorkingDatabasePath();
        QString expected = before;
        // The hand-edited dump of the old file is the expected result: ID_State 6 becomes 7 and
        // the stage of job type 90 gets LineNum '02' instead of '05'.
        expected.replace(QStringLiteral("ID_State=6"), QStringLiteral("ID_State=7"));
        expected.replace(QStringLiteral("ID_JobType=90 Title=Геологическое изучение LineNum=05"),
                         QStringLiteral("ID_JobType=90 Title=Геологическое изучение LineNum=02"));
        // Guards the edits: if the dump format changed and a replace matched nothing, the
        // comparison below would pass without checking the rewrites.
        QVERIFY(expected != before);
        QCOMPARE(DataFixtures::DumpTables(work, kDataTables), expected);
        // Reference rows and the file's identity come from the template, never from the old file.
        const QString tpl = m_folder->Path() + QStringLiteral("templates/data_tpl.dat");
        const QStringList reference = {QStringLiteral("JobTypes"), QStringLiteral("sStates"),
                                       QStringLiteral("_METADATA")};
        QCOMPARE(DataFixtures::DumpTables(work, reference), DataFixtures::DumpTables(tpl, reference));
        // Caption, final position and closing operation text together show that the conversion ran
        // through to success.
        QCOMPARE(m_progress->caption(), QStringLiteral("Преобразование базы данных"));
        QCOMPARE(m_progress->position(), m_progress->maximum());
        // one company, two licences, a deposit, two stages, a document, a work and a reserve line
        QCOMPARE(m_progress->maximum(),
                 9 + static_cast<int>(DataFixtures::Value(path, "SELECT COUNT(*) FROM sSub").toInt()));
        QCOMPARE(m_progress->operation(),
                 QStringLiteral("Преобразование данных из предыдущей версии завершено успешно!"));
        QVERIFY(!m_progress->failed());
        const QString log = ReadLogText(m_folder->Path());
        QVERIFY(log.contains(QStringLiteral("Преобразование данных из предыдущей версии начато...")));
        QVERIFY(log.contains(QStringLiteral("*** End of TransformTo2DB. Result = True ***")));
    }

    // Transforms a 1.0 file whose Companys table still has the old full-name columns. Names are
    // split into parts, every company gets the reporting year of the fixed date and licences keep
    // their rows with the state rewritten. Deposits and added subjects are dropped.
    void transformOfVersionOneSplitsNamesAndKeepsOnlyCompaniesAndLicences()
    {
        const QString path = m_folder->Path() + QStringLiteral("old10.3zk");
        // Companys is recreated in the old layout with DirectorFIO and ContactPersFIO; company 3
        // has a one-word contact and company 4 has no director.
        QStringList rows = {
            QStringLiteral("DROP TABLE Companys"),
            QStringLiteral(
                "CREATE TABLE Companys (ID INTEGER PRIMARY KEY AUTOINCREMENT, GUID VARCHAR(50), YearInfo "
                "SMALLINT, Name VARCHAR(100), DirectorFIO VARCHAR(255), ContactPersFIO VARCHAR(255))"),
            QStringLiteral("INSERT INTO Companys VALUES (3, '{G}', 2003, 'Ромашка', 'Петрова (Иванова) Анна "
                           "Сергеевна', 'Сидоров')"),
            QStringLiteral("INSERT INTO Companys VALUES (4, '{G}', 2004, 'Ромашка', NULL, 'Ким Ир')"),
            QStringLiteral(
                "INSERT INTO LicenseInfo (ID, ID_Company, Series, Number, Type, ID_State) VALUES (5, 3, "
                "'ТЮМ', '00011', 'НП', 6)"),
            QStringLiteral("INSERT INTO DepositInfo (ID, ID_License, Name) VALUES (1, 5, 'не переносится')"),
            QStringLiteral(
                "INSERT INTO sSub (ID, Name, Name_s, Series) VALUES (1000, 'Старый субъект', 'С', 'СТР')")};
        QVERIFY(DataFixtures::MakeDataFile(path, QStringLiteral("1.0"), QStringLiteral("3zk"), rows));
        ScriptedMessages messages;
        messages.Expect(kWarning200);
        RecordingFileHost host;
        const FixedClock clock(QDate(2021, 10, 10)); // every converted row gets this year
        QVERIFY(DataFiles::OpenPlainDataFile(host, path));
        const QString work = DM->WorkingDatabasePath();
        // October 2021 gives reporting year 2021 by the rule tested above, replacing the stored
        // 2003 and 2004; the count of 2 shows that both companies got it.
        const QString year = QStringLiteral("2021");
        QCOMPARE(DataFixtures::DumpTables(work, {QStringLiteral("Companys")})
                     .count(QStringLiteral("YearInfo=") + year),
                 2);
        auto value = [&work](const char* sql) { return DataFixtures::Value(work, QString::fromUtf8(sql)); };
        QCOMPARE(value("SELECT DirectorSurname || '|' || DirectorName || '|' || DirectorMiddle FROM Companys "
                       "WHERE ID = 3"),
                 QStringLiteral("Петрова (Иванова)|Анна|Сергеевна"));
        // A one-word contact splits into nothing, so surname and name stay NULL; COALESCE makes
        // that visible as 'nullnull'.
        QCOMPARE(value("SELECT COALESCE(ContactPersSurname, 'null') || COALESCE(ContactPersName, 'null') "
                       "FROM Companys "
                       "WHERE ID = 3"),
                 QStringLiteral("nullnull"));
        // Two words fill surname and name and leave the middle empty.
        QCOMPARE(value("SELECT ContactPersSurname || ' ' || ContactPersName FROM Companys WHERE ID = 4"),
                 QStringLiteral("Ким Ир"));
        // State 6 is rewritten to 7 here, as in the 2.x upgrade.
        QCOMPARE(value("SELECT ID_State FROM LicenseInfo WHERE ID = 5"), QStringLiteral("7"));
        QCOMPARE(value("SELECT COUNT(*) FROM DepositInfo"), QStringLiteral("0"));
        QCOMPARE(value("SELECT COUNT(*) FROM sSub WHERE ID >= 1000"),
                 QStringLiteral("0")); // below 1.7: not copied
        // The template's own subjects are present, so sSub only lacks the old file's added row and
        // is not empty.
        QVERIFY(value("SELECT COUNT(*) FROM sSub").toInt() > 80);
    }

    // An extra column in the old DepositInfo cannot be copied into the new schema. The conversion
    // must stop with both messages, mark the progress failed, log a False result and leave the
    // working database as the empty template.
    void rowTheSchemaCannotTakeInterruptsTheConversion()
    {
        const QString path = m_folder->Path() + QStringLiteral("old21.3zk");
        QStringList rows = FullDataRows();
        rows << QStringLiteral("ALTER TABLE DepositInfo ADD COLUMN RetiredColumn INTEGER");
        QVERIFY(DataFixtures::MakeDataFile(path, QStringLiteral("2.1"), QStringLiteral("3zk"), rows));
        ScriptedMessages messages;
        messages.Expect(QStringLiteral("Во время преобразования возникла ошибка: "));
        messages.Expect(kWrongFormat);
        RecordingFileHost host;
        QVERIFY(!DataFiles::OpenPlainDataFile(host, path));
        QVERIFY(messages.AllAnswered());
        QVERIFY(m_progress->failed());
        QCOMPARE(m_progress->messages().last(),
                 QStringLiteral("Преобразование данных из предыдущей версии прервано из-за ошибки!"));
        QCOMPARE(m_progress->operation(), QStringLiteral("Произошла ошибка во время выполнения"));
        // The working database is the empty template again.
        QCOMPARE(DataFixtures::Value(DM->WorkingDatabasePath(),
                                     QStringLiteral("SELECT COUNT(*) FROM LicenseInfo")),
                 QStringLiteral("0"));
        QVERIFY(ReadLogText(m_folder->Path())
                    .contains(QStringLiteral("*** End of TransformTo2DB. Result = False ***")));
    }

private:
    // Created in init and destroyed in cleanup, so every case starts with a fresh folder, log and
    // TDM.
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<TDM> m_dm;
    // Not owned: it points into the factory's shared progress object.
    SilentProgress* m_progress = nullptr;
};

QTEST_GUILESS_MAIN(TestConversion)
#include "TestConversion.moc"
