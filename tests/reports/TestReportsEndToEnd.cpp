// Both reports from the command line, as a user or a script runs them, and the workbooks
// opened by LibreOffice Calc: the cells are checked in LibreOffice's own reading.
#include "../../bench/SampleData.h"
#include "support/CalcSheets.h"
#include "support/TestEnvironment.h"

#include "data/DM.h"
#include "files/DataArchive.h"
#include "reports/XlsxWorkbook.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the built program through QProcess as a separate process. initTestCase writes the two input
// files into m_dir, and every later case reads them, so the cases rely on initTestCase having run
// first.
class TestReportsEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Holds the sample data files and every workbook the cases write. QTemporaryDir removes it
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    // The plain file is a copy of the sample database. The zipped file packs that copy as its
    // single entry, db.3zk. Both names are Cyrillic, so the program is always given non-ASCII
    // paths.
    QString m_plainFile, m_zippedFile;

    // Returns -1 if the program has not finished within 120 seconds or did not exit normally, and
    // its exit code otherwise. Standard error is read only when errors is given.
    int Run(const QStringList& arguments, QString* errors = nullptr)
    {
        QProcess program;
        // With separate channels, standard output never mixes into the error text that the failure
        // cases search.
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QStringLiteral(STAT3ZK_EXECUTABLE), arguments);
        if (!program.waitForFinished(120000))
            return -1;
        if (errors)
            *errors = QString::fromLocal8Bit(program.readAllStandardError());
        // After a crash exitCode() carries no meaning, so a crash is reported as -1, the same as a
        // timeout.
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        TestProgramFolder folder;
        TDM dm;
        SampleData::Options options;
        // Three licences give the summary rows numbered 1 to 3, and the form one licence sheet
        // each.
        options.licences = 3;
        options.awkwardTexts = true;
        SampleData::Fill(DM->DB, options);
        // The database is closed before the working file is copied, so the copy is not taken from
        // a file still open here.
        DM->DB.Close();
        m_plainFile = m_dir.filePath(QStringLiteral("данные.3zk"));
        QVERIFY(QFile::copy(DM->WorkingDatabasePath(), m_plainFile));
        m_zippedFile = m_dir.filePath(QStringLiteral("данные.3zz"));
        QString error;
        // The form case reads this archive and the summary case reads the plain file, so both
        // kinds of input go through the program.
        QCOMPARE(DataArchive::WriteSingleEntry(m_zippedFile, m_plainFile, QStringLiteral("db.3zk"), &error),
                 DataArchive::WriteResult::Written);
    }

    void formInCalc()
    {
        const QString out = m_dir.filePath(QStringLiteral("form.xlsx"));
        QCOMPARE(Run({QStringLiteral("--export-form"), m_zippedFile, out}), 0);
        // CalcSheets gives each sheet's text keyed by sheet name: rows separated by newlines,
        // cells by commas.
        const QMap<QString, QString> sheets = CalcSheets(out, m_dir.path());
        // Three licences make five sheets: the title sheet, the hidden template and one sheet per
        // licence.
        QCOMPARE(sheets.size(), 5); // the hidden licence template is a sheet too
        const QString title = sheets.value(QStringLiteral("Титульный лист"));
        QVERIFY2(title.contains(QStringLiteral("\nза 2024 год,")), qPrintable(title));
        // In the sheet text a cell holding quotes is written whole in quotes, with each inner
        // quote doubled. So this is a single cell whose text begins ООО "Северная.
        QVERIFY(title.contains(QStringLiteral(
            "\"ООО \"\"Северная нефтегазовая компания <Name> \"\"кавычки\"\" 'апостроф' a<b>c\"\"\"")));
        QVERIFY(title.contains(QStringLiteral("628400, Ханты-Мансийский автономный округ — Югра, Сургут")));
        const QString licence = sheets.value(QStringLiteral("МАЙ10000НП"));
        QVERIFY(licence.contains(QStringLiteral("Количество месторождений на участке недр,38,ед.,")));
        QVERIFY(licence.contains(QStringLiteral(",X,X,")));
        // The <Series> marker must not survive into the licence sheet.
        QVERIFY(!licence.contains(QStringLiteral("<Series>")));
        QVERIFY(licence.contains(QStringLiteral(" г.")));
    }

    void summaryInCalc()
    {
        const QString out = m_dir.filePath(QStringLiteral("summary.xlsx"));
        QCOMPARE(Run({QStringLiteral("--export-summary"), m_plainFile, out}), 0);
        const QMap<QString, QString> sheets = CalcSheets(out, m_dir.path());
        QCOMPARE(sheets.size(), 7);
        const QStringList lines = sheets.value(QStringLiteral("Сводная таблица")).split(QLatin1Char('\n'));
        // The first line is the heading, which names the report year.
        QVERIFY(lines[0].contains(QStringLiteral("за 2024 год")));
        // The table lines follow the eight heading rows and the empty ninth.
        QVERIFY(lines.size() >= 12);
        // lines[9] is the tenth line, the first table row. The licence key is split over three
        // cells: МАЙ, 10000 and НП.
        QVERIFY2(lines[9].startsWith(QStringLiteral("1,Адыгея,МАЙ,10000,НП,")), qPrintable(lines[9]));
        // The third table row starts with 3, so the numbering runs 1, 2, 3 over the three licences
        // without a gap.
        QVERIFY(lines[11].startsWith(QStringLiteral("3,")));
        QVERIFY(lines[9].contains(QStringLiteral(",серия МАЙ № 20000 НП,")));
    }

    void commandLineFailures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // The key is given with spaces, but the message names it without them, as ХМН99999НЭ.
        QTest::newRow("unknown licence")
            << QStringList{QStringLiteral("--export-form"), QStringLiteral("@plain"), QStringLiteral("@out"),
                           QStringLiteral("ХМН 99999 НЭ")}
            << 1 << QStringLiteral("ХМН99999НЭ");
        QTest::newRow("missing data file") << QStringList{QStringLiteral("--export-summary"),
                                                          QStringLiteral("нет.3zz"), QStringLiteral("@out")}
                                           << 1 << QStringLiteral("не найден");
        // Going by these rows, failures while working end with exit code 1 and wrong usage with 2.
        QTest::newRow("too few arguments")
            << QStringList{QStringLiteral("--export-summary"), QStringLiteral("@plain")} << 2
            << QStringLiteral("--export-summary");
    }
    void commandLineFailures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString out = m_dir.filePath(QStringLiteral("failed.xlsx"));
        // @plain and @out are markers in the data rows, replaced here with this run's real paths.
        arguments.replaceInStrings(QStringLiteral("@plain"), m_plainFile);
        arguments.replaceInStrings(QStringLiteral("@out"), out);
        QString errors;
        QCOMPARE(Run(arguments, &errors), exitCode);
        QVERIFY2(errors.contains(message), qPrintable(errors));
        // A failed run must not leave a workbook behind at the output path.
        QVERIFY(!QFileInfo::exists(out));
    }

    void oneLicenceByKey()
    {
        const QString out = m_dir.filePath(QStringLiteral("one.xlsx"));
        // The key is given with spaces, yet the sheet it yields is named without them.
        QCOMPARE(Run({QStringLiteral("--export-form"), m_plainFile, out, QStringLiteral("МАЙ 10000 НП")}), 0);
        TXlsxWorkbook book;
        book.Open(out);
        // One licence gives three sheets, the title and the hidden template plus one licence
        // sheet. Compare five for three licences.
        QCOMPARE(book.SheetCount(), 3);
        // Sheets are numbered from 1, so 3 is the last of the three.
        book.SetActiveSheet(3);
        QCOMPARE(book.SheetName(), QStringLiteral("МАЙ10000НП"));
    }
};

QTEST_GUILESS_MAIN(TestReportsEndToEnd)
#include "TestReportsEndToEnd.moc"
