// Data files distorted as a damaged disk or an attacker would leave them, fed to both
// command-line exports. Each must either be refused (exit 1 with the program's message) or
// give a workbook that opens: no template tag left on a visible sheet, sheet names a
// spreadsheet program accepts, date cells inside the calendar. The program's working folder
// is gone afterwards either way.
#include "../../bench/SampleData.h"
#include "support/CalcSheets.h"
#include "support/DataFixtures.h"
#include "support/TestEnvironment.h"

#include "data/DM.h"
#include "files/DataArchive.h"
#include "reports/XlsxWorkbook.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <QUuid>

namespace {

// Runs the statements on the database file.
bool Apply(const QString& path, const QStringList& statements)
{
    // A fresh connection name on each call, so a call never reuses a name that is still
    // registered.
    const QString name = QStringLiteral("hostile_") + QUuid::createUuid().toString();
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // If the file does not open, ok is false and no statement runs.
        ok = db.open();
        QSqlQuery query(db);
        for (const QString& statement : statements)
            if (ok && !query.exec(statement)) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                ok = false;
            }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// What is wrong with a sheet name in a spreadsheet program's eyes; empty when nothing.
QString SheetNameProblem(const QString& name)
{
    // A name must be 1 to 31 UTF-16 units long. An empty name reports "length 0".
    if (name.isEmpty() || name.size() > 31)
        return QStringLiteral("length %1").arg(name.size());
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("apostrophe at an end");
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // Refuses []:*?/\, control characters below U+0020 and the noncharacters U+FFFE and
        // U+FFFF. The code is shown as four hex digits, so char(1) reports U+0001.
        if (QStringLiteral("[]:*?/\\").contains(name[i]) || c < 0x20 || c == 0xFFFE || c == 0xFFFF)
            return QStringLiteral("character U+%1").arg(c, 4, 16, QLatin1Char('0'));
        if (QChar::isHighSurrogate(c)) {
            // A high surrogate must be followed by a low one, and ++i then skips the pair as one
            // character.
            if (i + 1 >= name.size() || !QChar::isLowSurrogate(name[i + 1].unicode()))
                return QStringLiteral("lone high surrogate");
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return QStringLiteral("lone low surrogate");
        }
    }
    return QString();
}

// Every fault of a produced workbook, one per line; empty when it is sound.
QString WorkbookFaults(const QString& path)
{
    TXlsxWorkbook book;
    // A workbook that does not open reports that as its only fault.
    try {
        book.Open(path);
    } catch (const std::exception& e) {
        return QStringLiteral("does not open: ") + QString::fromUtf8(e.what());
    }
    // A tag is text in angle brackets with no bracket inside, so a template field left in a cell
    // matches.
    static const QRegularExpression tag(QStringLiteral("<[^<>]+>"));
    QStringList faults;
    QSet<QString> names;
    // Sheets are numbered from 1.
    for (int s = 1; s <= book.SheetCount(); ++s) {
        book.SetActiveSheet(s);
        const QString name = book.SheetName();
        const QString problem = SheetNameProblem(name);
        if (!problem.isEmpty())
            faults << QStringLiteral("sheet %1: name %2").arg(s).arg(problem);
        // Names are compared case-folded, so two names that differ only in case count as
        // duplicates.
        if (names.contains(name.toCaseFolded()))
            faults << QStringLiteral("sheet %1: name «%2» twice").arg(s).arg(name);
        // Inserted after the check, so only the second and later uses of a name are reported.
        names.insert(name.toCaseFolded());
        // The template sheets stay in the workbook, very hidden, with their tags.
        if (book.SheetVisibility() == TXlsxWorkbook::Visibility::VeryHidden)
            continue;
        // Each row is scanned up to its own last column, not the widest row's.
        for (int row = 1; row <= book.RowCount(); ++row)
            for (int col = 1; col <= book.LastColumnInRow(row); ++col) {
                const QVariant value = book.GetCellValue(row, col);
                const QString where =
                    QStringLiteral("sheet %1 «%2» R%3C%4").arg(s).arg(name).arg(row).arg(col);
                const int type = value.metaType().id();
                // Only string cells are searched for tags.
                if (type == QMetaType::QString && tag.match(value.toString()).hasMatch())
                    faults << where + QStringLiteral(": tag left in «%1»").arg(value.toString());
                // A date comes from a date or datetime value. Any other non-empty, non-string
                // value in a date-styled cell is itself a fault.
                QDate date;
                if (type == QMetaType::QDate)
                    date = value.toDate();
                else if (type == QMetaType::QDateTime)
                    date = value.toDateTime().date();
                else if (!value.isNull() && book.IsDateStyle(book.GetCellStyle(row, col)) &&
                         type != QMetaType::QString)
                    faults << where + QStringLiteral(": date cell holds %1").arg(value.toString());
                // Dates must fall in years 1900 to 9999. Cells that held no date leave date
                // invalid and are skipped.
                if (date.isValid() && (date.year() < 1900 || date.year() > 9999))
                    faults << where + QStringLiteral(": date %1").arg(date.toString(Qt::ISODate));
            }
    }
    // An empty string means no fault was found.
    return faults.join(QLatin1Char('\n'));
}

// The two command-line switches each test runs; both take a data file and an output path.
const QString kForm = QStringLiteral("--export-form");
const QString kSummary = QStringLiteral("--export-summary");

// A licence key whose 31st UTF-16 unit is the first half of a surrogate pair.
const QString kSurrogateSeries = QStringLiteral("'") + QString(30, QChar(0x0416)) +
                                 QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("'");

} // namespace

// Runs both command-line exports against copies of one sound data file, each altered by SQL. Each
// export must either refuse with the expected message or write a workbook in which WorkbookFaults
// finds nothing.
class TestHostileFiles : public QObject
{
    Q_OBJECT

private:
    // Holds the base file, the altered copies and the exports' outputs until the test case ends.
    QTemporaryDir m_dir;
    QString m_base; // a sound plain data file with three licences
    QString m_workbook;
    // Standard error of the last export, plus any leftover files, for failure messages.
    QString m_errors;

    // Runs one export with a private temporary folder; returns the exit code and checks
    // that the program left nothing there.
    int Export(const QString& command, const QString& dataFile, const QString& out)
    {
        // Each export gets its own temporary folder through TMPDIR, so anything left there belongs
        // to that run.
        QTemporaryDir temp;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        // Arguments are the switch, the data file and the output path.
        program.start(QStringLiteral(STAT3ZK_EXECUTABLE), {command, dataFile, out});
        // Gives the export four minutes; a run still going by then returns -1.
        if (!program.waitForFinished(240000))
            return -1;
        m_errors = QString::fromLocal8Bit(program.readAllStandardError());
        const QStringList left =
            QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Leftovers override the exit code: -2 whether the program succeeded or not.
        if (!left.isEmpty()) {
            m_errors += QStringLiteral("\nleft in the temporary folder: ") + left.join(QStringLiteral(", "));
            return -2;
        }
        // A crash gives -1, so it can never pass as exit 0 or 1.
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    QString Distorted(const QString& name, const QStringList& statements)
    {
        const QString path = m_dir.filePath(name + QStringLiteral(".3zk"));
        // QFile::copy does not overwrite, so a copy from an earlier run is removed first.
        QFile::remove(path);
        if (!QFile::copy(m_base, path))
            return QString();
        // The copy is made writable for its owner, so the statements can change it.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // An empty path means the copy or a statement failed, and callers check for that.
        return Apply(path, statements) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        TestProgramFolder folder;
        TDM dm;
        SampleData::Options options;
        options.licences = 3;
        SampleData::Fill(DM->DB, options);
        // The database is closed before its file is copied, so the copy holds the data just
        // written.
        DM->DB.Close();
        m_base = m_dir.filePath(QStringLiteral("base.3zk"));
        QVERIFY(QFile::copy(DM->WorkingDatabasePath(), m_base));
    }

    // Both exports of each distorted file: exit 0 with a sound workbook, or exit 1 with the
    // program's message. An empty message means the export must succeed.
    void distortedFiles_data()
    {
        // An empty message column means that export must succeed.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("formMessage");
        QTest::addColumn<QString>("summaryMessage");

        // Only the summary export refuses a year it cannot use; the form export must still
        // succeed.
        const QString yearRefused = QStringLiteral("сводную таблицу построить нельзя");
        QTest::newRow("sound file") << QStringList() << QString() << QString();
        // Years at both integer limits, a real far past any integer, and a word.
        QTest::newRow("year at the integer limit")
            << QStringList{QStringLiteral("UPDATE Companys SET YearInfo = 2147483647")} << QString()
            << yearRefused;
        QTest::newRow("year below the integer limit")
            << QStringList{QStringLiteral("UPDATE Companys SET YearInfo = -2147483648")} << QString()
            << yearRefused;
        QTest::newRow("year far beyond any integer")
            << QStringList{QStringLiteral("UPDATE Companys SET YearInfo = 1e300")} << QString()
            << yearRefused;
        QTest::newRow("year as a word")
            << QStringList{QStringLiteral("UPDATE Companys SET YearInfo = 'двадцать'")} << QString()
            << yearRefused;
        // The value is 30 letters and then a surrogate pair, so cutting the name at 31 units would
        // split the pair.
        QTest::newRow("sheet name cut inside a surrogate pair")
            << QStringList{QStringLiteral("UPDATE LicenseInfo SET Series = %1").arg(kSurrogateSeries)}
            << QString() << QString();
        // The value starts with an apostrophe and holds every refused character, char(1), U+FFFF
        // and U+FFFE. Type becomes a single apostrophe.
        QTest::newRow("sheet name of forbidden characters")
            << QStringList{QStringLiteral("UPDATE LicenseInfo SET Series = '''[a]:*?/\\' || char(1) || "
                                          "char(65535) || char(65534), Number = NULL, Type = ''''")}
            << QString() << QString();
        // The doubled quotes leave a value of two apostrophes and nothing else.
        QTest::newRow("sheet name of apostrophes only")
            << QStringList{QStringLiteral(
                   "UPDATE LicenseInfo SET Series = '''''', Number = NULL, Type = NULL")}
            << QString() << QString();
        // The value is 30 letters, an apostrophe and x, so a cut at 31 units would end on the
        // apostrophe.
        QTest::newRow("an apostrophe where the name is cut")
            << QStringList{QStringLiteral(
                               "UPDATE LicenseInfo SET Series = '%1''x', Number = NULL, Type = NULL")
                               .arg(QString(30, QLatin1Char('a')))}
            << QString() << QString();
        // Every licence has the same key, so any names derived from it would clash.
        QTest::newRow("one key on every licence")
            << QStringList{QStringLiteral("UPDATE LicenseInfo SET Series = 'ХМН', Number = '00001', Type = "
                                          "'НЭ', LUID = 'ХМН00001НЭ'")}
            << QString() << QString();
        QTest::newRow("works lines missing from JobTypes")
            << QStringList{QStringLiteral("DELETE FROM JobTypes WHERE ID_JobCategory IN (9, 10, 11, 13, 15)")}
            << QString() << QString();
        QTest::newRow("every line of JobTypes deleted")
            << QStringList{QStringLiteral("DELETE FROM JobTypes")} << QString() << QString();
        QTest::newRow("works lines in another category")
            << QStringList{QStringLiteral(
                   "UPDATE JobTypes SET ID_JobCategory = 99 WHERE ID_JobCategory = 13")}
            << QString() << QString();
        QTest::newRow("line numbers changed")
            << QStringList{QStringLiteral("UPDATE JobTypes SET LineNum = LineNum || 'x'")} << QString()
            << QString();
        // Dates stored as numbers rather than texts, 1e300 included.
        QTest::newRow("dates that are numbers")
            << QStringList{QStringLiteral("UPDATE DepositInfo SET DatePlan = 20240101, DateFact = 2460000.5"),
                           QStringLiteral("UPDATE ProjectsInfo SET DatePlan = 2459000, DateFakt = 20200101"),
                           QStringLiteral(
                               "UPDATE LicenseInfo SET DateEnd = 20991231, FirstLicRegDate = 1e300 "
                               "WHERE ID = (SELECT MIN(ID) FROM LicenseInfo)")}
            << QString() << QString();
        // Texts that are not dates or fall outside the calendar: 'now', year 1, month 13 day 45, a
        // five-digit year, and the day before 1900.
        QTest::newRow("dates that are odd texts")
            << QStringList{QStringLiteral("UPDATE DepositInfo SET DatePlan = 'now', DateFact = '0001-01-01'"),
                           QStringLiteral("UPDATE ProjectsInfo SET DatePlan = '2024-13-45', DateFakt = "
                                          "'+12345-01-01'"),
                           QStringLiteral("UPDATE LicenseInfo SET DateEnd = 'now', FirstLicRegDate = "
                                          "'1899-12-31'")}
            << QString() << QString();
        // Values beyond the double range, a subnormal 1e-320, a word, and a blob.
        QTest::newRow("numbers out of range")
            << QStringList{QStringLiteral("UPDATE GeolJob SET JobPlan = 9e999, JobFakt = -9e999, JobPlan1 = "
                                          "'много', JobFakt1 = 1e-320"),
                           QStringLiteral("UPDATE ZapasJob SET JobFirstLic = 9e999, JobYearEnd = X'00FF'")}
            << QString() << QString();
        // A NUL, a bell and the noncharacter U+FFFF inside texts, and a name that is a single NUL.
        QTest::newRow("texts with NUL and control characters")
            << QStringList{QStringLiteral("UPDATE LicenseInfo SET Name = 'a' || char(0) || 'b' || char(7), "
                                          "ProductType = char(65535) || 'нефть'"),
                           QStringLiteral("UPDATE DepositInfo SET Name = char(0)")}
            << QString() << QString();
        // Without the JobTypes table, the form export must refuse with this message while the
        // summary must succeed.
        QTest::newRow("JobTypes missing")
            << QStringList{QStringLiteral("DROP TABLE JobTypes")}
            << QStringLiteral("Ошибка передачи данных в Microsoft Excel!") << QString();
    }
    void distortedFiles()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, formMessage);
        QFETCH(QString, summaryMessage);
        // Each row's file is named after its tag, with spaces turned into underscores.
        const QString file = Distorted(
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')),
            statements);
        QVERIFY(!file.isEmpty());
        // The same altered file goes through both exports in turn.
        for (const auto& [command, message] :
             {std::pair(kForm, formMessage), std::pair(kSummary, summaryMessage)}) {
            const QString out = m_dir.filePath(QStringLiteral("out.xlsx"));
            // Removed first, so a refusing run can be shown to have written nothing.
            QFile::remove(out);
            const int exit = Export(command, file, out);
            if (message.isEmpty()) {
                QVERIFY2(exit == 0, qPrintable(command + QLatin1Char(' ') + m_errors));
                const QString faults = WorkbookFaults(out);
                QVERIFY2(faults.isEmpty(), qPrintable(command + QLatin1Char('\n') + faults));
            } else {
                QVERIFY2(exit == 1, qPrintable(command + QLatin1Char(' ') + m_errors));
                QVERIFY2(m_errors.contains(message), qPrintable(command + QLatin1Char(' ') + m_errors));
                // A refusal must leave no workbook behind.
                QVERIFY(!QFileInfo::exists(out));
            }
        }
    }

    // A zipped data file without its database entry says so instead of naming a missing
    // file of the program's working folder.
    void archiveWithoutDatabase()
    {
        // Stores the database under the entry name db.mdb, so the archive has no db.3zk entry.
        const QString zipped = m_dir.filePath(QStringLiteral("без данных.3zz"));
        QString error;
        QCOMPARE(DataArchive::WriteSingleEntry(zipped, m_base, QStringLiteral("db.mdb"), &error),
                 DataArchive::WriteResult::Written);
        const QString out = m_dir.filePath(QStringLiteral("none.xlsx"));
        QCOMPARE(Export(kSummary, zipped, out), 1);
        QVERIFY2(m_errors.contains(QStringLiteral("нет файла данных «db.3zk»")), qPrintable(m_errors));
        // The message must not name a path in the program's working folder.
        QVERIFY2(!m_errors.contains(QStringLiteral("~form3zk_")), qPrintable(m_errors));
        QVERIFY(!QFileInfo::exists(out));
    }

    // An older file (converted on opening) whose texts hold a NUL keeps its rows.
    void conversionOfTextsWithNul()
    {
        TestProgramFolder folder;
        const QString old = m_dir.filePath(QStringLiteral("старый.3zk"));
        QStringList statements = DataFixtures::CompanyRow(1, 2015);
        statements << QStringLiteral("UPDATE Companys SET Name = 'Ром' || char(0) || 'ашка'")
                   << QStringLiteral(
                          "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Name, Series, "
                          "Number, Type, DateBegin, ProductType) VALUES (1, 1, 1, 'ХМН00001НЭ', "
                          "'Участок' || char(0), 'ХМН', '00001', 'НЭ', '2010-01-01', 'нефть')");
        // Written in format 2.0, which the export converts on opening; the company and licence
        // texts hold NULs.
        QVERIFY(DataFixtures::MakeDataFile(old, QStringLiteral("2.0"), QStringLiteral("3zk"), statements));
        const QString out = m_dir.filePath(QStringLiteral("old.xlsx"));
        QVERIFY2(Export(kForm, old, out) == 0, qPrintable(m_errors));
        TXlsxWorkbook book;
        book.Open(out);
        // The third sheet carries the licence's key, showing that the licence whose name holds a
        // NUL survived conversion.
        QCOMPARE(book.SheetCount(), 3);
        book.SetActiveSheet(3);
        QCOMPARE(book.SheetName(), QStringLiteral("ХМН00001НЭ"));
        QVERIFY(WorkbookFaults(out).isEmpty());
    }

    // The workbooks of the worst of the files above, as LibreOffice reads them.
    void distortedFormInCalc()
    {
        // Three changes at once: the surrogate-cut series on one licence, numeric deposit dates,
        // and one works category removed.
        const QString file = Distorted(
            QStringLiteral("calc"),
            {QStringLiteral("UPDATE LicenseInfo SET Series = %1 WHERE ID = (SELECT MIN(ID) FROM LicenseInfo)")
                 .arg(kSurrogateSeries),
             QStringLiteral("UPDATE DepositInfo SET DatePlan = 20240101, DateFact = 2460000.5"),
             QStringLiteral("DELETE FROM JobTypes WHERE ID_JobCategory = 11")});
        QVERIFY(!file.isEmpty());
        // A separate folder for the output and for CalcSheets' own work.
        QTemporaryDir office;
        const QString out = office.filePath(QStringLiteral("calc.xlsx"));
        QVERIFY2(Export(kForm, file, out) == 0, qPrintable(m_errors));
        // Each sheet as LibreOffice reads it, keyed by its name.
        const QMap<QString, QString> sheets = CalcSheets(out, office.path());
        QCOMPARE(sheets.size(), 5);
        bool found = false;
        for (auto it = sheets.begin(); it != sheets.end(); ++it) {
            // The cut sheet is found by its 30-letter prefix, whatever the export did with the
            // split pair.
            if (it.key().startsWith(QString(30, QChar(0x0416)))) {
                found = true;
                // No template field was left on that sheet.
                QVERIFY2(!it.value().contains(QStringLiteral("_JobPlan>")), qPrintable(it.value()));
                // The deposits' dates were numbers: no date, so dashes.
                QVERIFY2(it.value().contains(QStringLiteral(",---,---")), qPrintable(it.value()));
            }
        }
        // On failure, the names of all sheets are listed.
        QVERIFY2(found, qPrintable(sheets.keys().join(QLatin1Char('|'))));
    }
};

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "TestHostileFiles.moc"
