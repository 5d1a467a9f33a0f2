/*
 * Drives the main window's report commands against a data file built from SQL rows and checks
 * which workbooks they hand over. Each test calls Start with a situation name: it builds the
 * fixture file for that situation, starts the program, routes platform services to a recorder and
 * opens the file. Workbooks then reads back the non-empty .xlsx files the commands passed to that
 * recorder. cleanup clears the modified flag before closing so that no save question blocks, then
 * tears everything down with the platform services unset.
 */
#include "data/DM.h"
#include "foundation/PlatformServices.h"
#include "shell/ProgramInstance.h"
#include "shell/StatApplication.h"
#include "support/DataFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "ui/MainForm.h"
#include "ui/ProgramHarness.h"
#include "ui/SplashForm.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// Company rows of 2015 (ID 7) and 2014 (ID 3); a complete licence of 2015, and in some
// situations a second licence that misses its dates and mineral (of 2015 or of 2014), or a
// stage of the complete one that is only partly filled. Every licence has a stage row on a
// deposit, so that the completeness check of the form for all licences examines it.
QStringList Licences(const QString& situation)
{
    QStringList rows = DataFixtures::CompanyRow(7, 2015);
    rows << DataFixtures::CompanyRow(3, 2014, QStringLiteral("Прошлогодняя"));
    rows << QStringLiteral(
        "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, Name, "
        "ProductType, DateBegin, DateEnd, ID_State) VALUES "
        "(41, 7, 77, 'ТЮМ12345НП', 'ТЮМ', '12345', 'НП', 'Южный', 'нефть', '2010-05-01', "
        "'2035-05-01', 1)");
    // Only "incomplete of 2014" puts licence 42 under company 3 of 2014; the other incomplete
    // situations keep it under company 7 of the current year.
    const int company = situation == QLatin1String("incomplete of 2014") ? 3 : 7;
    // Licence 42 is added only for the "incomplete …" situations, and it lacks the LUID, product
    // type and both dates that licence 41 has.
    if (situation.startsWith(QLatin1String("incomplete")))
        rows << QStringLiteral(
                    "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, Series, Number, Type, Name, "
                    "ID_State) VALUES (42, %1, 77, 'ТЮМ', '00001', 'НЭ', 'Северный', 1)")
                    .arg(company);
    // Deposit 9's stage gets an organ only in "stage partly filled", which leaves the stage
    // neither empty nor complete; deposit 10's stage never has one.
    rows
        << QStringLiteral(
               "INSERT INTO DepositInfo (ID, ID_License, Name) VALUES (9, 41, 'Озёрное'), (10, 42, 'Лесное')")
        << QStringLiteral("INSERT INTO ProjectsInfo (ID_Deposit, ID_JobType, LineNum, Organ) VALUES "
                          "(9, 90, '02', %1), (10, 90, '02', NULL)")
               .arg(situation == QLatin1String("stage partly filled") ? QStringLiteral("'ЦКР'")
                                                                      : QStringLiteral("NULL"));
    return rows;
}

} // namespace

// The report commands of the main window: their checks, and the workbooks they hand over.
class TestReportCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TProgramInstance> m_program;
    NullPlatformServices m_platform;

    // A failing QVERIFY here returns only from Start, but the test is still recorded as failed;
    // the folder comes first because the data file is written into it.
    void Start(const QString& situation)
    {
        m_folder = std::make_unique<TestProgramFolder>();
        m_messages = std::make_unique<ScriptedMessages>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_program = StartTestProgram();
        QVERIFY(m_program->Started());
        // Set after the program has started and before any command runs, so every file a command
        // opens lands in m_platform.opened.
        SetPlatformServices(&m_platform);
        m_program->ShowMainForm();
        const QString file = m_folder->Path() + QStringLiteral("licences.3zk");
        QVERIFY(DataFixtures::MakeDataFile(file, QStringLiteral("2.4"), QStringLiteral("3zk"),
                                           Licences(situation)));
        QVERIFY(MainForm->OpenPlainDataFile(file));
        // The report commands act on the current licence, so opening must have selected one.
        QVERIFY(!MainForm->CurrentLicenceId.isNull());
    }

    // Counts cumulatively over the whole test, so each call after a command sees one more book
    // when that command produced one.
    QStringList Workbooks() const
    {
        QStringList books;
        for (const QString& path : m_platform.opened)
            if (path.endsWith(QStringLiteral(".xlsx")) && QFileInfo(path).size() > 0)
                books.append(path);
        return books;
    }

private slots:
    void initTestCase() { TSplashForm::SetPauses(false); }

    void cleanup()
    {
        // MainForm may be absent if startup failed; clearing Modified keeps close from asking
        // about unsaved changes.
        if (m_program && MainForm) {
            DM->Modified = false;
            MainForm->close();
        }
        m_program.reset();
        // Unset before the next test, because m_platform outlives each test's program.
        SetPlatformServices(nullptr);
        m_platform.opened.clear();
        m_dialogs.reset();
        m_messages.reset();
        m_folder.reset();
    }

    void formForCurrentLicenceAndSummary()
    {
        Start(QStringLiteral("complete"));
        MainForm->aForm3ZK_CurLic->trigger();
        QCOMPARE(Workbooks().size(), 1);
        // The workbook is written into the program's work folder under a "temp_" name.
        QVERIFY(Workbooks().first().startsWith(DM->WorkFolder + QStringLiteral("temp_")));
        QVERIFY(!DM->Modified); // reports only read

        MainForm->aForm3ZK_AllLics->trigger();
        QCOMPARE(Workbooks().size(), 2);

        // Each of the three commands adds exactly one book: 1, then 2, then 3.
        MainForm->aReport1->trigger();
        QCOMPARE(Workbooks().size(), 3);
    }

    void unsavedChangesAreAskedAboutBeforeTheForm()
    {
        Start(QStringLiteral("complete"));
        // The direct UPDATE leaves the data modified, as the final check confirms, so the command
        // first asks whether to save.
        DM->ExecSQL(QStringLiteral("UPDATE LicenseInfo SET Name = 'Южный-2' WHERE ID = 41"));
        // Cancel stops the command: no workbook, and the edit stays unsaved.
        m_messages->Expect(QStringLiteral("Сохранить введённые данные?"), mrCancel);
        MainForm->aForm3ZK_CurLic->trigger();
        QVERIFY(Workbooks().isEmpty());
        QVERIFY(DM->Modified);
    }

    // The form for all licences is not built while any licence of any year is incomplete:
    // the first one is shown with what is missing, or named when its editor cannot show it.
    void incompleteLicenceIsShownInsteadOfTheForm_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("company");
        QTest::addColumn<int>("licence");
        const QString missing = QStringLiteral("Не все обязательные поля заполнены!");
        QTest::newRow("licence of the year shown") << "incomplete of 2015" << missing << 2015 << 7 << 42;
        QTest::newRow("licence of another year: the window switches to it")
            << "incomplete of 2014" << missing << 2014 << 3 << 42;
        // Licence 41 itself is complete, so the form names it in a message instead of switching to
        // what is missing.
        QTest::newRow("stage partly filled, which the licence editor does not check")
            << "stage partly filled"
            << "Сведения по лицензии ТЮМ 12345 НП за 2015 год заполнены не полностью или неверно" << 2015 << 7
            << 41;
    }
    void incompleteLicenceIsShownInsteadOfTheForm()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        QFETCH(int, year);
        QFETCH(int, company);
        QFETCH(int, licence);
        Start(situation);
        // The file opens at 2015 whatever the situation, so a year of 2014 afterwards shows that
        // the form switched years.
        QCOMPARE(MainForm->CurrentYear, 2015);
        m_messages->Expect(message);
        MainForm->aForm3ZK_AllLics->trigger();
        QVERIFY(Workbooks().isEmpty());
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(MainForm->CurrentYear, year);
        QCOMPARE(MainForm->cbYearInfo->currentText(), QString::number(year));
        QCOMPARE(MainForm->CurrentCompanyId, company);
        QCOMPARE(MainForm->CurrentLicenceId.toInt(), licence);
        // The incomplete licence is left shown on the licence tab.
        QCOMPARE(MainForm->pcMain->currentWidget(), MainForm->tsLicense);
    }
};

int main(int argc, char** argv)
{
    // The application object must exist before the test object and its widgets.
    TStatApplication app(argc, argv);
    TestReportCommands test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestReportCommands.moc"
