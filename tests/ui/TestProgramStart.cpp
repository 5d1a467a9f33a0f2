/*
 * Starts a whole program instance through StartTestProgram inside a scratch program folder with
 * scripted message boxes, and checks what start-up and shutdown leave behind. Each test builds
 * TestProgramFolder and ScriptedMessages before the instance, so the instance runs against them.
 * The instance lives in an inner scope, so its destruction happens before the checks that follow.
 * That destruction writes the closing lines of the log and removes the work folder. The cases are
 * a normal start and close, a temporary folder that cannot be created, and a log path taken by a
 * directory.
 */
#include "data/DM.h"
#include "data/FileNames.h"
#include "foundation/Log.h"
#include "shell/ProgramInstance.h"
#include "shell/StatApplication.h"
#include "support/TestEnvironment.h"
#include "ui/MainForm.h"
#include "ui/ProgramHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

// A whole program instance started and closed, as main() does it.
class TestProgramStart : public QObject
{
    Q_OBJECT
private slots:
    void startAndClose()
    {
        TestProgramFolder folder;
        ScriptedMessages messages;
        QString workFolder;
        {
            const std::unique_ptr<TProgramInstance> started = StartTestProgram();
            TProgramInstance& program = *started;
            // Start-up must report success and set both globals before anything touches the main
            // form.
            QVERIFY(program.Started());
            QVERIFY(DM && MainForm);
            workFolder = DM->WorkFolder;
            // Every owner and user permission bit is masked out, so any bit left over would let
            // group or other users reach the work folder; the result must be the empty set.
            QCOMPARE(QFileInfo(workFolder).permissions() &
                         ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                     QFileDevice::Permissions());
            // ShowMainForm only asks for the window; waiting until it is exposed lets the
            // first-show handling run, which the FirstShow check below relies on.
            program.ShowMainForm();
            QVERIFY(QTest::qWaitForWindowExposed(MainForm));
            QCOMPARE(MainForm->windowTitle(), QStringLiteral("Статистика 3-ЖК 2016"));
            QCOMPARE(MainForm->pcMain->tabText(0), QStringLiteral("Недропользователь"));
            QVERIFY(!MainForm->pcMain->isTabVisible(MainForm->pcMain->indexOf(MainForm->tsLicense)));
            // Equal minimum and maximum widths mean the main window cannot be resized
            // horizontally.
            QCOMPARE(MainForm->minimumWidth(), MainForm->maximumWidth());
            QVERIFY(!MainForm->FirstShow);
            QVERIFY(MainForm->close()); // nothing changed: no question
        }
        // Leaving the scope destroyed the instance, which resets both globals and deletes the work
        // folder.
        QVERIFY(DM == nullptr && MainForm == nullptr);
        QVERIFY(!QFileInfo::exists(workFolder));
        const QString log = ReadLogText(folder.Path());
        // The start marker must be near the head of the log but not at index 0: fewer than 30
        // characters come before it.
        QVERIFY2(log.indexOf(QStringLiteral("*** Программа запущена ***")) > 0 &&
                     log.indexOf(QStringLiteral("*** Программа запущена ***")) < 30,
                 qPrintable(log));
        // Shutdown ends the log with the closing marker, a CRLF line end and an empty CRLF line,
        // with nothing after them.
        QVERIFY(log.endsWith(QStringLiteral("*** Завершение работы программы ***\r\n\r\n")));
        QVERIFY(messages.shown.isEmpty());
    }

    void unusableTempFolderStopsInOrder()
    {
        TestProgramFolder folder;
        ScriptedMessages messages;
        messages.Expect(QStringLiteral("Ошибка создания временной директории!"));
        // A plain file with this name stands where the temporary folder would go, so creating the
        // temporary directory must fail.
        const QString blocker = folder.Path() + QStringLiteral("tmp-is-a-file");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        {
            // TMPDIR is pointed at that file while the program starts.
            const ScopedEnvironment tmpdir("TMPDIR", blocker.toLocal8Bit());
            const std::unique_ptr<TProgramInstance> program = StartTestProgram();
            // Start-up stops after the expected message and leaves no data module behind.
            QVERIFY(!program->Started());
            QVERIFY(DM == nullptr);
        }
        const QString log = ReadLogText(folder.Path());
        // The failure reaches the log with its exception class, and the closing marker is still
        // written after it.
        QVERIFY(log.contains(
            QStringLiteral("!!! Во время выполнения программы произошла ошибка (EInOutError) !!!")));
        QVERIFY(log.endsWith(QStringLiteral("*** Завершение работы программы ***\r\n\r\n")));
    }

    void readOnlyProgramFolderLogsInTheStateFolder()
    {
        TestProgramFolder folder;
        ScriptedMessages messages;
        // Something in the log's place that cannot be opened as a file: the log goes to the
        // user's state folder, without a word.
        QVERIFY(QDir().mkpath(folder.Path() + QStringLiteral("log.txt")));
        const std::unique_ptr<TProgramInstance> program = StartTestProgram();
        QVERIFY(program->Started());
        QVERIFY(Log::IsOpen());
        // The log falls back to UserStateFolder and keeps the same file name.
        QCOMPARE(Log::FilePath(), UserStateFolder() + QStringLiteral("log.txt"));
        QVERIFY(messages.shown.isEmpty());
    }
};

int main(int argc, char** argv)
{
    // The test runs under the program's own application class rather than QTEST_MAIN, so
    // TStatApplication's setup is in place for the instance.
    TStatApplication app(argc, argv);
    TestProgramStart test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestProgramStart.moc"
