/*
 * Runs the exchange importer TDM_ImpExp end to end against a fresh program folder for each test
 * and each data row. A test writes an XML exchange file or a zip archive, runs ImportXml or
 * ImportWpz with a RecordingFileHost, and then checks four things: the working database through
 * DataFixtures::Value, the boxes the ScriptedMessages double received, the shared silent progress
 * window and the log text on disk. init writes a marker company before any import, so each test
 * can tell whether the old data survived. Helpers in the anonymous namespace build XML fragments
 * as plain text and build archives either with the external zip tool or with libzip when entry
 * names must be chosen freely.
 */
#include "data/DM.h"
#include "data/FileNames.h"
#include "exchange/DM_ImpExp.h"
#include "files/DataFiles.h"
#include "foundation/Log.h"
#include "foundation/Progress.h"
#include "support/DataFixtures.h"
#include "support/RecordingFileHost.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextCodec>
#include <QtTest>

#include <zip.h>

#include <memory>

namespace {

// Password the shipped example archive is encrypted with; shippedArchiveHoldsTheShippedXml unzips
// with it, and the import tests assert the log never contains it.
const QString kPassword = QStringLiteral("$846_Exchange95_712&");
// Prefix of every record-error box text, bare carriage returns included; recordSetRules requires
// each shown box to start with it, and other tests append the database's own message to form the
// whole expected text.
const QString kRecordError = QStringLiteral("Во время импорта записи произошла ошибка:\r\rОшибка:\r");
// Box text expected when an unknown stage or works key stops the whole import; such rows list it
// as their only expected box and expect ImportXml to return false.
const QString kStopped = QStringLiteral("Одна из записей не была импортирована! Операция прервана.");
// Progress error shared by three archive cases: a wrong password, damaged data and a file that is
// no zip at all.
const QString kUnpackError =
    QStringLiteral("Во время распаковки файла произошла ошибка! Чтение данных не произведено!");
// Progress error for a missing XML file and also for archives without a usable report.xml, the
// archive whose entry names point outside the folder included.
const QString kNoInformation = QStringLiteral("В указанном файле не обнаружено необходимой информации!");
// Company name inserted before each import. If it is still the only Companys name afterwards, a
// failed import left the working data as it was; if it is gone after the example import, a
// successful import replaced the data instead of adding to it.
const QString kMarker = QStringLiteral("Прежние данные");

// Path of the example file with the given extension under the source tree's examples folder; only
// "xml" and "wpz" are used.
QString Example(const QString& extension)
{
    return QStringLiteral(STAT3ZK_SOURCE_DIR) + QStringLiteral("/examples/example.") + extension;
}

// The files of the working folder, without the run's own lock and state files and the
// write-ahead log of the connected working database.
QStringList WorkFiles()
{
    // entryList with QDir::Files lists plain files only, sorted by name, so the comparisons with
    // {"db.mdb", "report.xml"} below depend on that order and ignore any leftover subfolder.
    QStringList files = QDir(DM->WorkFolder).entryList(QDir::Files);
    // removeOne drops the first match only, which is enough because names within one folder are
    // unique.
    for (const QString& own : {TWorkFolderLock::FileName(), TRunState::FileName(),
                               QStringLiteral("db.mdb-wal"), QStringLiteral("db.mdb-shm")})
        files.removeOne(own);
    return files;
}

// WriteOnly without Append truncates an existing file; the result is true only when the whole
// buffer went out in one write.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // Opening and writing are joined with &&, so the write is never tried on a file that did not
    // open.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Yields an empty array when the file cannot be opened, so a missing file compares as empty
// content instead of stopping the test.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A zip archive made by Info-ZIP's zip, entries encrypted with password when it is not empty.
bool ZipWithTool(const QString& archive, const QString& folder, const QStringList& entries,
                 const QString& password)
{
    // -q silences the tool and -X leaves out extra file attributes; -P puts the password on the
    // command line, which gives the traditional zip encryption.
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-X")};
    if (!password.isEmpty())
        arguments << QStringLiteral("-P") << password;
    // Entries are names relative to folder, which becomes the working directory below, so the
    // archive stores them without the folder's own path.
    arguments << archive << entries;
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), arguments);
    // waitForFinished returns false if the tool cannot be started or runs past its default
    // timeout, and a nonzero exit code counts as failure, so a missing zip tool fails the check
    // instead of passing it.
    return zip.waitForFinished() && zip.exitCode() == 0;
}

// An archive whose entries carry names no tool would write: made with libzip directly.
bool ZipWithNames(const QString& archive, const QList<QPair<QString, QByteArray>>& entries,
                  const QByteArray& password)
{
    int error = 0;
    // ZIP_CREATE with ZIP_TRUNCATE gives an empty archive whether or not the file already exists;
    // nothing is written to disk until zip_close.
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    for (const auto& entry : entries) {
        // The buffer source reads entry.second in place, with freep 0, so each byte array must
        // stay alive until zip_close writes the archive; the caller's list holds them for the
        // whole call.
        zip_source_t* source = zip_source_buffer(zip, entry.second.constData(),
                                                 static_cast<zip_uint64_t>(entry.second.size()), 0);
        // The name goes in as UTF-8 exactly as given, so entries such as "../escaped.txt" or an
        // absolute path are stored as written, which no ordinary tool would do.
        const zip_int64_t index =
            zip_file_add(zip, entry.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        // A negative index means the entry was not added. An empty password leaves the entry in
        // plain form; any other is applied with ZIP_EM_TRAD_PKWARE, the same scheme zip -P writes,
        // so archives from either helper open with the same password.
        if (index < 0 ||
            (!password.isEmpty() && zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index),
                                                            ZIP_EM_TRAD_PKWARE, password.constData()) != 0)) {
            // zip_discard closes the handle without writing, so a failed build produces no archive
            // file.
            zip_discard(zip);
            return false;
        }
    }
    // Only here are the entries written out; a nonzero result means the archive file was not
    // produced.
    return zip_close(zip) == 0;
}

// A small exchange file: the parts given go between the root's tags.
QByteArray Exchange(const QString& inner)
{
    // The document is assembled as text with a UTF-8 declaration and encoded to match, so inner
    // must already be well-formed XML; names and values reach the file unescaped.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Exchange3ZK>") + inner +
            QStringLiteral("</Exchange3ZK>\n"))
        .toUtf8();
}

// One company with the given GUID and name. Year, legal form and director are fixed so that the
// record passes the import's checks; guid and name are pasted in unescaped.
QString Company(const QString& guid, const QString& name)
{
    return QStringLiteral(
               "<Organizations><Organization GUID=\"%1\"><YearInfo>2015</YearInfo><LegalForm>ООО</LegalForm>"
               "<Name>%2</Name><Director FIO=\"Кравец Ян Ильич\" Job=\"Директор\"/></Organization>"
               "</Organizations>")
        .arg(guid, name);
}

// %4 is used twice, so the deposit name is built from the number: number "00010" gives name
// "Участок 00010", which logIsOnDiskAtEveryOutcome looks for in the DepositInfo insert. extra is
// placed verbatim after Name for optional elements such as DateBegin or State.
QString Licence(const QString& guid, const QString& series, const QString& number, const QString& type,
                const QString& subject = QStringLiteral("Томская область"), const QString& extra = QString())
{
    return QStringLiteral(
               "<License CompanyGUID=\"%1\"><SubjRF>%2</SubjRF><Series>%3</Series><Number>%4</Number>"
               "<Type>%5</Type><Name>Участок %4</Name>%6</License>")
        .arg(guid, subject, series, number, type, extra);
}

} // namespace

// Import of exchange files: the shipped example, the rules of each record set, and files
// that are damaged or made to do harm.
class TestImport : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so each row starts from a new program
    // folder, log and working database.
    void init()
    {
        // The folder's path prefixes the log, the settings file, the templates and the case files
        // written by the tests.
        m_folder = std::make_unique<TestProgramFolder>();
        Log::Open(m_folder->Path() + QStringLiteral("log.txt"));
        m_dm = std::make_unique<TDM>();
        TDM::OpenDatabaseFile(DM->DB, DM->WorkingDatabasePath());
        // Data the user had open before: an import that fails must leave them.
        DM->ExecSQL(QStringLiteral("INSERT INTO Companys (Name, YearInfo) VALUES ('%1', 2014)").arg(kMarker));
        // The progress window comes from a shared factory and must be a SilentProgress so that its
        // caption, positions and messages can be read; for any other type the cast gives null, and
        // QVERIFY ends init, which fails the test.
        m_progress = dynamic_cast<SilentProgress*>(&ProgressFactory().SharedProgress());
        QVERIFY(m_progress);
        // The shared progress keeps its messages across tests, so the count at the start is
        // stored, and refusedFiles reads only the messages added after it.
        m_messagesBefore = m_progress->messages().size();
        // A fresh ScriptedMessages for each test, so boxes shown during one test never count for
        // the next one.
        m_messages = std::make_unique<ScriptedMessages>();
    }
    // Tears down in the reverse order of init: the messages first, then the TDM and the log, and
    // only then the folder, so neither the database nor the log is open when their folder is
    // removed.
    void cleanup()
    {
        m_messages.reset();
        m_dm.reset();
        Log::Close();
        m_folder.reset();
    }

    // The same expectations hold for the plain XML and for the password-protected archive;
    // shippedArchiveHoldsTheShippedXml shows that both hold the same data.
    void importsTheShippedExample_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("exchange XML file") << "xml";
        QTest::newRow("encrypted exchange archive") << "wpz";
    }
    void importsTheShippedExample()
    {
        QFETCH(QString, extension);
        RecordingFileHost host;
        TDM_ImpExp importer(host);
        const bool archive = extension == QLatin1String("wpz");
        QVERIFY(archive ? importer.ImportWpz(Example(extension)) : importer.ImportXml(Example(extension)));
        // Any box fails the test and prints the first box's text; value(0) returns a default
        // request for an empty list, so the message can be built even when no box was shown.
        QVERIFY2(m_messages->shown.isEmpty(), qPrintable(m_messages->shown.value(0).text));
        // The host starts out as "untouched", which the failure checks compare against; a
        // successful import leaves it empty.
        QCOMPARE(host.currentFile, QString()); // untitled: saving asks for a name
        // A busy depth of zero means every begin of a busy state was matched by an end.
        QCOMPARE(host.busyDepth, 0);
        QCOMPARE(m_progress->caption(), QStringLiteral("Преобразование файла"));
        // The archive import has one step more than the XML import, 9 against 8; a position equal
        // to the maximum shows that every step was reached.
        QCOMPARE(m_progress->maximum(), archive ? 9 : 8);
        QCOMPARE(m_progress->position(), archive ? 9 : 8);
        QVERIFY(m_progress->finished());
        QVERIFY(!m_progress->failed());
        QCOMPARE(m_progress->operation(), QStringLiteral("Операция завершена"));
        // Nothing is left behind in the working folder but the working database.
        QCOMPARE(WorkFiles(), QStringList(QStringLiteral("db.mdb")));

        const QString db = DM->WorkingDatabasePath();
        auto value = [&db](const QString& query) { return DataFixtures::Value(db, query); };
        // A marker count of 0 shows that the import replaced the working data rather than adding
        // to it.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Companys WHERE Name = '%1'").arg(kMarker)),
                 QStringLiteral("0"));
        // Rows are ordered by ID inside the subquery so group_concat joins them in stored order.
        // Concatenating a NULL gives NULL, and group_concat skips NULL parts, so a company missing
        // any listed field would drop out of the string entirely.
        QCOMPARE(
            value(QStringLiteral("SELECT group_concat(LegalForm || ' ' || Name || ' ' || YearInfo || ' ' || "
                                 "DirectorSurname || '/' || DirectorName || '/' || DirectorMiddle || ' ' || "
                                 "ContactPersSurname || ' ' || PostalIndex || ' ' || kodOKPO, '; ') "
                                 "FROM (SELECT * FROM Companys ORDER BY ID)")),
            QStringLiteral(
                "ООО Берёзовый Яр Нефть 2015 Ветлугин/Аркадий/Семёнович Журавская 628011 48213675; "
                "АО Камнеозёрская геологическая компания 2015 Малахеев/Тимур/Рустамович Ступина 634050 "
                "73920418"));
        // Licences: owner by GUID, subject by name or else by series, ISO dates; one deposit
        // each with the licence's id and name.
        QCOMPARE(
            value(QStringLiteral(
                "SELECT group_concat(l.LUID || ' ' || c.Name || ' ' || l.ID_Subject || ' ' || l.DateBegin || "
                "' ' "
                "|| (d.ID = l.ID) || ' ' || d.Name, '; ') FROM (SELECT * FROM LicenseInfo ORDER BY ID) l "
                "JOIN Companys c ON c.ID = l.ID_Company JOIN DepositInfo d ON d.ID_License = l.ID")),
            QStringLiteral(
                "ХМН01234НЭ Берёзовый Яр Нефть 87 2008-04-15 1 Южно-Берёзовский участок; "
                "ХМН05678НП Берёзовый Яр Нефть 87 2012-10-01 1 Кривоозёрный участок; "
                "ТОМ00456НР Камнеозёрская геологическая компания 75 2011-02-20 1 Сосновоярский участок; "
                "ОРБ11223НЭ Камнеозёрская геологическая компания 62 2009-06-05 1 "
                "Верхнекамнеозёрное месторождение"));
        // Four deposits, one for each of the four licences listed above.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM DepositInfo")), QStringLiteral("4"));
        // Every deposit has each stage line and each works line once.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ProjectsInfo")), QStringLiteral("28"));
        // 72 rows for 4 deposits means 18 works lines per deposit.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM GeolJob")), QStringLiteral("72"));
        // The number of distinct (deposit, job type) pairs equals the row count, so no works line
        // is stored twice.
        QCOMPARE(value(QStringLiteral(
                     "SELECT COUNT(*) FROM (SELECT DISTINCT ID_Deposit, ID_JobType FROM GeolJob)")),
                 QStringLiteral("72"));
        // The geological study line keeps only the record of the licence's own type.
        QCOMPARE(
            value(QStringLiteral("SELECT group_concat(l.LUID || ' ' || ifnull(p.DatePlan, '-'), '; ') FROM "
                                 "(SELECT * FROM ProjectsInfo ORDER BY ID_Deposit) p JOIN LicenseInfo l ON "
                                 "l.ID = p.ID_Deposit WHERE p.ID_JobType = 90")),
            QStringLiteral(
                "ХМН01234НЭ 2012-12-31; ХМН05678НП 2017-06-30; ТОМ00456НР 2014-12-31; ОРБ11223НЭ -"));
        QCOMPARE(value(QStringLiteral(
                     "SELECT DateFakt || ' ' || Organ || ' ' || ProtocolNumber || ' ' || LineNum FROM "
                     "ProjectsInfo WHERE ID_JobType = 91 AND ID_Deposit = 1")),
                 QStringLiteral("2013-07-18 ЦКР Роснедра 5712 03"));
        // Works: numbers with a point, "-" and "" as empty.
        QCOMPARE(
            value(QStringLiteral(
                "SELECT group_concat(LineNum || '=' || ifnull(JobPlan, 'null') || '/' || "
                "ifnull(JobFakt, 'null') || ' ' || Unit, '; ') FROM (SELECT * FROM GeolJob "
                "WHERE ID_Deposit = 1 AND (JobPlan IS NOT NULL OR JobFakt IS NOT NULL) ORDER BY LineNum)")),
            QStringLiteral("11=120.5/118.0 пог. км; 12=85.0/null кв. км; 13=2850.0/2790.4 пог. м; "
                           "15=1.0/1.0 шт.; 21=35.2/33.87 тыс. т; 24=4.1/3.95 млн куб. м; 31=6.0/6.0 шт."));
        // Documents hang on the works line of stage line + 10; one that no line names is gone.
        QCOMPARE(value(QStringLiteral(
                     "SELECT group_concat(l.LUID || ' ' || g.LineNum || ' ' || d.Name || ' ' || "
                     "d.DateDocument, '; ') FROM (SELECT * FROM Documents ORDER BY ID) d JOIN GeolJob g "
                     "ON g.ID_IshodDocument = d.ID JOIN LicenseInfo l ON l.ID = d.ID_Deposit")),
                 QStringLiteral("ХМН01234НЭ 11 Проект поисков и оценки 2008-11-20; "
                                "ХМН01234НЭ 13 Проект разведки 2013-07-18; "
                                "ХМН05678НП 11 Программа геологического изучения 2013-03-25; "
                                "ОРБ11223НЭ 17 Дополнение к технологической схеме 2011-10-03"));
        // Four documents in all, the same as the four rows joined above, so no document without a
        // works line was stored.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Documents")), QStringLiteral("4"));
        // The helpers' log lines.
        const QString log = ReadLogText(m_folder->Path());
        QVERIFY(log.contains(QStringLiteral("Выполнение запроса:\r\nINSERT INTO LicenseInfo (")));
        QVERIFY(log.contains(
            QStringLiteral(" * Запрос выполнен успешно (1 (записей) добавлено/изменено/удалено)")));
        // The password must not appear in the log even though the archive import above had to use
        // it.
        QVERIFY(!log.contains(kPassword));
    }

    // Shows that the two shipped examples agree: report.xml, extracted from the archive with the
    // password through -p to standard output, equals the XML example byte for byte.
    void shippedArchiveHoldsTheShippedXml()
    {
        QTemporaryDir dir;
        QString error;
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-P"), kPassword, QStringLiteral("-p"),
                                              Example(QStringLiteral("wpz")), QStringLiteral("report.xml")});
        QVERIFY(unzip.waitForFinished());
        QCOMPARE(unzip.readAllStandardOutput(), ReadFile(Example(QStringLiteral("xml"))));
    }

    // Each row gives the content placed inside the root element, the record-error box texts
    // expected in order, whether ImportXml should succeed, and a query with the single value it
    // must return.
    void recordSetRules_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QStringList>("errors"); // record error texts, in order
        QTest::addColumn<bool>("imported");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        // Company GUID texts used by the rows; b is given to no company in the row that uses it.
        const QString a = QStringLiteral("{A}");
        const QString b = QStringLiteral("{B}");
        // Series "---" leaves the first licence out, and the volume keyed "00001НЭ" goes with it;
        // only the second licence and its plan of 7 remain, stored as 7.0, and no box is expected.
        QTest::newRow("licence without series skipped with its dependants, silently")
            << Company(a, QStringLiteral("Альфа")) + QStringLiteral("<Licenses>") +
                   Licence(a, QStringLiteral("---"), QStringLiteral("00001"), QStringLiteral("НЭ")) +
                   Licence(a, QStringLiteral("ТОМ"), QStringLiteral("00002"), QStringLiteral("НЭ")) +
                   QStringLiteral(
                       "</Licenses><Volumes><Volume LUID=\"00001НЭ\" FieldName=\"VolCore\" Plan=\"5\"/>"
                       "<Volume LUID=\"ТОМ00002НЭ\" FieldName=\"VolCore\" Plan=\"7\"/></Volumes>")
            << QStringList() << true
            << "SELECT (SELECT group_concat(LUID) FROM LicenseInfo) || ' ' || (SELECT group_concat(JobPlan) "
               "FROM GeolJob)"
            << "ТОМ00002НЭ 7.0";
        // The two replace calls merge two Organization elements with the same GUID into one
        // Organizations element; both companies are stored, count 2, but the licence's owner is
        // the first one.
        QTest::newRow("duplicate company GUID: licences go to the first")
            << Company(a, QStringLiteral("Первая")).replace(QStringLiteral("</Organizations>"), QString()) +
                   Company(a, QStringLiteral("Вторая"))
                       .replace(QStringLiteral("<Organizations>"), QString()) +
                   QStringLiteral("<Licenses>") +
                   Licence(a, QStringLiteral("ТОМ"), QStringLiteral("00003"), QStringLiteral("НП")) +
                   QStringLiteral("</Licenses>")
            << QStringList() << true
            << "SELECT (SELECT COUNT(*) FROM Companys) || ' ' || c.Name FROM LicenseInfo l JOIN Companys c "
               "ON c.ID = l.ID_Company"
            << "2 Первая";
        // An unknown subject name with series ОРБ still gives subject 62, as for the ОРБ licence
        // of the example. Series ЩЩЩ matches nothing and stays NULL, shown as "-". GUID {B} has no
        // company, so the owner is NULL, while the name in other case still finds subject 75.
        QTest::newRow("subject by series; neither name nor series known: empty")
            << Company(a, QStringLiteral("Альфа")) + QStringLiteral("<Licenses>") +
                   Licence(a, QStringLiteral("ОРБ"), QStringLiteral("00004"), QStringLiteral("НЭ"),
                           QStringLiteral("Неизвестный край")) +
                   Licence(a, QStringLiteral("ЩЩЩ"), QStringLiteral("00005"), QStringLiteral("НЭ"),
                           QStringLiteral("Неизвестный край")) +
                   Licence(b, QStringLiteral("ХМН"), QStringLiteral("00006"), QStringLiteral("НЭ"),
                           QStringLiteral("томская ОБЛАСТЬ")) +
                   QStringLiteral("</Licenses>")
            << QStringList() << true
            << "SELECT group_concat(LUID || '=' || ifnull(ID_Subject, '-') || '/' || ifnull(ID_Company, "
               "'-'), ' ') FROM LicenseInfo"
            << "ОРБ00004НЭ=62/1 ЩЩЩ00005НЭ=-/1 ХМН00006НЭ=75/-";
        // The first stage names an unknown line, so the import stops before the valid "Expl" stage
        // and fails; no query is given because a failed import is checked through the marker row.
        QTest::newRow("unknown stage key stops the import")
            << Company(a, QStringLiteral("Альфа")) + QStringLiteral("<Licenses>") +
                   Licence(a, QStringLiteral("ТОМ"), QStringLiteral("00007"), QStringLiteral("НЭ")) +
                   QStringLiteral("</Licenses><Stages><Stage LUID=\"ТОМ00007НЭ\" FieldName=\"NoSuchLine\"/>"
                                  "<Stage LUID=\"ТОМ00007НЭ\" FieldName=\"Expl\"/></Stages>")
            << QStringList{kStopped} << false << QString() << QString();
        // "DigGold" is no works key, so this row fails in the same way as the unknown stage key
        // above.
        QTest::newRow("unknown works key stops the import")
            << Company(a, QStringLiteral("Альфа")) + QStringLiteral("<Licenses>") +
                   Licence(a, QStringLiteral("ТОМ"), QStringLiteral("00008"), QStringLiteral("НЭ")) +
                   QStringLiteral(
                       "</Licenses><Production><Output LUID=\"ТОМ00008НЭ\" FieldName=\"DigGold\" Plan=\"1\"/>"
                       "</Production>")
            << QStringList{kStopped} << false << QString() << QString();
        // " digoil " finds the works key of job type 104 after trimming and comparing without
        // case; the plan "12,5" written with a comma is stored as 12.5, and the fact "abc" becomes
        // NULL without a box.
        QTest::newRow("works key compared without case, trimmed")
            << Company(a, QStringLiteral("Альфа")) + QStringLiteral("<Licenses>") +
                   Licence(a, QStringLiteral("ТОМ"), QStringLiteral("00009"), QStringLiteral("НЭ")) +
                   QStringLiteral("</Licenses><Production><Output LUID=\"ТОМ00009НЭ\" FieldName=\" digoil \" "
                                  "Plan=\"12,5\" "
                                  "Fact=\"abc\"/></Production>")
            << QStringList() << true
            << "SELECT JobPlan || '/' || ifnull(JobFakt, 'null') FROM GeolJob WHERE ID_JobType = 104"
            << "12.5/null";
        // "том00010нэ" equals "ТОМ00010НЭ" when case is ignored, so it raises one box naming the
        // second key, and only one licence with one deposit is stored; the import still succeeds.
        QTest::newRow("second licence with the same key (other case) is a record error")
            << Company(a, QStringLiteral("Альфа")) + QStringLiteral("<Licenses>") +
                   Licence(a, QStringLiteral("ТОМ"), QStringLiteral("00010"), QStringLiteral("НЭ")) +
                   Licence(a, QStringLiteral("том"), QStringLiteral("00010"), QStringLiteral("нэ")) +
                   QStringLiteral("</Licenses>")
            << QStringList{QStringLiteral("Лицензия том00010нэ встречается в файле повторно")} << true
            << "SELECT COUNT(*) || ' ' || (SELECT COUNT(*) FROM DepositInfo) FROM LicenseInfo"
            << "1 1";
        // StageLine 2147483647 is the largest 32-bit int, and a document goes on works line stage
        // line + 10, which cannot be held, so it is reported as out of range. "1.5" is no integer;
        // only the document with StageLine 1 is stored.
        QTest::newRow("stage line that overflows or is no number: record errors")
            << Company(a, QStringLiteral("Альфа")) + QStringLiteral("<Licenses>") +
                   Licence(a, QStringLiteral("ТОМ"), QStringLiteral("00011"), QStringLiteral("НЭ")) +
                   QStringLiteral(
                       "</Licenses><Volumes><Volume LUID=\"ТОМ00011НЭ\" FieldName=\"VolSeismic2D\" "
                       "Plan=\"1\"/>"
                       "</Volumes><Documents>"
                       "<Document LUID=\"ТОМ00011НЭ\" "
                       "StageLine=\"2147483647\"><Name>Большой</Name></Document>"
                       "<Document LUID=\"ТОМ00011НЭ\" StageLine=\"1.5\"><Name>Дробный</Name></Document>"
                       "<Document LUID=\"ТОМ00011НЭ\" StageLine=\"1\"><Name>Верный</Name></Document>"
                       "</Documents>")
            << QStringList{QStringLiteral("вне допустимых пределов"),
                           QStringLiteral("\"1.5\" не является целым числом")}
            << true << "SELECT group_concat(Name) FROM Documents"
            << "Верный";
        // Companies {A} and {B} fail on their years, so only {C} is stored. Licence 00012 fails on
        // 31 February, and 00013 on State "x", which the message calls ID_State, its column name.
        // Licence 00014 remains, with 01.03.2015 stored as 2015-03-01.
        QTest::newRow("values of the wrong type fail their records")
            << QStringLiteral(
                   "<Organizations><Organization GUID=\"{A}\"><YearInfo>две тысячи</YearInfo></Organization>"
                   "<Organization GUID=\"{B}\"><YearInfo>99999999999</YearInfo></Organization>"
                   "<Organization GUID=\"{C}\"><YearInfo>2015</YearInfo><Name>Гамма</Name></Organization>"
                   "</Organizations><Licenses>") +
                   Licence(QStringLiteral("{C}"), QStringLiteral("ТОМ"), QStringLiteral("00012"),
                           QStringLiteral("НЭ"), QStringLiteral("Томская область"),
                           QStringLiteral("<DateBegin>31.02.2015</DateBegin>")) +
                   Licence(QStringLiteral("{C}"), QStringLiteral("ТОМ"), QStringLiteral("00013"),
                           QStringLiteral("НЭ"), QStringLiteral("Томская область"),
                           QStringLiteral("<DateBegin>01.03.2015</DateBegin><State>x</State>")) +
                   Licence(QStringLiteral("{C}"), QStringLiteral("ТОМ"), QStringLiteral("00014"),
                           QStringLiteral("НЭ"), QStringLiteral("Томская область"),
                           QStringLiteral("<DateBegin>01.03.2015</DateBegin>")) +
                   QStringLiteral("</Licenses>")
            << QStringList{QStringLiteral("\"две тысячи\" поля YearInfo не является целым числом"),
                           QStringLiteral("\"99999999999\" поля YearInfo не является целым числом"),
                           QStringLiteral("\"31.02.2015\" поля DateBegin не является датой"),
                           QStringLiteral("\"x\" поля ID_State не является целым числом")}
            << true
            << "SELECT group_concat(c.Name || ' ' || l.LUID || ' ' || l.DateBegin) FROM LicenseInfo l JOIN "
               "Companys c ON c.ID = l.ID_Company"
            << "Гамма ТОМ00014НЭ 2015-03-01";
        // The name is stored character for character, and Companys still exists for the query to
        // read it, so the quotes, brackets and statement text stayed inside the value.
        QTest::newRow("texts with quotes and brackets stay texts")
            << QStringLiteral("<Organizations><Organization GUID=\"{A}\"><Name>O'Brien\"]); DROP TABLE "
                              "Companys; --</Name>"
                              "</Organization></Organizations>")
            << QStringList() << true << "SELECT Name FROM Companys"
            << "O'Brien\"]); DROP TABLE Companys; --";
        // The file is read in pieces of a megabyte: what lies past the first piece counts too.
        QTest::newRow("a file of several megabytes is read to its end")
            << QStringLiteral("<!-- ") + QString(3 << 20, QLatin1Char('x')) + QStringLiteral(" -->") +
                   Company(a, QStringLiteral("Альфа")) + QStringLiteral("<Licenses>") +
                   Licence(a, QStringLiteral("ТОМ"), QStringLiteral("00015"), QStringLiteral("НЭ")) +
                   QStringLiteral("</Licenses>")
            << QStringList() << true << "SELECT group_concat(LUID) FROM LicenseInfo"
            << "ТОМ00015НЭ";
    }
    // Runs one row of recordSetRules_data against a case file in the program folder.
    void recordSetRules()
    {
        QFETCH(QString, inner);
        QFETCH(QStringList, errors);
        QFETCH(bool, imported);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        const QString file = m_folder->Path() + QStringLiteral("case.xml");
        QVERIFY(WriteFile(file, Exchange(inner)));
        // The expected texts are queued in the row's order; AllAnswered below fails if any of them
        // was not shown.
        for (const QString& error : errors)
            m_messages->Expect(error.startsWith(kStopped) ? error : error);
        RecordingFileHost host;
        TDM_ImpExp importer(host);
        // The import's result must match the row's flag.
        QCOMPARE(importer.ImportXml(file), imported);
        QVERIFY2(m_messages->AllAnswered(), qPrintable(m_messages->PendingDescription()));
        // Every box, the one that stops the import included, must start with the record-error
        // prefix.
        for (const MessageBoxRequest& box : m_messages->shown)
            QVERIFY2(box.text.startsWith(kRecordError), qPrintable(box.text));
        QCOMPARE(host.busyDepth, 0);
        QVERIFY(m_progress->finished());
        // A failed import must leave the host "untouched", the marker as the only company and only
        // the database in the working folder; the row's query is then skipped.
        if (!imported) {
            QCOMPARE(host.currentFile, QStringLiteral("untouched"));
            QCOMPARE(
                DataFixtures::Value(DM->WorkingDatabasePath(), QStringLiteral("SELECT Name FROM Companys")),
                kMarker);
            QCOMPARE(WorkFiles(), QStringList(QStringLiteral("db.mdb")));
            return;
        }
        QCOMPARE(DataFixtures::Value(DM->WorkingDatabasePath(), query), expected);
    }

    // Files that cannot be imported end with the reason in the progress window, the
    // working data as they were and nothing left behind.
    void refusedFiles_data()
    {
        // kind selects how the body prepares the file; progressError is a text that the single new
        // progress message must contain.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("progressError");
        QTest::newRow("XML file missing") << "missing" << kNoInformation;
        QTest::newRow("XML file above the size limit") << "huge"
                                                       << "Файл обмена слишком велик";
        QTest::newRow("DOCTYPE with entities") << "doctype"
                                               << "DOCTYPE";
        QTest::newRow("malformed XML") << "malformed"
                                       << "Ошибка в XML-файле обмена";
        QTest::newRow("XML of another kind") << "foreign"
                                             << "не соответствует файлу преобразования";
        QTest::newRow("unknown encoding") << "encoding"
                                          << "Неизвестная кодировка";
        QTest::newRow("transformation file missing") << "noxtr"
                                                     << "Не найден файл преобразования";
        QTest::newRow("transformation file broken") << "badxtr"
                                                    << "Неверный файл преобразования";
        QTest::newRow("empty database template missing") << "notemplate"
                                                         << "Не удалось создать временную базу данных";
        QTest::newRow("archive with a wrong password") << "password" << kUnpackError;
        QTest::newRow("damaged archive") << "damaged" << kUnpackError;
        QTest::newRow("archive that is no zip") << "nozip" << kUnpackError;
        QTest::newRow("archive without report.xml") << "noreport" << kNoInformation;
        QTest::newRow("archive entries aiming outside and at the database") << "traversal" << kNoInformation;
    }
    void refusedFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, progressError);
        QTemporaryDir source;
        // The default file is report.xml in a temporary folder; some kinds switch to a missing
        // name or to data.wpz.
        const QString xml = source.filePath(QStringLiteral("report.xml"));
        const QString wpz = source.filePath(QStringLiteral("data.wpz"));
        const QByteArray example = ReadFile(Example(QStringLiteral("xml")));
        QString file = xml;
        if (kind == QLatin1String("missing")) {
            file = source.filePath(QStringLiteral("none.xml"));
        } else if (kind == QLatin1String("huge")) {
            QFile huge(xml); // sparse: refused by its size before it is read
            // resize lengthens the file to one byte over kMaxFileSize without writing any data, so
            // the size check alone decides the outcome.
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(TXmlTransformProvider::kMaxFileSize + 1));
        } else if (kind == QLatin1String("doctype")) {
            // Entity b expands to eight copies of a, 80 characters; the expected progress message
            // only has to mention DOCTYPE, so the file is refused at the declaration and nothing
            // is imported.
            QVERIFY(WriteFile(
                xml,
                "<?xml version=\"1.0\"?>\n<!DOCTYPE Exchange3ZK [<!ENTITY a \"aaaaaaaaaa\">"
                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<Exchange3ZK><Organizations>"
                "<Organization GUID=\"&b;\"><Name>&b;</Name></Organization></Organizations></Exchange3ZK>"));
        } else if (kind == QLatin1String("malformed")) {
            // Only the first half of the example is written, so the XML breaks off in the middle
            // of the document.
            QVERIFY(WriteFile(xml, example.left(example.size() / 2)));
        } else if (kind == QLatin1String("foreign")) {
            // Well-formed XML whose root is not Exchange3ZK.
            QVERIFY(WriteFile(xml, "<?xml version=\"1.0\"?><workbook><sheet/></workbook>"));
        } else if (kind == QLatin1String("encoding")) {
            // The declared encoding is one that no codec knows.
            QVERIFY(WriteFile(xml, "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><Exchange3ZK/>"));
        } else if (kind == QLatin1String("noxtr")) {
            QVERIFY(WriteFile(xml, example));
            // TransformationFile gives the path of a named transformation, and removing the
            // DigInfo one makes a later step fail.
            QVERIFY(QFile::remove(TDM_ImpExp::TransformationFile(QStringLiteral("DigInfo"))));
        } else if (kind == QLatin1String("badxtr")) {
            QVERIFY(WriteFile(xml, example));
            // The MainLic transformation is replaced by an empty transformation element.
            QVERIFY(
                WriteFile(TDM_ImpExp::TransformationFile(QStringLiteral("MainLic")), "<transformation/>"));
        } else if (kind == QLatin1String("notemplate")) {
            QVERIFY(WriteFile(xml, example));
            // Without the empty database template the temporary database cannot be created.
            QVERIFY(QFile::remove(m_folder->Path() + QStringLiteral("templates/data_tpl.dat")));
        } else if (kind == QLatin1String("password")) {
            QVERIFY(WriteFile(xml, example));
            // Encrypted with a password other than the one the importer uses.
            QVERIFY(ZipWithTool(wpz, source.path(), {QStringLiteral("report.xml")},
                                QStringLiteral("wrong password")));
            file = wpz;
        } else if (kind == QLatin1String("damaged")) {
            QVERIFY(WriteFile(xml, example));
            QVERIFY(ZipWithTool(wpz, source.path(), {QStringLiteral("report.xml")}, kPassword));
            QByteArray data = ReadFile(wpz);
            // XOR with 0x5A changes two neighbouring bytes at the middle of the archive, leaving
            // its size and its file name unchanged.
            data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 0x5A);
            data[data.size() / 2 + 1] = static_cast<char>(data[data.size() / 2 + 1] ^ 0x5A);
            QVERIFY(WriteFile(wpz, data));
            file = wpz;
        } else if (kind == QLatin1String("nozip")) {
            // Plain XML bytes stored under a .wpz name.
            QVERIFY(WriteFile(wpz, example));
            file = wpz;
        } else if (kind == QLatin1String("noreport")) {
            // The archive holds the example under another entry name.
            QVERIFY(WriteFile(source.filePath(QStringLiteral("other.xml")), example));
            QVERIFY(ZipWithTool(wpz, source.path(), {QStringLiteral("other.xml")}, kPassword));
            file = wpz;
        } else if (kind == QLatin1String("traversal")) {
            // The entry names point to the parent folder, to an absolute path, to the working
            // database's own file and to a name that only starts like report.xml; none of them is
            // report.xml, so the import finds no information.
            QVERIFY(ZipWithNames(wpz,
                                 {{QStringLiteral("../escaped.txt"), "outside"},
                                  {QStringLiteral("/tmp/stat3zk_absolute.txt"), "absolute"},
                                  {QStringLiteral("db.mdb"), "not a database"},
                                  {QStringLiteral("../report.xml.txt"), "near miss"}},
                                 kPassword.toUtf8()));
            file = wpz;
        }
        // A copy of report.xml left by an earlier import must not stand in for the archive's.
        QVERIFY(WriteFile(DM->WorkFolder + QStringLiteral("report.xml"), example));

        RecordingFileHost host;
        TDM_ImpExp importer(host);
        const bool archive = file.endsWith(QLatin1String(".wpz"));
        // Every kind must make the import return false.
        QVERIFY(!(archive ? importer.ImportWpz(file) : importer.ImportXml(file)));
        QVERIFY2(m_messages->shown.isEmpty(), qPrintable(m_messages->shown.value(0).text));
        QVERIFY(m_progress->failed());
        // Exactly one message may be added during the import, and it must carry the row's reason.
        const QStringList errors = m_progress->messages().mid(m_messagesBefore);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(progressError), qPrintable(errors.first()));
        QCOMPARE(m_progress->operation(), QStringLiteral("Операция завершена"));
        QCOMPARE(host.busyDepth, 0);
        QCOMPARE(host.currentFile, QStringLiteral("untouched"));
        // The host must never have been asked to load data.
        QCOMPARE(host.loads, 0);
        QCOMPARE(DataFixtures::Value(DM->WorkingDatabasePath(), QStringLiteral("SELECT Name FROM Companys")),
                 kMarker);
        const QStringList left = WorkFiles();
        // A refused archive still clears the report.xml written above, while a refused XML file
        // leaves it in place.
        QCOMPARE(left, archive ? QStringList(QStringLiteral("db.mdb"))
                               : QStringList({QStringLiteral("db.mdb"), QStringLiteral("report.xml")}));
        // Relative to the working folder this is its parent, where the first traversal entry would
        // have landed.
        QVERIFY(!QFileInfo::exists(QDir(DM->WorkFolder).filePath(QStringLiteral("../escaped.txt"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/stat3zk_absolute.txt")));
        QVERIFY(!ReadLogText(m_folder->Path()).contains(kPassword));
    }

    // The import holds its log entries while a step runs; whenever the user sees an outcome
    // (a record's error box, the end of the import, failed or not) the log on disk has it all.
    void logIsOnDiskAtEveryOutcome_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("import that succeeds after a record error") << false;
        QTest::newRow("import that fails in a later step") << true;
    }
    void logIsOnDiskAtEveryOutcome()
    {
        // Both rows carry a duplicate licence that shows one box; the failing row also removes a
        // transformation, so a later step fails.
        QFETCH(bool, fails);
        const QString a = QStringLiteral("{A0000000-0000-0000-0000-000000000001}");
        const QString file = m_folder->Path() + QStringLiteral("case.xml");
        QVERIFY(WriteFile(
            file, Exchange(Company(a, QStringLiteral("Альфа")) + QStringLiteral("<Licenses>") +
                           Licence(a, QStringLiteral("ТОМ"), QStringLiteral("00010"), QStringLiteral("НЭ")) +
                           Licence(a, QStringLiteral("том"), QStringLiteral("00010"), QStringLiteral("нэ")) +
                           QStringLiteral("</Licenses><Production><Output LUID=\"ТОМ00010НЭ\" "
                                          "FieldName=\"DigOil\" Plan=\"12.5\"/></Production>"))));
        // Without the ProjInfoDocs transformation a step after the works lines fails, and so does
        // the whole import.
        if (fails)
            QVERIFY(QFile::remove(TDM_ImpExp::TransformationFile(QStringLiteral("ProjInfoDocs"))));
        QStringList logAtBox;
        // The log is read at the moment the box appears, to show that everything written before
        // the error is on disk by then.
        m_messages->onPresent = [&](const MessageBoxRequest&) {
            logAtBox.append(ReadLogText(m_folder->Path()));
        };
        m_messages->Expect(QStringLiteral("Лицензия том00010нэ встречается в файле повторно"));
        RecordingFileHost host;
        TDM_ImpExp importer(host);
        QCOMPARE(importer.ImportXml(file), !fails);
        QVERIFY2(m_messages->AllAnswered(), qPrintable(m_messages->PendingDescription()));

        // At the box: the licence before it, its result, and the error itself.
        QCOMPARE(logAtBox.size(), 1);
        const QString atBox = logAtBox.first();
        // The deposit insert of the first licence, with its success line, must already be on disk
        // when the box appears; the name "Участок 00010" comes from the Licence helper's %4.
        QVERIFY(atBox.contains(
            QStringLiteral("INSERT INTO DepositInfo ([ID], [ID_LICENSE], [NAME]) VALUES (1, 1, "
                           "'Участок 00010')\r\n\r\n * Запрос выполнен успешно (1 ")));
        // The duplicate-licence error must be the last thing written before the box.
        QVERIFY(atBox.endsWith(QStringLiteral("Лицензия том00010нэ встречается в файле повторно и не "
                                              "импортирована\r\n\r\n")));
        // When the import is over: the works row of the step after the box, and the end.
        const QString log = ReadLogText(m_folder->Path());
        // The DigOil output's works insert comes after the box, so finding it shows that the log
        // was written again once the import was over.
        QVERIFY(log.contains(
            QStringLiteral("INSERT INTO GeolJob ([ID_DEPOSIT], [ID_JOBTYPE], [TITLE], [LINENUM], "
                           "[UNIT], [JOBPLAN], [JOBFAKT]) VALUES (1, ")));
        if (fails) {
            // The failing row must log the import error with the file's path.
            QVERIFY(log.contains(QStringLiteral("Ошибка импорта файла \"") + file));
        } else {
            // The succeeding row must log the result of the final query over job categories 6, 7
            // and 8.
            QVERIFY(
                log.contains(QStringLiteral("AND jt.ID_JobCategory IN (6, 7, 8)\r\n\r\n * Запрос выполнен "
                                            "успешно (")));
        }
    }

    // Works lines are written several in one statement: one the database refuses is still an
    // error of its own record, shown after the lines before it and before the lines after it,
    // and the others are stored.
    void refusedWorksLineAmongOthers()
    {
        // Adds a trigger to the template database that aborts any GeolJob insert with JobPlan 13;
        // the refusal shown below shows that the import's database gets it too. The statement
        // returns no value, so the result is empty.
        QVERIFY(DataFixtures::Value(m_folder->Path() + QStringLiteral("templates/data_tpl.dat"),
                                    QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON GeolJob WHEN "
                                                   "NEW.JobPlan = 13 BEGIN SELECT RAISE(ABORT, 'отказано'); "
                                                   "END"))
                    .isEmpty());
        const QString a = QStringLiteral("{A}");
        QString works;
        const QStringList keys = {QStringLiteral("VolSeismic2D"),      QStringLiteral("VolSeismic3D"),
                                  QStringLiteral("VolSearchDrilling"), QStringLiteral("VolExplDrilling"),
                                  QStringLiteral("VolSearchWells"),    QStringLiteral("VolExplWells")};
        // Six volumes, plans 11 to 16 in key order, so the third key, at index 2, gets the refused
        // plan 13.
        for (int i = 0; i < keys.size(); ++i)
            works += QStringLiteral("<Volume LUID=\"ТОМ00020НЭ\" FieldName=\"%1\" Plan=\"%2\"/>")
                         .arg(keys.at(i))
                         .arg(11 + i);
        const QString file = m_folder->Path() + QStringLiteral("case.xml");
        QVERIFY(WriteFile(
            file, Exchange(Company(a, QStringLiteral("Альфа")) + QStringLiteral("<Licenses>") +
                           Licence(a, QStringLiteral("ТОМ"), QStringLiteral("00020"), QStringLiteral("НЭ")) +
                           QStringLiteral("</Licenses><Volumes>") + works + QStringLiteral("</Volumes>"))));
        QStringList logAtBox;
        m_messages->onPresent = [&](const MessageBoxRequest&) {
            logAtBox.append(ReadLogText(m_folder->Path()));
        };
        m_messages->Expect(kRecordError + QStringLiteral("отказано"));
        RecordingFileHost host;
        TDM_ImpExp importer(host);
        QVERIFY(importer.ImportXml(file));
        QVERIFY2(m_messages->AllAnswered(), qPrintable(m_messages->PendingDescription()));
        // Plan 13 is missing and the five others are stored, in id order.
        QCOMPARE(DataFixtures::Value(DM->WorkingDatabasePath(),
                                     QStringLiteral("SELECT group_concat(JobPlan) FROM (SELECT JobPlan FROM "
                                                    "GeolJob WHERE JobPlan IS NOT NULL ORDER BY ID)")),
                 QStringLiteral("11.0,12.0,14.0,15.0,16.0"));

        // At the box the log ends with the refused line and its error; the lines after it
        // come after the box.
        QCOMPARE(logAtBox.size(), 1);
        const QString atBox = logAtBox.first();
        // line(plan) matches the end of a GeolJob insert with that plan and an empty fact:
        // line(12) is ", 12, NULL)" followed by two CRLFs.
        const auto line = [](int plan) { return QStringLiteral(", %1, NULL)\r\n\r\n").arg(plan); };
        QVERIFY(atBox.contains(line(12) + QStringLiteral(" * Запрос выполнен успешно (1 ")));
        QVERIFY(atBox.contains(
            line(13) +
            QStringLiteral("!!! Модуль импорта WPZ/XML: Во время выполнения запроса произошла ошибка !!!")));
        QVERIFY(!atBox.contains(line(14)));
        const QString log = ReadLogText(m_folder->Path());
        QVERIFY(log.indexOf(line(14)) > log.indexOf(QStringLiteral("отказано")));
        // Six inserts are logged, the refused one included.
        QCOMPARE(log.count(QStringLiteral("INSERT INTO GeolJob ([ID_DEPOSIT]")), 6);
    }

    // A record set whose transformation lacks a field the import needs fails record by record.
    void recordSetWithoutANeededField()
    {
        // Removing the LUID field from the ProjInfo transformation leaves every stage record
        // unable to find its licence.
        const QString xtr = TDM_ImpExp::TransformationFile(QStringLiteral("ProjInfo"));
        QByteArray text = ReadFile(xtr);
        text.replace("<field name=\"LUID\" from=\"@LUID\"/>", "");
        QVERIFY(WriteFile(xtr, text));
        // One box for each of the example's 13 stage records.
        for (int i = 0; i < 13; ++i) // the example's stage records
            m_messages->Expect(kRecordError + QStringLiteral("Поле \"LUID\" не найдено"));
        RecordingFileHost host;
        TDM_ImpExp importer(host);
        QVERIFY(importer.ImportXml(Example(QStringLiteral("xml"))));
        QVERIFY2(m_messages->AllAnswered(), qPrintable(m_messages->PendingDescription()));
        // The stage lines exist all the same, made empty by the completion.
        QCOMPARE(DataFixtures::Value(
                     DM->WorkingDatabasePath(),
                     QStringLiteral("SELECT COUNT(*) || '/' || COUNT(DatePlan) FROM ProjectsInfo")),
                 QStringLiteral("28/0"));
    }

    // Field names come from the transformation: only columns of the target table are written.
    void fieldsThatAreNoColumnsAreLeftOut()
    {
        // Adds a field whose name holds bracket text, a field named "id" and a field named
        // "Unknown".
        const QString xtr = TDM_ImpExp::TransformationFile(QStringLiteral("Organization"));
        QByteArray text = ReadFile(xtr);
        text.replace("</transformation>",
                     "<field name=\"Name], [YearInfo\" from=\"Name\"/><field name=\"id\" from=\"YearInfo\"/>"
                     "<field name=\"Unknown\" from=\"Name\"/></transformation>");
        QVERIFY(WriteFile(xtr, text));
        RecordingFileHost host;
        TDM_ImpExp importer(host);
        QVERIFY(importer.ImportXml(Example(QStringLiteral("xml"))));
        QVERIFY2(m_messages->shown.isEmpty(), qPrintable(m_messages->shown.value(0).text));
        // The companies keep ids 1 and 2 and the year 2015, so none of the added fields changed a
        // column.
        QCOMPARE(
            DataFixtures::Value(DM->WorkingDatabasePath(),
                                QStringLiteral("SELECT group_concat(ID || ' ' || YearInfo) FROM Companys")),
            QStringLiteral("1 2015,2 2015"));
        const QString log = ReadLogText(m_folder->Path());
        // The log names each field that is no column of Companys, with the name exactly as the
        // transformation gives it.
        QVERIFY(log.contains(
            QStringLiteral("Импорт: поле \"Name], [YearInfo\" не является столбцом таблицы Companys")));
        QVERIFY(
            log.contains(QStringLiteral("Импорт: поле \"Unknown\" не является столбцом таблицы Companys")));
    }

    void readsWindows1251Files()
    {
        // The declaration is changed to windows-1251, and the em dash is replaced because that
        // code page cannot hold it.
        QString text = QString::fromUtf8(ReadFile(Example(QStringLiteral("xml"))));
        text.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"windows-1251\""));
        text.replace(QStringLiteral("—"), QStringLiteral("-")); // not in the code page
        const QString file = m_folder->Path() + QStringLiteral("cp1251.xml");
        // The text is encoded in Windows-1251 so that the bytes match the new declaration.
        QVERIFY(WriteFile(file, QTextCodec::codecForName("Windows-1251")->fromUnicode(text)));
        RecordingFileHost host;
        TDM_ImpExp importer(host);
        QVERIFY(importer.ImportXml(file));
        QCOMPARE(DataFixtures::Value(DM->WorkingDatabasePath(),
                                     QStringLiteral("SELECT group_concat(Name, '; ') FROM Companys")),
                 QStringLiteral("Берёзовый Яр Нефть; Камнеозёрская геологическая компания"));
    }

    // The archive password is a setting; the built-in one is only its default.
    void archivePasswordFromTheSettings()
    {
        // Builds an archive of the example with a password of its own and names that password in
        // the settings file of the program folder.
        QTemporaryDir source;
        QVERIFY(WriteFile(source.filePath(QStringLiteral("report.xml")),
                          ReadFile(Example(QStringLiteral("xml")))));
        const QString wpz = source.filePath(QStringLiteral("own.wpz"));
        QVERIFY(
            ZipWithTool(wpz, source.path(), {QStringLiteral("report.xml")}, QStringLiteral("Пароль-2016")));
        QVERIFY(WriteFile(m_folder->Path() + QStringLiteral("stat3zk.ini"),
                          "[exchange]\nArchivePassword=Пароль-2016\n"));
        RecordingFileHost host;
        TDM_ImpExp importer(host);
        QVERIFY(importer.ImportWpz(wpz));
        // Once the setting exists, the built-in password no longer opens the shipped example.
        QVERIFY(!importer.ImportWpz(Example(QStringLiteral("wpz")))); // the default no longer opens
        // The password from the settings must not be logged either.
        QVERIFY(!ReadLogText(m_folder->Path()).contains(QStringLiteral("Пароль-2016")));
    }

private:
    // Owns the per-test program folder; it is reset last in cleanup, after everything that keeps
    // files open in it.
    std::unique_ptr<TestProgramFolder> m_folder;
    // Owns the TDM created in init for each test.
    std::unique_ptr<TDM> m_dm;
    // Records the boxes shown during one test; it is replaced in every init.
    std::unique_ptr<ScriptedMessages> m_messages;
    // Points to the shared progress window; the test does not own it.
    SilentProgress* m_progress = nullptr;
    // Number of progress messages present before the test, so refusedFiles can read only the
    // messages added during it.
    int m_messagesBefore = 0;
};

// Creates a QCoreApplication without a GUI and runs every private slot as a test; the .moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestImport)
#include "TestImport.moc"
