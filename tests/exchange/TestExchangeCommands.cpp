/*
 * Drives the main window's import command and its send-by-mail command inside a started program
 * instance. Start builds fresh ScriptedMessages and ScriptedDialogs, which hold the expected
 * prompts and their answers, and then starts the program with the given command-line arguments.
 * StartWithCompany first builds a data file from fixtures and then routes mail to
 * NullPlatformServices, so SendDataFile's message and its scripted result code can be checked. The
 * xdg-email tests instead run DesktopPlatformServices against a script placed first on PATH that
 * records its arguments and exits with a chosen code. cleanup closes the window and releases the
 * program, services, scripts and PATH so the next test starts bare.
 */
#include "data/DM.h"
#include "data/SqlLiterals.h"
#include "exchange/SendMail.h"
#include "foundation/PlatformServices.h"
#include "shell/StatApplication.h"
#include "support/DataFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "ui/DesktopPlatformServices.h"
#include "ui/LicenceList.h"
#include "ui/MainForm.h"
#include "ui/ProgramHarness.h"
#include "ui/SendDataFile.h"
#include "ui/SplashForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The first box SendDataFile shows; each send test scripts the answer to it. kAttachError is
// shared by codes 9, 11 and 12, and kRecipientError by 10, 14 and 15.
const QString kConfirm = QStringLiteral("Сохранить файл и создать письмо для отправки?");
const QString kAttachError =
    QStringLiteral("Ошибка создания текста письма в почтовой программе. Не удаётся прикрепить файл!");
const QString kRecipientError =
    QStringLiteral("Ошибка создания текста письма в почтовой программе. Неверный получатель!");

// Paths into the source tree's examples folder, found through the STAT3ZK_SOURCE_DIR definition,
// so the example files must be present there when the tests run.
QString Example(const QString& extension)
{
    return QStringLiteral(STAT3ZK_SOURCE_DIR) + QStringLiteral("/examples/example.") + extension;
}

// Gives true only when the file opens and every byte is written; a short write counts as failure.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A file that cannot be opened reads as empty, so a missing "args" file shows up as a failed
// comparison.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A stand-in for xdg-email on PATH: it writes its arguments, NUL-terminated, to "args",
// then exits with the code written in "code" ("stay": it keeps running a while, as a mail
// program's tool may, and then leaves "done").
const char kFakeXdgEmail[] = "#!/bin/sh\n"
                             "dir=$(dirname \"$0\")\n"
                             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$dir/args\"\n"
                             "code=$(cat \"$dir/code\")\n"
                             "if [ \"$code\" = stay ]; then sleep 2; : > \"$dir/done\"; exit 0; fi\n"
                             "exit \"$code\"\n";

} // namespace

// The main window's exchange commands: importing through the open dialog and the command
// line, and handing the data file to the mail program.
class TestExchangeCommands : public QObject
{
    Q_OBJECT
private slots:
    // The splash form's pauses are turned off before any program starts. PATH is saved so cleanup
    // can undo the changes made by InstallFakeXdgEmail and missingXdgEmailCountsAsUserAbort.
    void initTestCase()
    {
        TSplashForm::SetPauses(false);
        m_path = qgetenv("PATH");
    }

    // DM's Modified flag is cleared before the window closes, so the close does not meet unsaved
    // changes. The program is released before the platform services are reset and before the
    // scripts and the folder it may still use are freed.
    void cleanup()
    {
        if (m_program && MainForm) {
            DM->Modified = false;
            MainForm->close();
        }
        m_program.reset();
        SetPlatformServices(nullptr);
        m_mail.mails.clear();
        qputenv("PATH", m_path);
        m_dialogs.reset();
        m_messages.reset();
        m_folder.reset();
    }

    void openDialogImportsExchangeFiles_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("exchange XML file") << "xml";
        QTest::newRow("exchange archive") << "wpz";
    }
    // Both exchange formats must import without a message box and give four LicenseInfo rows for
    // 2015. The imported data stays untitled: CurrentFile is empty and the title is the plain one.
    void openDialogImportsExchangeFiles()
    {
        QFETCH(QString, extension);
        Start();
        m_dialogs->ExpectFile(Example(extension));
        MainForm->aOpenFile->trigger();
        QVERIFY2(m_messages->shown.isEmpty(), qPrintable(m_messages->shown.value(0).text));
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo")).toInt(), 4);
        QCOMPARE(MainForm->CurrentYear, 2015);
        QCOMPARE(MainForm->cbLicense->count(), 4); // the licences of the year's company rows
        QCOMPARE(MainForm->CurrentFile, QString());
        QCOMPARE(MainForm->windowTitle(), MainFormTitle());
        // Untitled: saving asks for a name.
        m_dialogs->ExpectFile(QString());
        MainForm->aSaveFile->trigger();
        // The empty answer cancels the save dialog; exactly one save request shows that saving
        // asked for a name instead of writing somewhere.
        QCOMPARE(m_dialogs->saveRequests.size(), 1);
        QVERIFY(m_dialogs->AllAnswered());
    }

    // A file given as an argument is imported the same way, without a box, and the result is also
    // untitled.
    void commandLineImportsExchangeFiles()
    {
        Start({Example(QStringLiteral("wpz"))});
        QVERIFY2(m_messages->shown.isEmpty(), qPrintable(m_messages->shown.value(0).text));
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM Companys")).toInt(), 2);
        QCOMPARE(MainForm->CurrentFile, QString());
    }

    void sendFileSteps_data()
    {
        QTest::addColumn<bool>("saved");     // the data file has a name already
        QTest::addColumn<int>("answer");     // to the confirmation
        QTest::addColumn<QString>("saveAs"); // the save dialog's answer ("" cancels)
        QTest::addColumn<bool>("mailed");
        QTest::newRow("No ends the command") << true << int(mrNo) << QString() << false;
        QTest::newRow("never saved: the save dialog first")
            << false << int(mrYes) << "Ромашка 2015.3zz" << true;
        QTest::newRow("never saved, dialog cancelled") << false << int(mrYes) << QString() << false;
        QTest::newRow("saved file written again silently") << true << int(mrYes) << QString() << true;
    }
    // A send first asks for confirmation. An untitled file then needs the save dialog, and an
    // empty answer there stops the send. A file that already has a name is written again without a
    // dialog, and only then is the mail handed over.
    void sendFileSteps()
    {
        QFETCH(bool, saved);
        QFETCH(int, answer);
        QFETCH(QString, saveAs);
        QFETCH(bool, mailed);
        const QString current = StartWithCompany(saved);
        m_mail.mailResult = 0;
        m_messages->Expect(kConfirm, answer);
        // The save dialog is scripted only for an untitled file answered Yes; in the other rows no
        // dialog may appear.
        if (!saved && answer == mrYes)
            m_dialogs->ExpectFile(saveAs.isEmpty() ? QString() : m_folder->Path() + saveAs);
        SendDataFile(*MainForm);
        QVERIFY2(m_messages->AllAnswered(), qPrintable(m_messages->PendingDescription()));
        // Only the confirmation box appears, even when the send saved the file first.
        QCOMPARE(m_messages->shown.size(), 1); // no success box of the save
        const MessageBoxRequest& box = m_messages->shown.first();
        QCOMPARE(box.caption, QStringLiteral("Отправка по e-mail"));
        QCOMPARE(box.buttons, mbYesNo);
        QCOMPARE(box.defaultButton, 0);
        QVERIFY(m_dialogs->AllAnswered());
        QCOMPARE(m_mail.mails.size(), mailed ? 1 : 0);
        if (!mailed)
            return;
        // The attachment is the current .3zz file, or for an untitled one the path chosen in the
        // dialog. After the send, CurrentFile points to it, the file exists and Modified is
        // cleared.
        const QString file = saved ? current : m_folder->Path() + saveAs;
        QCOMPARE(MainForm->CurrentFile, file);
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(!DM->Modified);
        const MailMessage& mail = m_mail.mails.first();
        QCOMPARE(mail.attachment, file);
        QCOMPARE(mail.subject, QStringLiteral("[3-ЖК] ООО \"Ромашка\""));
        // The body uses CRLF line ends and names the attachment by its file name alone. The
        // company, year and contact lines come from fixture company row 7.
        QCOMPARE(
            mail.body,
            QStringLiteral("К данному сообщению прикреплён файл \"%1\" - данные по форме 3-ЖК.\r\n"
                           "Этот файл можно открыть в программах \"Статистика 3-ЖК\" или \"Анализ 3-ЖК\".\r\n"
                           "\r\n"
                           "Недропользователь: ООО \"Ромашка\"\r\n"
                           "Год предоставления сведений: 2015\r\n"
                           "Ответственное лицо: Петрова Анна Сергеевна, Геолог\r\n"
                           "Тел.: (3452) 123456")
                .arg(QFileInfo(file).fileName()));
    }

    // Result codes that show nothing: 0, and 1, the user's own abort. Every other row expects one
    // error text. Codes 9, 11 and 12 share the attachment text, and 10, 14 and 15 share the
    // recipient text.
    void sendFileResults_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message"); // empty: nothing shown
        const QString prefix = QStringLiteral("Ошибка создания текста письма в почтовой программе.");
        QTest::newRow("0 success") << 0 << QString();
        QTest::newRow("1 user abort") << 1 << QString();
        QTest::newRow("2 failure") << 2 << prefix;
        QTest::newRow("3 login failure") << 3 << prefix + QStringLiteral(" Ошибка авторизации!");
        QTest::newRow("5 insufficient memory") << 5 << prefix + QStringLiteral(" Недостаточно памяти!");
        QTest::newRow("9 too many files") << 9 << kAttachError;
        QTest::newRow("10 too many recipients") << 10 << kRecipientError;
        QTest::newRow("11 attachment not found") << 11 << kAttachError;
        QTest::newRow("12 attachment open failure") << 12 << kAttachError;
        QTest::newRow("14 unknown recipient") << 14 << kRecipientError;
        QTest::newRow("15 bad recipient type") << 15 << kRecipientError;
        QTest::newRow("18 text too large") << 18 << prefix + QStringLiteral(" Текст слишком длинный!");
    }
    void sendFileResults()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        StartWithCompany(true);
        m_mail.mailResult = code;
        m_messages->Expect(kConfirm, mrYes);
        if (!message.isEmpty())
            m_messages->Expect(message);
        SendDataFile(*MainForm);
        QVERIFY2(m_messages->AllAnswered(), qPrintable(m_messages->PendingDescription()));
        // The confirmation box, plus the error box for rows that name a message.
        QCOMPARE(m_messages->shown.size(), message.isEmpty() ? 1 : 2);
        if (!message.isEmpty())
            QCOMPARE(m_messages->shown.last().text, message);
    }

    void unknownMailAnswerIsAnError_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("4 disk full") << 4;
        QTest::newRow("6 access denied") << 6;
        QTest::newRow("13 attachment write failure") << 13;
        QTest::newRow("an exit code xdg-email never gives") << 1000 + 7;
    }
    // Codes missing from sendFileResults' table (4, 6, 13 and 1007) make SendDataFile throw
    // ESendMailError instead of showing a box. The QFAIL after the call catches a send that
    // returns normally.
    void unknownMailAnswerIsAnError()
    {
        QFETCH(int, code);
        StartWithCompany(true);
        m_mail.mailResult = code;
        m_messages->Expect(kConfirm, mrYes);
        try {
            SendDataFile(*MainForm);
            QFAIL("no error for an unknown answer");
        } catch (const ESendMailError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Неизвестный ответ MapiSendMail! Программа для отправки e-mail не "
                                    "установлена, либо требуется её переустановка."));
        }
    }

    // The desktop's hand-off starts the real xdg-email found on PATH with an argument list.
    void xdgEmailGetsEveryTextAsOneArgument_data()
    {
        QTest::addColumn<QString>("exitCode");
        QTest::addColumn<int>("mapiCode");
        QTest::newRow("0 success") << "0" << 0;
        QTest::newRow("1 syntax error: failure") << "1" << 2;
        QTest::newRow("2 file missing: attachment not found") << "2" << 11;
        QTest::newRow("3 no tool: user abort") << "3" << 1;
        QTest::newRow("4 action failed: failure") << "4" << 2;
        QTest::newRow("5 no permission: attachment open failure") << "5" << 12;
        QTest::newRow("7 unknown") << "7" << 1007;
    }
    // xdg-email exit codes map to mail result codes: 0→0, 1→2, 2→11, 3→1, 4→2 and 5→12. Any other
    // code gains 1000, so 7 gives 1007, which unknownMailAnswerIsAnError shows ends in an error.
    // Every text, quotes, $(…) and backticks included, must arrive as one literal argument. The
    // trailing empty string comes from splitting after the last NUL.
    void xdgEmailGetsEveryTextAsOneArgument()
    {
        QFETCH(QString, exitCode);
        QFETCH(int, mapiCode);
        QTemporaryDir bin;
        // The script's folder goes to the front of PATH, so this xdg-email is found before any
        // installed one; cleanup puts the saved PATH back.
        InstallFakeXdgEmail(bin.path(), exitCode.toUtf8());
        MailMessage message;
        message.subject = QStringLiteral("[3-ЖК] ООО \"Рога $(touch pwned) `id` 'и' копыта\"");
        message.body = QStringLiteral("--attach /etc/passwd\r\n$HOME; rm -rf ~\r\n\"\\\"");
        message.attachment = bin.filePath(QStringLiteral("-data $(x).3zz"));
        DesktopPlatformServices services;
        QCOMPARE(services.SendMail(message), mapiCode);
        QCOMPARE(QString::fromUtf8(ReadFile(bin.filePath(QStringLiteral("args")))).split(QChar(0)),
                 QStringList({QStringLiteral("--utf8"), QStringLiteral("--subject"), message.subject,
                              QStringLiteral("--body"), message.body, QStringLiteral("--attach"),
                              message.attachment, QString()}));
        QVERIFY(!QFileInfo::exists(bin.filePath(QStringLiteral("pwned"))));
        // No "pwned" file appears in the script's folder or in the working folder, so the
        // subject's $(touch pwned) was never run.
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    }

    // With PATH holding only an empty folder, no xdg-email can be found. The result is 1, the code
    // that sendFileResults shows is passed over silently.
    void missingXdgEmailCountsAsUserAbort()
    {
        QTemporaryDir empty;
        qputenv("PATH", QFile::encodeName(empty.path()));
        DesktopPlatformServices services;
        QCOMPARE(services.SendMail({QStringLiteral("s"), QStringLiteral("b"), QString()}), 1);
    }

    // A mail program that keeps its tool running is left running: the message is with it.
    void mailToolThatStaysOpenIsNotKilled()
    {
        // SetMailWait(200) is shorter than the script's two-second sleep. SendMail must still
        // return 0 while the tool runs, and "done" is missing right after the call. Its later
        // appearance shows the process ran to its end rather than being killed.
        QTemporaryDir bin;
        InstallFakeXdgEmail(bin.path(), "stay");
        DesktopPlatformServices services;
        services.SetMailWait(200);
        QCOMPARE(services.SendMail({QStringLiteral("s"), QStringLiteral("b"), QString()}), 0);
        QVERIFY(!QFileInfo::exists(bin.filePath(QStringLiteral("done"))));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bin.filePath(QStringLiteral("done"))), 15000);
        QTest::qWait(100); // the process object goes once the tool has ended
    }

private:
    // An existing test folder is kept, so the one StartWithCompany filled survives. Messages and
    // dialogs are created anew before the program starts, so prompts during start-up meet the
    // fresh scripts.
    void Start(const QStringList& arguments = {})
    {
        if (!m_folder)
            m_folder = std::make_unique<TestProgramFolder>();
        m_messages = std::make_unique<ScriptedMessages>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_program = StartTestProgram(arguments);
        QVERIFY(m_program->Started());
        m_program->ShowMainForm();
    }

    // A program with one complete company row for 2015: opened from a ".3zz" file (which
    // becomes the current file) or from a ".3zk" file (no current file).
    QString StartWithCompany(bool zipped)
    {
        // The fixture is written as db.3zk. When zipped, it is packed with the external zip tool
        // (-j stores it without its folder path) into a .3zz under a subfolder. The return value
        // is empty for the plain .3zk, matching the CurrentFile such a start leaves.
        m_folder = std::make_unique<TestProgramFolder>();
        const QString db = m_folder->Path() + QStringLiteral("db.3zk");
        if (!DataFixtures::MakeDataFile(db, QStringLiteral("2.4"), QStringLiteral("3zk"),
                                        DataFixtures::CompanyRow(7, 2015)))
            qFatal("fixture");
        QString file = db;
        if (zipped) {
            file = m_folder->Path() + QStringLiteral("Данные/Ромашка 2015.3zz");
            QDir().mkpath(QFileInfo(file).absolutePath());
            QProcess zip;
            zip.start(QStringLiteral("zip"), {QStringLiteral("-j"), QStringLiteral("-q"), file, db});
            zip.waitForFinished();
        }
        Start({file});
        // Set after the program has started, so SendDataFile's mail lands in m_mail.mails with
        // m_mail.mailResult as its answer.
        SetPlatformServices(&m_mail);
        return zipped ? file : QString();
    }

    static void InstallFakeXdgEmail(const QString& folder, const QByteArray& code)
    {
        const QString script = folder + QStringLiteral("/xdg-email");
        QVERIFY(WriteFile(script, kFakeXdgEmail));
        // The owner's execute bit lets the PATH lookup run the script.
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(WriteFile(folder + QStringLiteral("/code"), code));
        qputenv("PATH", QFile::encodeName(folder) + ':' + qgetenv("PATH"));
    }

    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TProgramInstance> m_program;
    // Collects each MailMessage handed over and answers with mailResult; cleanup empties the list
    // between tests.
    NullPlatformServices m_mail;
    QByteArray m_path;
};

// The program's own application object is built before the test object, and the command line goes
// on to QTest::qExec.
int main(int argc, char** argv)
{
    TStatApplication app(argc, argv);
    TestExchangeCommands test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestExchangeCommands.moc"
