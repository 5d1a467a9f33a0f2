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
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

const QString kBadEmail = QStringLiteral("Вы ввели неверный e-mail! Пожалуйста, проверьте!");

// The company of 2015 with one licence, so that deleting a licence has something to delete.
QStringList CompanyWithLicence()
{
    QStringList rows = DataFixtures::CompanyRow(7, 2015);
    rows << QStringLiteral("INSERT INTO LicenseInfo (ID, ID_Company, Series, Number, Type, Name, ID_State) "
                           "VALUES (41, 7, 'ТЮМ', '12345', 'НП', 'Южный', 1)");
    return rows;
}

} // namespace

// The company editor's pending edits while an entry the user is still on breaks its pattern:
// no command may write a file without them, or drop them by reloading the data.
class TestSaveCompanyEdits : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TProgramInstance> m_program;

    // The program with the company file open, the office typed and a bad e-mail left in its
    // field, which keeps the focus.
    void StartWithPendingEdits()
    {
        m_folder = std::make_unique<TestProgramFolder>();
        m_messages = std::make_unique<ScriptedMessages>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_program = StartTestProgram();
        QVERIFY(m_program->Started());
        m_program->ShowMainForm();
        MainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        const QString source = m_folder->Path() + QStringLiteral("company.3zk");
        QVERIFY(DataFixtures::MakeDataFile(source, QStringLiteral("2.4"), QStringLiteral("3zk"),
                                           CompanyWithLicence()));
        QVERIFY(MainForm->OpenPlainDataFile(source));
        MainForm->pcMain->setCurrentWidget(MainForm->tsCompany);
        TEditCompanyFrame* frame = MainForm->CompanyFrame;
        TEditCompanyHarness::Type(frame->dbtePostalOffice, QStringLiteral("15"));
        TEditCompanyHarness::Paste(frame->dbmeContactPersEmail, QStringLiteral("нет адреса"));
        QVERIFY(frame->dbmeContactPersEmail->hasFocus());
        QVERIFY(DM->Modified);
        QVERIFY(m_messages->shown.isEmpty());
    }

    QStringList ShownTexts() const
    {
        QStringList texts;
        for (const MessageBoxRequest& box : m_messages->shown)
            texts.append(box.text);
        return texts;
    }

    // The database inside a ".3zz" as the zip tool extracts it.
    QString Unpacked(const QString& archive) const
    {
        const QString folder = m_folder->Path() + QStringLiteral("check/");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-o"), QStringLiteral("-q"), archive, QStringLiteral("-d"), folder});
        unzip.waitForFinished();
        return folder + QStringLiteral("db.3zk");
    }

    // Mends the e-mail, saves under target and checks that the written file holds every edit.
    void MendAndSave(const QString& target)
    {
        TEditCompanyFrame* frame = MainForm->CompanyFrame;
        TEditCompanyHarness::Paste(frame->dbmeContactPersEmail, QStringLiteral("info@example.org"));
        m_dialogs->ExpectFile(target);
        m_messages->Expect(QStringLiteral("Файл успешно сохранён!"));
        MainForm->aSaveFileAs->trigger();
        QVERIFY(m_messages->AllAnswered());
        QVERIFY(!DM->Modified);
        const QString written = Unpacked(target);
        QCOMPARE(
            DataFixtures::Value(written, QStringLiteral("SELECT PostalOffice FROM Companys WHERE ID = 7")),
            QStringLiteral("15"));
        QCOMPARE(DataFixtures::Value(written,
                                     QStringLiteral("SELECT ContactPersEmail FROM Companys WHERE ID = 7")),
                 QStringLiteral("info@example.org"));
    }

private slots:
    void initTestCase() { TSplashForm::SetPauses(false); }

    void cleanup()
    {
        if (m_program && MainForm) {
            DM->Modified = false;
            m_messages->AllowAny();
            MainForm->close();
        }
        m_program.reset();
        m_dialogs.reset();
        m_messages.reset();
        m_folder.reset();
    }

    void badEntryStopsTheSaveUntilMended()
    {
        StartWithPendingEdits();
        const QString target = m_folder->Path() + QStringLiteral("company.3zz");
        m_dialogs->ExpectFile(target);
        m_messages->Expect(kBadEmail);
        m_messages->Expect(QStringLiteral("Во время сохранения данных произошла ошибка! Операция прервана."));
        MainForm->aSaveFile->trigger();
        QVERIFY2(m_messages->AllAnswered(), qPrintable(ShownTexts().join(QLatin1Char('|'))));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(DM->Modified); // closing still asks about the unsaved edits

        // Mended, the save writes a file with every edit.
        MendAndSave(target);
    }

    // Commands that reload or replace the working database stop at the bad entry: its
    // message once, nothing reloaded, nothing typed lost.
    void badEntryStopsTheCommandsThatReloadTheData_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("delete the licence") << "delete";
        QTest::newRow("new file") << "new";
        QTest::newRow("open a file") << "open";
        QTest::newRow("plain file opened by the program") << "plain";
        QTest::newRow("closing the window") << "close";
    }
    void badEntryStopsTheCommandsThatReloadTheData()
    {
        QFETCH(QString, command);
        StartWithPendingEdits();
        const QString other = m_folder->Path() + QStringLiteral("other.3zk");
        QVERIFY(DataFixtures::MakeDataFile(other, QStringLiteral("2.4"), QStringLiteral("3zk"),
                                           DataFixtures::CompanyRow(3, 2015, QStringLiteral("Другая"))));
        m_messages->Expect(kBadEmail);
        if (command == QLatin1String("delete"))
            MainForm->aDelLicense->trigger();
        else if (command == QLatin1String("new"))
            MainForm->aNewFile->trigger();
        else if (command == QLatin1String("open"))
            MainForm->aOpenFile->trigger(); // no dialog is expected: the command stops before it
        else if (command == QLatin1String("plain"))
            QVERIFY(!MainForm->OpenPlainDataFile(other));
        else
            QVERIFY(!MainForm->close());
        QCOMPARE(ShownTexts(), QStringList{kBadEmail});

        TEditCompanyFrame* frame = MainForm->CompanyFrame;
        QCOMPARE(frame->dbtePostalOffice->text(), QStringLiteral("15"));
        QCOMPARE(frame->dbmeContactPersEmail->text(), QStringLiteral("нет адреса"));
        QCOMPARE(MainForm->CurrentCompanyId, 7);
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo WHERE ID = 41")).toInt(), 1);
        QVERIFY(DM->Modified);

        MendAndSave(m_folder->Path() + QStringLiteral("company.3zz"));
    }
};

int main(int argc, char** argv)
{
    TStatApplication app(argc, argv);
    TestSaveCompanyEdits test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestSaveCompanyEdits.moc"
