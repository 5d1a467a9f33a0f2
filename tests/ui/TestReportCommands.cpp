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
#include <QFileInfo>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// One complete licence and one that misses its dates and mineral, both with a stage row
// on a deposit, so that the completeness check of the form for all licences examines them.
QStringList Licences(bool secondIncomplete)
{
    QStringList rows = DataFixtures::CompanyRow(7, 2015);
    rows
        << QStringLiteral(
               "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, Name, "
               "ProductType, DateBegin, DateEnd, ID_State) VALUES "
               "(41, 7, 77, 'ТЮМ12345НП', 'ТЮМ', '12345', 'НП', 'Южный', 'нефть', '2010-05-01', "
               "'2035-05-01', 1)")
        << (secondIncomplete
                ? QStringLiteral(
                      "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, Series, Number, Type, Name, "
                      "ID_State) VALUES (42, 7, 77, 'ТЮМ', '00001', 'НЭ', 'Северный', 1)")
                : QStringLiteral("SELECT 1"))
        << QStringLiteral(
               "INSERT INTO DepositInfo (ID, ID_License, Name) VALUES (9, 41, 'Озёрное'), (10, 42, 'Лесное')")
        << QStringLiteral("INSERT INTO ProjectsInfo (ID_Deposit, ID_JobType, LineNum) VALUES (9, 90, '02'), "
                          "(10, 90, '02')");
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

    void Start(bool secondIncomplete)
    {
        m_folder = std::make_unique<TestProgramFolder>();
        m_messages = std::make_unique<ScriptedMessages>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_program = StartTestProgram();
        QVERIFY(m_program->Started());
        SetPlatformServices(&m_platform);
        m_program->ShowMainForm();
        const QString file = m_folder->Path() + QStringLiteral("licences.3zk");
        QVERIFY(DataFixtures::MakeDataFile(file, QStringLiteral("2.4"), QStringLiteral("3zk"),
                                           Licences(secondIncomplete)));
        QVERIFY(MainForm->OpenPlainDataFile(file));
        QVERIFY(!MainForm->CurrentLicenceId.isNull());
    }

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
        if (m_program && MainForm) {
            DM->Modified = false;
            MainForm->close();
        }
        m_program.reset();
        SetPlatformServices(nullptr);
        m_platform.opened.clear();
        m_dialogs.reset();
        m_messages.reset();
        m_folder.reset();
    }

    void formForCurrentLicenceAndSummary()
    {
        Start(false);
        MainForm->aForm3ZK_CurLic->trigger();
        QCOMPARE(Workbooks().size(), 1);
        QVERIFY(Workbooks().first().startsWith(DM->WorkFolder + QStringLiteral("temp_")));
        QVERIFY(!DM->Modified); // reports only read

        MainForm->aForm3ZK_AllLics->trigger();
        QCOMPARE(Workbooks().size(), 2);

        MainForm->aReport1->trigger();
        QCOMPARE(Workbooks().size(), 3);
    }

    void unsavedChangesAreAskedAboutBeforeTheForm()
    {
        Start(false);
        DM->ExecSQL(QStringLiteral("UPDATE LicenseInfo SET Name = 'Южный-2' WHERE ID = 41"));
        m_messages->Expect(QStringLiteral("Сохранить введённые данные?"), mrCancel);
        MainForm->aForm3ZK_CurLic->trigger();
        QVERIFY(Workbooks().isEmpty());
        QVERIFY(DM->Modified);
    }

    void incompleteLicenceIsShownInsteadOfTheForm()
    {
        Start(true);
        m_messages->Expect(QStringLiteral("Не все обязательные поля заполнены!"));
        MainForm->aForm3ZK_AllLics->trigger();
        QVERIFY(Workbooks().isEmpty());
        QCOMPARE(MainForm->CurrentLicenceId.toInt(), 42);
        QCOMPARE(MainForm->pcMain->currentWidget(), MainForm->tsLicense);
    }
};

int main(int argc, char** argv)
{
    TStatApplication app(argc, argv);
    TestReportCommands test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestReportCommands.moc"
