#include "data/DM.h"
#include "foundation/Log.h"
#include "shell/ProgramInstance.h"
#include "support/DataFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "ui/EditCompanyFrame.h"
#include "ui/EditCompanyHarness.h"
#include "ui/MainForm.h"
#include "ui/ProgramHarness.h"
#include "ui/SplashForm.h"

#include <QAction>
#include <QApplication>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

const QString kClassLine =
    QStringLiteral("!!! Во время выполнения программы произошла ошибка (EDatabaseError) !!!\r\n");
const QString kShownLine = QStringLiteral("!!! Во время выполнения программы произошла ошибка:\r");

// The working database loses its company table while this lives, so that every write or
// read of the company row fails in the engine; the table is back before the program ends.
class LostCompanyTable
{
public:
    explicit LostCompanyTable(TDM& dm) : m_dm(dm)
    {
        m_dm.ExecSQL(QStringLiteral("ALTER TABLE Companys RENAME TO Companys_gone"));
    }
    ~LostCompanyTable()
    {
        m_dm.ExecSQL(QStringLiteral("ALTER TABLE Companys_gone RENAME TO Companys"));
        m_dm.Modified = false;
    }

private:
    TDM& m_dm;
};

} // namespace

// Errors raised in the program's slots, event filters and focus-change handlers reach the
// global handler where Qt called the program, not through Qt's dispatch: this test runs
// under a plain application object, without the program's last net around every event, so
// an error that crossed Qt's code would reach the test itself.
class TestExceptionBoundary : public QObject
{
    Q_OBJECT

    // One message box with the engine's text, and the handler's two log entries for it.
    static void CheckReported(const ScriptedMessages& messages, const QString& log)
    {
        QCOMPARE(messages.shown.size(), 1);
        const QString message = messages.shown.first().text;
        QVERIFY2(message.contains(QStringLiteral("Companys")), qPrintable(message));
        QCOMPARE(messages.shown.first().caption, QStringLiteral("Предупреждение"));
        const int classEntry = log.indexOf(kClassLine + message + QStringLiteral("\r\n"));
        const int shownEntry = log.indexOf(kShownLine + message + QStringLiteral("\r\n"));
        QVERIFY2(classEntry > 0 && shownEntry > classEntry, qPrintable(log));
    }

private slots:
    void initTestCase() { TSplashForm::SetPauses(false); }

    void fromACommandSlot()
    {
        TestProgramFolder folder;
        ScriptedMessages messages;
        ScriptedDialogs dialogs;
        const std::unique_ptr<TProgramInstance> program = StartTestProgram();
        QVERIFY(program->Started());
        program->ShowMainForm();
        const LostCompanyTable lost(*DM);
        dialogs.ExpectInput(QStringLiteral("2017"));
        messages.Expect(QStringLiteral("Companys"));
        MainForm->aNewYearInfo->trigger(); // the new year copies the latest company row
        CheckReported(messages, ReadLogText(folder.Path()));
        QVERIFY(MainForm->isVisible()); // the program goes on
    }

    // The edits a file command commits first cannot be written: the command stops and the
    // error is reported, not swallowed on the way to the question about unsaved changes.
    void fromTheCommitBeforeAFileCommand()
    {
        TestProgramFolder folder;
        ScriptedMessages messages;
        ScriptedDialogs dialogs;
        const std::unique_ptr<TProgramInstance> program = StartTestProgram();
        QVERIFY(program->Started());
        program->ShowMainForm();
        MainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        TEditCompanyHarness::Type(MainForm->CompanyFrame->dbtePostalOffice, QStringLiteral("15"));
        {
            const LostCompanyTable lost(*DM);
            messages.Expect(QStringLiteral("Companys"));
            MainForm->aNewFile->trigger();
            CheckReported(messages, ReadLogText(folder.Path()));
        }
        QCOMPARE(MainForm->CompanyFrame->dbtePostalOffice->text(), QStringLiteral("15"));
        QVERIFY(MainForm->CompanyFrame->IsEditing());
        DM->Modified = false;
        messages.AllowAny();
    }

    void fromAnEventFilter()
    {
        TEditCompanyHarness h;
        QVERIFY(Log::Open(h.folder.Path() + QStringLiteral("log.txt")));
        const auto closeLog = qScopeGuard([] { Log::Close(); });
        h.today = QDate(2016, 10, 10); // the year check asks about any other year
        TEditCompanyHarness::Paste(h.frame->dbteYearInfo, QStringLiteral("2015"));
        const LostCompanyTable lost(*h.dm);
        h.messages.Expect(QStringLiteral("Текущий отчётный период - 2016 год. Исправить?"), mrYes);
        h.messages.Expect(QStringLiteral("Companys"));
        // Leaving the year (its focus-out filter) corrects it and writes the row.
        TEditCompanyHarness::MoveTo(h.frame->dbteName);
        QVERIFY(h.messages.AllAnswered());
        h.messages.shown.removeFirst();
        CheckReported(h.messages, ReadLogText(h.folder.Path()));
    }

    void fromAFocusChange()
    {
        TEditCompanyHarness h;
        QVERIFY(Log::Open(h.folder.Path() + QStringLiteral("log.txt")));
        const auto closeLog = qScopeGuard([] { Log::Close(); });
        TEditCompanyHarness::Type(h.frame->dbtePostalOffice, QStringLiteral("15"));
        const LostCompanyTable lost(*h.dm);
        h.messages.Expect(QStringLiteral("Companys"));
        // Leaving the page for another control of the window writes the row.
        TEditCompanyHarness::MoveTo(h.outside);
        CheckReported(h.messages, ReadLogText(h.folder.Path()));
        QCOMPARE(QApplication::focusWidget(), h.outside);
    }
};

QTEST_MAIN(TestExceptionBoundary)
#include "TestExceptionBoundary.moc"
