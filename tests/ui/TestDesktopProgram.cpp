/*
 * Runs whole program instances built by StartTestProgram under a TStatApplication and checks
 * desktop behaviour through the main form, with scripted message boxes and dialogs and a
 * NullPlatformServices that records every path the desktop is asked to open. Each test calls
 * Start, which makes fresh responders and a program and shows the main form; cleanup stops the
 * program, unhooks the platform services, resets their record and the test folder, and forgets
 * reports. Settings are cleared in init, so only a Stop and Start within one test shows what
 * survives a restart. Data files come from DataFixtures and are written into the test folder by
 * PrepareFile.
 */
#include "data/DM.h"
#include "data/FileNames.h"
#include "foundation/PlatformServices.h"
#include "foundation/UserSettings.h"
#include "ProgramHarness.h"
#include "reports/DM_Report.h"
#include "reports/ReportFiles.h"
#include "support/DataFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "ui/ContextHelp.h"
#include "ui/EditCompanyFrame.h"
#include "ui/LicenceList.h"
#include "ui/MainForm.h"
#include "ui/SplashForm.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A company row and one licence in force in 2015: enough for the summary table.
QStringList OneLicence()
{
    // Company 7 reporting for 2015, plus licence 41 running from 2010 to 2035 in state 1.
    return DataFixtures::CompanyRow(7, 2015) +
           QStringList{QStringLiteral(
               "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, Name, "
               "ProductType, DateBegin, DateEnd, ID_State) VALUES (41, 7, 77, 'ТЮМ12345НП', 'ТЮМ', '12345', "
               "'НП', 'Южный', 'нефть', '2010-05-01', '2035-05-01', 1)")};
}

// Every help number the guide holds an anchor for.
QSet<int> GuideAnchors()
{
    // A missing or unreadable guide yields an empty set, which guideHasATopicForEveryHelpNumber
    // rejects and the F1 cases fail on.
    QFile guide(ContextHelp::HelpFilePath());
    if (!guide.open(QIODevice::ReadOnly))
        return {};
    QSet<int> anchors;
    // Each anchor written as id="hN" contributes N, so id="h339" adds 339; the pattern is static
    // so it is built only once.
    static const QRegularExpression id(QStringLiteral("id=\"h(\\d+)\""));
    for (auto match = id.globalMatch(QString::fromUtf8(guide.readAll())); match.hasNext();)
        anchors.insert(match.next().captured(1).toInt());
    return anchors;
}

} // namespace

// What a Linux desktop program is expected to do: remember its window and folders, open its
// guide at the topic of a control, keep its menus reachable from the keyboard, and never let
// a report vanish when the desktop cannot open it.
class TestDesktopProgram : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;
    // The responders are recreated by every Start, so expectations left from one run cannot answer
    // the next.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TProgramInstance> m_program;
    // Records each opened path in order in opened; a test sets documentsOpen false to stand for a
    // desktop that cannot open a document.
    NullPlatformServices m_platform;

    // Start can run twice in one test, so the folder is made only once, and files made earlier by
    // PrepareFile stay in it across a restart.
    void Start()
    {
        if (!m_folder)
            m_folder = std::make_unique<TestProgramFolder>();
        m_messages = std::make_unique<ScriptedMessages>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_program = StartTestProgram();
        QVERIFY(m_program->Started());
        // The services are set before the main form is shown, so every open request the form makes
        // is recorded.
        SetPlatformServices(&m_platform);
        m_program->ShowMainForm();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    }

    // Closes the window as the user does (its settings are written then) and ends the program.
    void Stop()
    {
        // Modified is cleared so the close runs as for unchanged data, and QVERIFY checks the
        // window accepted it.
        if (m_program && MainForm) {
            DM->Modified = false;
            QVERIFY(MainForm->close());
        }
        // The program is destroyed before the responders it may still call during shutdown.
        m_program.reset();
        // Expectations still unanswered are printed when the check fails.
        QVERIFY2(!m_messages || m_messages->AllAnswered(), qPrintable(m_messages->PendingDescription()));
        m_dialogs.reset();
        m_messages.reset();
    }

private slots:
    void initTestCase()
    {
        // The splash pauses are switched off once for the whole run.
        TSplashForm::SetPauses(false);
        // The test's own settings, never the user's (the test runner sets the folder).
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    }
    // Stored settings are wiped before each test, so every test starts as a first run.
    void init() { UserSettings::Store()->clear(); }
    void cleanup()
    {
        Stop();
        SetPlatformServices(nullptr);
        m_platform.opened.clear();
        m_platform.documentsOpen = true;
        m_folder.reset();
        ReportFiles::Forget();
    }

    // The first run records a chosen file's folder and a window placement; the second run, in the
    // same test folder, must bring both back.
    void windowAndFoldersAreRestoredOnTheNextStart()
    {
        Start();
        // At first the dialogs start in the documents folder, never in the program folder.
        const QString data = PrepareFile(QStringLiteral("kept.3zk"));
        m_dialogs->ExpectFile(data);
        MainForm->aOpenFile->trigger();
        QCOMPARE(m_dialogs->openRequests.last().initialFolder, UserSettings::DocumentsFolder());
        QVERIFY(!m_dialogs->openRequests.last().initialFolder.startsWith(ProgramFolder()));
        // Only the height and position are changed; the width is kept as it is, since it cannot
        // change.
        const QRect placed(QPoint(40, 30), QSize(MainForm->width(), 533));
        MainForm->setGeometry(placed);
        QCOMPARE(MainForm->geometry(), placed);
        Stop();

        Start();
        QCOMPARE(MainForm->geometry(), placed);
        QCOMPARE(MainForm->width(), 760); // the width stays fixed
        // The dialogs start where the last file was chosen; a new file is proposed there too.
        m_dialogs->ExpectFile(QString());
        MainForm->aOpenFile->trigger();
        QCOMPARE(m_dialogs->openRequests.last().initialFolder, m_folder->Path());
        QVERIFY(MainForm->OpenPlainDataFile(data));
        m_dialogs->ExpectFile(QString());
        MainForm->aSaveFileAs->trigger();
        // The proposed name for a new file lies in the folder of the last chosen file, the test
        // folder.
        QCOMPARE(m_dialogs->saveRequests.value(0).fileName,
                 m_folder->Path() + QStringLiteral("ООО Ромашка 2015"));
    }

    // Each row pairs a control's object name with the help number F1 must open.
    void f1OpensTheTopicOfTheFocusedControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("context");
        QTest::newRow("director's surname") << "dbmeDirectorSurname" << 339;
        QTest::newRow("name of the organisation") << "dbteName" << 329;
        QTest::newRow("legal-form list") << "dbcbLegalForm" << 349;
        QTest::newRow("postal index") << "dbmePostalIndex" << 459;
        QTest::newRow("licence list") << "cbLicense" << 59;
    }
    void f1OpensTheTopicOfTheFocusedControl()
    {
        QFETCH(QString, control);
        QFETCH(int, context);
        Start();
        MainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        // The company page's controls are looked for on that page: the licence page has
        // editors of the same names.
        QWidget* page =
            control == QLatin1String("cbLicense") ? static_cast<QWidget*>(MainForm) : MainForm->CompanyFrame;
        auto* widget = page->findChild<QWidget*>(control);
        QVERIFY(widget);
        // A disabled widget cannot take the focus, so the control is enabled first in case the
        // page keeps it disabled.
        widget->setEnabled(true);
        widget->setFocus(Qt::TabFocusReason);
        // The focus change arrives through events, so the check retries until they are processed.
        QTRY_COMPARE(QApplication::focusWidget(), widget);
        QTest::keyClick(widget, Qt::Key_F1);
        QCOMPARE(m_platform.opened.value(0),
                 ContextHelp::HelpFilePath() + QLatin1Char('#') + QString::number(context));
        // The number must also exist as an anchor in the guide, so F1 lands on a real topic.
        QVERIFY(GuideAnchors().contains(context));

        // The menu's "Помощь" opens the guide's contents.
        MainForm->aHelp->trigger();
        // Help from the menu is the second open, at "#0".
        QCOMPARE(m_platform.opened.value(1), ContextHelp::HelpFilePath() + QStringLiteral("#0"));
    }

    void guideHasATopicForEveryHelpNumber()
    {
        Start();
        const QSet<int> anchors = GuideAnchors();
        QVERIFY(!anchors.isEmpty());
        QSet<int> used;
        // Numbers are gathered from every child object: controls through ControlHelpContext, menu
        // items through their helpContext property; zero is skipped.
        for (const QObject* object : MainForm->findChildren<QObject*>()) {
            if (const int context = ContextHelp::ControlHelpContext(object))
                used.insert(context);
            if (const int context = object->property("helpContext").toInt())
                used.insert(context); // menu items
        }
        // The main form's own number counts as well.
        used.insert(ContextHelp::ControlHelpContext(MainForm));
        // A spot check that the gathering found known numbers from the controls, the menus and the
        // form.
        QVERIFY(used.contains(339) && used.contains(599) && used.contains(181) && used.contains(7));
        // The licence editor, its tables and the project document windows.
        for (int context :
             {609, 619, 639, 649, 659, 679, 689, 690, 691, 692, 693, 699, 709, 719, 729, 789, 799, 809, 289})
            used.insert(context);
        QStringList missing;
        for (int context : used)
            if (!anchors.contains(context))
                missing.append(QString::number(context));
        // A failure lists the missing numbers, separated by spaces.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    }

    void missingGuideIsNamed()
    {
        Start();
        QVERIFY(QFile::remove(ContextHelp::HelpFilePath()));
        // The message gives the expected text followed by "\r" and the guide's path, answered with
        // mrOK; nothing may then be opened.
        m_messages->Expect(QStringLiteral("Не найден файл справки \r") + ContextHelp::HelpFilePath(), mrOK);
        MainForm->aHelp->trigger();
        QVERIFY(m_platform.opened.isEmpty());
    }

    void textFieldsKeepTheirStandardMenu()
    {
        Start();
        QLineEdit* surname = MainForm->CompanyFrame->dbmeDirectorSurname;
        QStringList items;
        // The timer fires once the emit below has shown the popup; it waits for the popup, records
        // each item's text without "&" and without the shortcut after a tab, then triggers the
        // last item and closes the menu.
        QTimer::singleShot(0, [&items] {
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    items.append(action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
            // The last item is the help item, so triggering it records the surname's number 339.
            menu->actions().constLast()->trigger();
            menu->close();
        });
        emit surname->customContextMenuRequested(QPoint(2, 2));
        // The field's own items (cut, copy, paste, select all...) come first, in the toolkit's words.
        QLineEdit probe;
        QStringList standard;
        // A bare line edit's standard menu gives the expected items in the toolkit's current
        // language, so the check does not hard-code them.
        const std::unique_ptr<QMenu> own(probe.createStandardContextMenu());
        for (QAction* action : own->actions())
            if (!action->isSeparator())
                standard.append(action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
        QVERIFY(standard.size() >= 4);
        QCOMPARE(items, standard + QStringList{QStringLiteral("Что это такое?")});
        QCOMPARE(m_platform.opened.value(0), ContextHelp::HelpFilePath() + QStringLiteral("#339"));
    }

    void menusAreReachedFromTheKeyboard()
    {
        Start();
        QSet<QChar> bar;
        for (QAction* top : MainForm->menuBar()->actions()) {
            const QString text = top->text();
            // The letter after the first "&" is the mnemonic, for example "ф" in "&Файл"; each
            // top-level entry needs one, and no two may share it regardless of case.
            const int amp = text.indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text));
            QVERIFY2(!bar.contains(text.at(amp + 1).toLower()), qPrintable(text));
            bar.insert(text.at(amp + 1).toLower());
            if (!top->menu())
                continue;
            QSet<QChar> letters;
            for (QAction* item : top->menu()->actions()) {
                // Separators and hidden items cannot be reached by letter, so they are skipped.
                if (item->isSeparator() || !item->isVisible())
                    continue;
                const QString caption = item->text();
                const int at = caption.indexOf(QLatin1Char('&'));
                QVERIFY2(at >= 0, qPrintable(caption));
                QVERIFY2(!letters.contains(caption.at(at + 1).toLower()), qPrintable(caption));
                letters.insert(caption.at(at + 1).toLower());
            }
        }
        QCOMPARE(MainForm->menuBar()->actions().first()->text(), QStringLiteral("&Файл"));
        // Tool-bar hints name the shortcut.
        QCOMPARE(MainForm->aOpenFile->toolTip(),
                 QStringLiteral("Загрузить данные в программу из файла (") +
                     QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText) +
                     QLatin1Char(')'));
        // F10 reaches the menu bar.
        MainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        QTest::keyClick(MainForm, Qt::Key_F10);
        QTRY_COMPARE(MainForm->menuBar()->activeAction(), MainForm->menuBar()->actions().first());
        // Any popup F10 opened is closed so that it does not outlast the test.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    void reportThatTheDesktopCannotOpenIsNotLost()
    {
        Start();
        QVERIFY(MainForm->OpenPlainDataFile(PrepareFile(QStringLiteral("licences.3zk"))));
        // Save-report-as stays disabled until a report has been made.
        QVERIFY(!MainForm->aSaveReportAs->isEnabled());
        m_platform.documentsOpen = false;
        const QString copy = m_folder->Path() + QStringLiteral("out/summary.xlsx");
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
        // The open fails, and answering yes asks for a copy, which the dialog places at copy.
        m_messages->Expect(QStringLiteral("Не удалось открыть отчёт"), mrYes);
        m_dialogs->ExpectFile(copy);
        MainForm->aReport1->trigger();
        QVERIFY(m_messages->AllAnswered());
        // The first path sent to the desktop is the temporary workbook in the work folder.
        const QString temporary = m_platform.opened.value(0);
        QVERIFY(temporary.startsWith(DM->WorkFolder));
        QVERIFY(m_messages->shown.last().text.contains(temporary)); // the message names the file
        // The save dialog proposes "Сводная таблица.xlsx" in the documents folder.
        QCOMPARE(m_dialogs->saveRequests.last().fileName,
                 UserSettings::DocumentsFolder() + QStringLiteral("Сводная таблица.xlsx"));
        QVERIFY(QFileInfo(copy).size() > 0);
        QCOMPARE(ReadAll(copy), ReadAll(temporary));

        // The same choice stays in the menu for the last report; a cancelled dialog writes nothing.
        QVERIFY(MainForm->aSaveReportAs->isEnabled());
        const QString second = m_folder->Path() + QStringLiteral("out/again.xlsx");
        // The first save is cancelled and writes nothing; the second starts in "out/", where the
        // last copy went.
        m_dialogs->ExpectFile(QString());
        MainForm->aSaveReportAs->trigger();
        m_dialogs->ExpectFile(second);
        MainForm->aSaveReportAs->trigger();
        QCOMPARE(m_dialogs->saveRequests.last().initialFolder, m_folder->Path() + QStringLiteral("out/"));
        QCOMPARE(ReadAll(second), ReadAll(temporary));

        // Answering no keeps the workbook where it is and asks nothing more.
        m_messages->Expect(QStringLiteral("Не удалось открыть отчёт"), mrNo);
        MainForm->aReport1->trigger();
        // Three save requests: the first copy, the cancelled one and the second copy; answering no
        // adds none.
        QCOMPARE(m_dialogs->saveRequests.size(), 3);
    }

private:
    // PrepareFile returns a value, so QVERIFY, which returns void, cannot be used here; qFatal
    // ends the run if the fixture cannot be written.
    QString PrepareFile(const QString& name)
    {
        if (!m_folder)
            m_folder = std::make_unique<TestProgramFolder>();
        const QString path = m_folder->Path() + name;
        // The data file is written as version "2.4" of kind "3zk" and holds the OneLicence rows.
        if (!DataFixtures::MakeDataFile(path, QStringLiteral("2.4"), QStringLiteral("3zk"), OneLicence()))
            qFatal("fixture");
        return path;
    }
    // An unreadable file gives an empty array, so the comparison against a real workbook fails.
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

int main(int argc, char** argv)
{
    // The program's own application object is used, so StartTestProgram takes its ExceptClass
    // rather than the global one.
    TStatApplication app(argc, argv);
    TestDesktopProgram test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestDesktopProgram.moc"
