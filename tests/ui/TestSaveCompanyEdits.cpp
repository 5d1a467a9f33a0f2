#include "data/DM.h"
#include "shell/ProgramInstance.h"
#include "shell/StatApplication.h"
#include "support/DataFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "ui/EditCompanyFrame.h"
#include "ui/EditCompanyHarness.h"
#include "ui/MainForm.h"
#include "ui/ProgramHarness.h"
#include "ui/SplashForm.h"

#include <QAction>
#include <QFileInfo>
#include <QtTest>

#include <memory>

// Saving while the company editor still holds an entry that breaks its pattern.
class TestSaveCompanyEdits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TSplashForm::SetPauses(false); }

    void badEntryStopsTheSaveUntilMended()
    {
        TestProgramFolder folder;
        ScriptedMessages messages;
        messages.AllowAny();
        ScriptedDialogs dialogs;
        const std::unique_ptr<TProgramInstance> started = StartTestProgram();
        TProgramInstance& program = *started;
        QVERIFY(program.Started());
        program.ShowMainForm();
        MainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        const QString source = folder.Path() + QStringLiteral("company.3zk");
        QVERIFY(DataFixtures::MakeDataFile(source, QStringLiteral("2.4"), QStringLiteral("3zk"),
                                           DataFixtures::CompanyRow(7, 2015)));
        QVERIFY(MainForm->OpenPlainDataFile(source));
        TEditCompanyFrame* frame = MainForm->CompanyFrame;

        TEditCompanyHarness::Type(frame->dbtePostalOffice, QStringLiteral("15"));
        TEditCompanyHarness::Paste(frame->dbmeContactPersEmail, QStringLiteral("нет адреса"));
        QVERIFY(DM->Modified);

        const QString target = folder.Path() + QStringLiteral("company.3zz");
        dialogs.ExpectFile(target);
        MainForm->aSaveFile->trigger();
        QStringList shown;
        for (const MessageBoxRequest& box : messages.shown)
            shown.append(box.text);
        QVERIFY2(shown.contains(QStringLiteral("Вы ввели неверный e-mail! Пожалуйста, проверьте!")),
                 qPrintable(shown.join(QLatin1Char('|'))));
        QVERIFY(shown.contains(
            QStringLiteral("Во время сохранения данных произошла ошибка! Операция прервана.")));
        QVERIFY(!shown.contains(QStringLiteral("Файл успешно сохранён!")));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(DM->Modified); // closing still asks about the unsaved edits

        // Mended, the same command saves the row with every edit.
        messages.shown.clear();
        TEditCompanyHarness::Paste(frame->dbmeContactPersEmail, QStringLiteral("info@example.org"));
        dialogs.ExpectFile(target);
        MainForm->aSaveFile->trigger();
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(!DM->Modified);
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT PostalOffice FROM Companys WHERE ID = 7")).toString(),
                 QStringLiteral("15"));
        QCOMPARE(
            DM->QueryValue(QStringLiteral("SELECT ContactPersEmail FROM Companys WHERE ID = 7")).toString(),
            QStringLiteral("info@example.org"));
        QVERIFY(MainForm->close());
    }
};

int main(int argc, char** argv)
{
    TStatApplication app(argc, argv);
    TestSaveCompanyEdits test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestSaveCompanyEdits.moc"
