/*
 * Drives the program's main window the way a user would, as a Qt Test suite over the global
 * MainForm and DM. Every test slot calls Start, which creates a scratch program folder if there is
 * none yet, installs fresh scripted message and dialog answers, and then launches the program with
 * the given command line. Data files are built as plain .3zk databases with DataFixtures and
 * packed into .3zz archives with the external zip tool. Results are checked through the window's
 * widgets and actions, through SQL against the working data, and through files unpacked with
 * unzip. cleanup clears the modified flag before closing, so no unscripted question appears, and
 * then releases the program before the scripts and the folder.
 */
#include "data/DM.h"
#include "files/DataFileFormat.h"
#include "foundation/UserSettings.h"
#include "shell/ProgramInstance.h"
#include "shell/StatApplication.h"
#include "support/DataFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "ui/ContextHelp.h"
#include "ui/LicenceList.h"
#include "ui/MainForm.h"
#include "ui/ProgramHarness.h"
#include "ui/SplashForm.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The tables compared row by row in roundTripKeepsEveryValue. _METADATA is included, so the file's
// metadata must also come through a save and reopen unchanged.
const QStringList kDataTables = {
    QStringLiteral("Companys"),     QStringLiteral("LicenseInfo"), QStringLiteral("DepositInfo"),
    QStringLiteral("ProjectsInfo"), QStringLiteral("Documents"),   QStringLiteral("GeolJob"),
    QStringLiteral("ZapasJob"),     QStringLiteral("sSub"),        QStringLiteral("JobTypes"),
    QStringLiteral("sStates"),      QStringLiteral("_METADATA")};
// Message texts that the tests script as expected. kAskSave is the question whose answer (mrYes,
// mrNo or mrCancel) decides whether closing goes ahead.
const QString kSaved = QStringLiteral("Файл успешно сохранён!");
const QString kAskSave = QStringLiteral("Сохранить введённые данные?");
// Expected when a file fails as an archive. kWrongFormat is expected when the archive unpacks but
// its database fails the checks, as the rows of badFilesLeaveTheRightData_data show.
const QString kUnpackError =
    QStringLiteral("Во время распаковки файла произошла ошибка! Чтение данных не произведено!");
const QString kWrongFormat = QStringLiteral("Выбранный файл имеет неверный формат");

// Licences of the 2015 company row, one of them without a number.
QStringList LicenceRows()
{
    // Company 7 for 2015. Licences 41 to 43 point to it through ID_Company = 7. Licence 43 has a
    // NULL number, and the licence list is expected to sort it first. Deposit 9 and GeolJob row
    // 500 hang off licence 41, so deleting licence 41 must take row 500 with it.
    QStringList rows = DataFixtures::CompanyRow(7, 2015);
    rows << QStringLiteral(
                "INSERT INTO LicenseInfo (ID, ID_Company, Series, Number, Type, Name, ID_State) VALUES "
                "(41, 7, 'ТЮМ', '12345', 'НП', 'Южный', 1), (42, 7, 'ТЮМ', '00001', 'НЭ', 'Северный', 1), "
                "(43, 7, 'ТЮМ', NULL, 'НР', 'Без номера', 1)")
         << QStringLiteral("INSERT INTO DepositInfo (ID, ID_License, Name) VALUES (9, 41, 'Озёрное')")
         << QStringLiteral("INSERT INTO GeolJob (ID, ID_LicenseInfo, ID_Deposit, ID_JobType, JobFakt) "
                           "VALUES (500, 41, 9, 119, 2.5)");
    return rows;
}

// Runs `unzip -Z1`, which prints one archive entry name per line. A result of "db.3zk\n" therefore
// means the archive holds exactly that one entry. If unzip cannot start, or produces no output,
// the result is empty.
QString ZipListing(const QString& path)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    unzip.waitForFinished();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// Removes every '&' so that mnemonic markers do not affect comparisons; for example "&Открыть..."
// becomes "Открыть...".
QString Plain(const QString& caption)
{
    return QString(caption).remove(QLatin1Char('&'));
}

// The combo box's item texts in display order, for comparing the whole licence list at once.
QStringList ListTexts(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->itemText(i));
    return texts;
}

} // namespace

// The main window driven as a user drives it: file commands, the unsaved-changes question,
// the command line, bad files, the licence list and the new reporting year.
class TestMainForm : public QObject
{
    Q_OBJECT
private slots:
    // Runs once for the whole suite and turns off the splash form's pauses for every test.
    void initTestCase() { TSplashForm::SetPauses(false); }
    // Clears the stored user settings before each test, so a folder or other value saved by one
    // test cannot change the next test's dialogs.
    void init() { UserSettings::Store()->clear(); }

    // Clearing DM->Modified first keeps close() from asking the unsaved-changes question, which no
    // script would answer at this point. The program is released before the scripts and the folder
    // it uses.
    void cleanup()
    {
        // Both checks are needed because a test can fail before Start has run, or before the
        // window exists.
        if (m_program && MainForm) {
            DM->Modified = false;
            MainForm->close();
        }
        m_program.reset();
        m_dialogs.reset();
        m_messages.reset();
        m_folder.reset();
    }

    void startsWithEmptyTemplateData()
    {
        // 10 October falls after September, so the reporting year of new data is 2016 itself.
        const FixedClock clock(QDate(2016, 10, 10));
        Start();
        QCOMPARE(MainForm->windowTitle(), QStringLiteral("Статистика 3-ЖК 2016"));
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM Companys")).toInt(), 1);
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT YearInfo FROM Companys")).toInt(), 2016);
        QCOMPARE(MainForm->CurrentYear, 2016);
        QVERIFY(MainForm->CurrentCompanyId > 0);
        QVERIFY(!MainForm->cbLicense->isEnabled());
        QCOMPARE(MainForm->cbLicense->count(), 0);
        // With no licences, every command that works on a licence must be disabled. Adding a
        // licence stays enabled.
        for (QAction* action : {MainForm->aDelLicense, MainForm->aDocList, MainForm->aForm3ZK_CurLic,
                                MainForm->aForm3ZK_AllLics, MainForm->aReport1})
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QVERIFY(MainForm->aAddLicense->isEnabled());
        // The licence tab stays hidden while there is no licence, and the company tab is the one
        // shown.
        QVERIFY(!MainForm->pcMain->isTabVisible(MainForm->pcMain->indexOf(MainForm->tsLicense)));
        QCOMPARE(MainForm->pcMain->currentWidget(), MainForm->tsCompany);
        QVERIFY(!DM->Modified);
    }

    // The reporting year is the current one from September on, the previous one before: the
    // year of the company row of new data, and the year looked for in an opened file.
    void reportingYearOfTheDay_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("newYear");
        QTest::addColumn<int>("shownOfFile"); // a file with 2014 and 2015
        // The fixture file used on restart holds companies for 2014 and 2015. When the reporting
        // year is 2016 (the "1 September" row), 2016 is not in the file, so the file's 2015 is
        // expected to be shown.
        QTest::newRow("1 January") << QDate(2016, 1, 1) << 2015 << 2015;
        QTest::newRow("10 March") << QDate(2016, 3, 10) << 2015 << 2015;
        QTest::newRow("31 August") << QDate(2016, 8, 31) << 2015 << 2015;
        QTest::newRow("1 September") << QDate(2016, 9, 1) << 2016 << 2015;
        // December is after September, so 31 December 2015 gives the current year, 2015.
        QTest::newRow("31 December") << QDate(2015, 12, 31) << 2015 << 2015;
        QTest::newRow("10 March a year on: the older year of the file") << QDate(2015, 3, 10) << 2014 << 2014;
    }
    void reportingYearOfTheDay()
    {
        QFETCH(QDate, today);
        QFETCH(int, newYear);
        QFETCH(int, shownOfFile);
        const FixedClock clock(today);
        Start();
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT YearInfo FROM Companys")).toInt(), newYear);
        QCOMPARE(MainForm->CurrentYear, newYear);

        // The first instance has to be closed and released before a second one starts.
        // m_folderPathForYears replaces the folder in any case, so resetting it here only drops
        // the first folder a little earlier.
        MainForm->close();
        m_program.reset();
        m_folder.reset();
        // The braced argument is evaluated before Start runs, so the new folder already exists
        // when Start looks for one.
        Start({m_folderPathForYears()});
        QCOMPARE(MainForm->CurrentYear, shownOfFile);
    }

    void commandsCarryTheirTexts_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<int>("helpContext");
        // An empty key sequence stands for "no shortcut expected". The rows with help context 0
        // also pass when the action has no such property.
        const QKeySequence none;
        QTest::newRow("new file") << "Новый"
                                  << "Создать новый файл" << QKeySequence(QStringLiteral("Ctrl+N")) << 159;
        QTest::newRow("open") << "Открыть..."
                              << "Загрузить данные в программу из файла"
                              << QKeySequence(QStringLiteral("Ctrl+O")) << 169;
        QTest::newRow("save") << "Сохранить..."
                              << "Сохранить изменения в файле" << QKeySequence(QStringLiteral("Ctrl+S"))
                              << 179;
        QTest::newRow("save as") << "Сохранить как..."
                                 << "Выгрузить данные из программы в файл"
                                 << QKeySequence(QStringLiteral("Ctrl+Shift+S")) << 180;
        QTest::newRow("send by e-mail") << "Отправить по e-mail..."
                                        << "" << none << 181;
        QTest::newRow("subjects") << "Субъекты РФ..."
                                  << "" << none << 0;
        QTest::newRow("new reporting year") << "Перейти на новый отчётный год..."
                                            << "Добавить новый отчётный год в список" << none << 0;
        QTest::newRow("exit") << "Выход"
                              << "Завершение работы с программой" << QKeySequence(QStringLiteral("Ctrl+Q"))
                              << 189;
        QTest::newRow("add licence") << "Добавить лицензию"
                                     << "Добавить информацию о новой лицензии" << none << 199;
        QTest::newRow("delete licence") << "Удалить текущую лицензию"
                                        << "Удалить выбранную лицензию" << none << 209;
        QTest::newRow("project documents") << "Сведения о проектных документах"
                                           << "Сведения о проектных документах в текущей лицензии"
                                           << QKeySequence(QStringLiteral("Ctrl+I")) << 219;
        QTest::newRow("form of the current licence") << "Форма №3-ЖК (по выбранной лицензии)"
                                                     << "Автоматически построить отчёт по форме №3-ЖК (по "
                                                        "выбранной лицензии) и открыть его в Microsoft Excel"
                                                     << QKeySequence(QStringLiteral("Ctrl+P")) << 229;
        QTest::newRow("form of all licences") << "Форма №3-ЖК (по всем лицензиям)"
                                              << "Автоматически построить отчёт по форме №3-ЖК (по всем "
                                                 "лицензиям) и открыть его в Microsoft Excel"
                                              << QKeySequence(QStringLiteral("Ctrl+Shift+P")) << 239;
        QTest::newRow("summary table")
            << "Сводная таблица"
            << "Автоматически построить сводную таблицу (по всем лицензиям) и открыть её в Microsoft Excel"
            << none << 0;
        QTest::newRow("help") << "Помощь"
                              << "Инструкция по использованию программы" << QKeySequence(Qt::Key_F1) << 249;
        QTest::newRow("about the program") << "О программе..."
                                           << "Показать информацио о данной программе" << none << 259;
        QTest::newRow("about the company") << "О компании..."
                                           << "Информация о компании-разработчике" << none << 149;
    }
    void commandsCarryTheirTexts()
    {
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(QKeySequence, shortcut);
        QFETCH(int, helpContext);
        Start();
        QAction* action = nullptr;
        // Looks each expected caption up among the listed commands. If several actions matched,
        // the last one would win.
        for (QAction* candidate : AllCommands())
            if (Plain(candidate->text()) == caption) // without the mnemonic's "&"
                action = candidate;
        QVERIFY(action);
        QCOMPARE(action->statusTip(), hint);
        QCOMPARE(action->shortcut(), shortcut);
        // An absent property gives an invalid QVariant, whose toInt() is 0.
        QCOMPARE(action->property("helpContext").toInt(), helpContext);
    }

    void menusAndToolBarInTheirOrder()
    {
        Start();
        QStringList menus;
        // Each top-level entry becomes its plain text. A submenu's items follow in brackets, with
        // separators as "|" and hidden items marked "(hidden)". A top-level action without a menu
        // stays as bare text, as the last expected entry shows.
        for (QAction* top : MainForm->menuBar()->actions()) {
            QString entry = Plain(top->text());
            if (top->menu()) {
                QStringList items;
                for (QAction* item : top->menu()->actions())
                    items << (item->isSeparator()
                                  ? QStringLiteral("|")
                                  : Plain(item->text()) +
                                        (item->isVisible() ? QString() : QStringLiteral("(hidden)")));
                entry += QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
            }
            menus << entry;
        }
        QCOMPARE(
            menus,
            QStringList({QStringLiteral("Файл[Новый,Открыть...,Сохранить...,Сохранить как...,|,Отправить "
                                        "по e-mail...,|,Субъекты РФ...,Перейти на новый отчётный "
                                        "год...(hidden),|,Выход]"),
                         QStringLiteral("Лицензии[Добавить лицензию,Удалить текущую лицензию,|,Сведения о "
                                        "проектных документах]"),
                         QStringLiteral("Отчёты[Форма №3-ЖК (по выбранной лицензии),Форма №3-ЖК (по всем "
                                        "лицензиям),|,Сводная таблица,|,Сохранить отчёт как...]"),
                         QStringLiteral("?[Помощь,|,О программе...]"), QStringLiteral("О компании...")}));

        QStringList tools;
        for (QAction* item : MainForm->ToolBar->actions()) {
            const QWidget* widget = MainForm->ToolBar->widgetForAction(item);
            const auto* label = qobject_cast<const QLabel*>(widget);
            // The conditions are tested in order. A separator gives "|". A label without a pixmap
            // gives its text. Any other widget that is not a tool button gives its objectName, and
            // that includes a label that has a pixmap. Everything else gives the action's caption.
            QString entry = item->isSeparator()                                   ? QStringLiteral("|")
                            : label && label->pixmap().isNull()                   ? label->text()
                            : widget && !qobject_cast<const QToolButton*>(widget) ? widget->objectName()
                                                                                  : Plain(item->text());
            // Hidden items carry no help number. Visible items with a widget get "#" followed by
            // that widget's help context.
            if (!item->isVisible())
                entry += QStringLiteral("(hidden)");
            else if (widget && !item->isSeparator())
                entry += QLatin1Char('#') + QString::number(ContextHelp::ControlHelpContext(widget));
            tools << entry;
        }
        QCOMPARE(tools,
                 QStringList({QStringLiteral("Открыть...#19"), QStringLiteral("Сохранить...#29"),
                              QStringLiteral("|"), QStringLiteral("Форма №3-ЖК (по выбранной лицензии)#39"),
                              QStringLiteral("Сведения о проектных документах#49"), QStringLiteral("|"),
                              QStringLiteral("Лицензия:#0"), QStringLiteral("cbLicense#59"),
                              QStringLiteral("Добавить лицензию#69"),
                              QStringLiteral("Удалить текущую лицензию#79"), QStringLiteral("|"),
                              QStringLiteral("imgLogo#149"), QStringLiteral("|"), QStringLiteral("Помощь#89"),
                              QStringLiteral("|"), QStringLiteral("Выход#99")}));
    }

    void roundTripKeepsEveryValue()
    {
        Start();
        // A plain .3zk holding the LicenceRows data, opened through the open dialog rather than
        // from the command line.
        const QString source = m_folder->Path() + QStringLiteral("source.3zk");
        QVERIFY(
            DataFixtures::MakeDataFile(source, QStringLiteral("2.4"), QStringLiteral("3zk"), LicenceRows()));
        // Queues the path that the next file dialog will return.
        m_dialogs->ExpectFile(source);
        MainForm->aOpenFile->trigger();
        QCOMPARE(MainForm->windowTitle(),
                 QStringLiteral("Статистика 3-ЖК 2016")); // a plain file is no save target
        // init cleared the settings, so the open dialog is expected to start in the documents
        // folder.
        QCOMPARE(m_dialogs->openRequests.last().initialFolder, UserSettings::DocumentsFolder());
        QCOMPARE(MainForm->CurrentYear, 2015);

        // No current file: the save dialog proposes the company's name in the folder last used.
        const QString target = m_folder->Path() + QStringLiteral("saved.3zz");
        m_dialogs->ExpectFile(target);
        m_messages->Expect(kSaved);
        MainForm->aSaveFile->trigger();
        // The proposed file name is expected to be built from the company data and the year 2015,
        // placed in the folder that was last used.
        QCOMPARE(m_dialogs->saveRequests.last().fileName,
                 m_folder->Path() + QStringLiteral("ООО Ромашка 2015"));
        QCOMPARE(m_dialogs->saveRequests.last().filter, QStringLiteral("Файл данных 3-ЖК (*.3zz)|*.3zz"));
        QVERIFY(m_messages->AllAnswered());
        QCOMPARE(MainForm->windowTitle(), QStringLiteral("Статистика 3-ЖК 2016 - saved.3zz"));
        // The saved .3zz must hold the database as its only entry, named db.3zk.
        QCOMPARE(ZipListing(target), QStringLiteral("db.3zk\n"));
        QVERIFY(!DM->Modified);

        // With a current file "Сохранить..." asks no name; "Сохранить как..." always does.
        m_messages->Expect(kSaved);
        MainForm->aSaveFile->trigger();
        QCOMPARE(m_dialogs->saveRequests.size(), 1);
        // The Save As dialog is answered with no file. The check is that it was asked, and that it
        // proposed the current file's name.
        m_dialogs->ExpectFile(QString());
        MainForm->aSaveFileAs->trigger();
        QCOMPARE(m_dialogs->saveRequests.size(), 2);
        QCOMPARE(m_dialogs->saveRequests.last().fileName, target);

        // Creating a new file drops the current file and the licences, so the reopen below really
        // reads the saved archive.
        MainForm->aNewFile->trigger();
        QCOMPARE(MainForm->CurrentFile, QString());
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo")).toInt(), 0);
        m_dialogs->ExpectFile(target);
        MainForm->aOpenFile->trigger();
        QCOMPARE(MainForm->CurrentFile, target);
        QCOMPARE(MainForm->windowTitle(), QStringLiteral("Статистика 3-ЖК 2016 - saved.3zz"));
        // Opening a licence adds its fixed lines; without them every row of every table is the source's.
        for (const char* table : {"ProjectsInfo", "GeolJob", "ZapasJob"})
            DM->ExecSQL(QStringLiteral("DELETE FROM %1 WHERE ID <> 500").arg(QString::fromLatin1(table)));
        // After that cleanup, every listed table in the working database must match the source
        // file row for row.
        QCOMPARE(DataFixtures::DumpTables(DM->WorkingDatabasePath(), kDataTables),
                 DataFixtures::DumpTables(source, kDataTables));
    }

    void unsavedChangesQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("yes saves, then closes") << int(mrYes) << true << true;
        QTest::newRow("no closes without saving") << int(mrNo) << true << false;
        QTest::newRow("cancel keeps the program running") << int(mrCancel) << false << false;
    }
    void unsavedChangesQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        // The archive holds the LicenceRows data, whose company name is expected to be "Ромашка"
        // before any change.
        const QString file = PrepareZippedFile(QStringLiteral("current.3zz"));
        Start({file});
        QCOMPARE(MainForm->CurrentFile, file);
        QVERIFY(MainForm->close()); // nothing changed: nothing asked
        // The window is shown again after the successful close, so the same instance can be closed
        // a second time.
        MainForm->show();
        // The test expects this direct update to count as an unsaved change, so the question must
        // appear on close.
        DM->ExecSQL(QStringLiteral("UPDATE Companys SET Name = 'Лютик'"));
        m_messages->Expect(kAskSave, answer);
        if (saved)
            m_messages->Expect(kSaved);
        QCOMPARE(MainForm->close(), closes);
        QVERIFY(m_messages->AllAnswered());
        // Reads the archive's own copy of the data, so the check sees what was actually written to
        // disk.
        QCOMPARE(DataFixtures::Value(CopyOut(file), QStringLiteral("SELECT Name FROM Companys")),
                 saved ? QStringLiteral("Лютик") : QStringLiteral("Ромашка"));
        if (!closes)
            QCOMPARE(DM->QueryValue(QStringLiteral("SELECT Name FROM Companys")).toString(),
                     QStringLiteral("Лютик"));
        // Lets later messages pass without a script. In the cancel row the program is still
        // running at this point.
        m_messages->AllowAny();
    }

    void commandLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opened");
        QTest::newRow("upper-case .3ZZ") << "DATA.3ZZ" << true;
        QTest::newRow("plain .3Zk") << "data.3Zk" << true;
        QTest::newRow(".xml that is no exchange file opens nothing") << "data.xml" << false;
        QTest::newRow(".wpz that is no exchange archive opens nothing") << "data.wpz" << false;
    }
    void commandLine()
    {
        QFETCH(QString, name);
        QFETCH(bool, opened);
        // The test's own suffix check is case-sensitive, so only "DATA.3ZZ" is zipped. The other
        // names get a plain database under that extension.
        const QString file =
            name.endsWith(QLatin1String("3ZZ")) ? PrepareZippedFile(name) : PreparePlainFile(name);
        Start({file});
        // An opened file shows its single year, 2015, and its three licences.
        QCOMPARE(MainForm->CurrentYear == 2015, opened);
        QCOMPARE(MainForm->cbLicense->count(), opened ? 3 : 0);
        // Only the zipped archive becomes the current file. A plain database is read but never
        // becomes the current file.
        QCOMPARE(MainForm->CurrentFile, name.endsWith(QLatin1String("3ZZ")) ? file : QString());
    }

    void badFilesLeaveTheRightData_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("previousKept"); // else empty template data
        // Failures while unpacking keep the previously opened data and file. Failures in the
        // unpacked database leave empty template data. The messages are expected in list order.
        QTest::newRow("not a zip") << "text" << QStringList{kUnpackError} << true;
        QTest::newRow("empty file") << "empty" << QStringList{kUnpackError} << true;
        QTest::newRow("truncated archive") << "truncated" << QStringList{kUnpackError} << true;
        QTest::newRow("archive without db.3zk")
            << "nodb" << QStringList{kUnpackError} << true; // with "нет файла данных «db.3zk»" below
        QTest::newRow("db.3zk is no database") << "junkdb" << QStringList{kWrongFormat} << false;
        QTest::newRow("foreign file_ident") << "foreign" << QStringList{kWrongFormat} << false;
        QTest::newRow("version not a number")
            << "badversion" << QStringList{QStringLiteral("is not a valid"), kWrongFormat} << false;
        QTest::newRow("no _METADATA")
            << "nometa" << QStringList{QStringLiteral("_METADATA"), kWrongFormat} << false;
    }
    void badFilesLeaveTheRightData()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, messages);
        QFETCH(bool, previousKept);
        const QString good = PrepareZippedFile(QStringLiteral("good.3zz"));
        Start({good});
        QCOMPARE(MainForm->cbLicense->count(), 3);
        const QString bad = m_folder->Path() + QStringLiteral("bad.3zz");
        const QString db = m_folder->Path() + QStringLiteral("db.3zk");
        // These three kinds are written as bad.3zz directly. "empty" writes nothing, and
        // "truncated" keeps only the first 300 bytes of the good archive.
        if (kind == QLatin1String("text") || kind == QLatin1String("empty") ||
            kind == QLatin1String("truncated")) {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                file.write("not an archive at all");
            if (kind == QLatin1String("truncated")) {
                QFile whole(good);
                QVERIFY(whole.open(QIODevice::ReadOnly));
                file.write(whole.readAll().left(300));
            }
        } else {
            // For "nodb", the archive gets a readme.txt in place of db.3zk.
            const QString entry =
                kind == QLatin1String("nodb") ? m_folder->Path() + QStringLiteral("readme.txt") : db;
            if (kind == QLatin1String("junkdb") || kind == QLatin1String("nodb")) {
                QFile file(entry);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("junk");
            } else {
                QStringList rows = DataFixtures::CompanyRow(7, 2015);
                if (kind == QLatin1String("nometa"))
                    rows << QStringLiteral("DROP TABLE _METADATA");
                // The second argument is the version and the third is the file identifier. "2,x"
                // is the value that is not a number, and "3zx" is the foreign identifier.
                QVERIFY(DataFixtures::MakeDataFile(entry, kind == QLatin1String("badversion") ? "2,x" : "2.4",
                                                   kind == QLatin1String("foreign") ? "3zx" : "3zk", rows));
            }
            QProcess zip;
            // -j stores the entry without its folder path. The entry is removed afterwards so it
            // cannot show up in the leftover-file check below.
            zip.start(QStringLiteral("zip"), {QStringLiteral("-j"), QStringLiteral("-q"), bad, entry});
            QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
            QFile::remove(entry);
        }
        for (const QString& message : messages)
            m_messages->Expect(message);
        m_dialogs->ExpectFile(bad);
        MainForm->aOpenFile->trigger();
        QVERIFY2(m_messages->AllAnswered(), qPrintable(m_messages->PendingDescription()));
        if (kind == QLatin1String("nodb"))
            QVERIFY(m_messages->shown.last().text.contains(QStringLiteral("нет файла данных «db.3zk»")));
        QCOMPARE(MainForm->cbLicense->count(), previousKept ? 3 : 0);
        QCOMPARE(MainForm->CurrentFile, previousKept ? good : QString());
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo")).toInt(),
                 previousKept ? 3 : 0);
        // The program must leave no unpacked db.* or temp_* files in the folder. The test's own
        // db.3zk and readme.txt were removed earlier.
        QCOMPARE(QDir(m_folder->Path()).entryList({QStringLiteral("db.*"), QStringLiteral("temp_*")}),
                 QStringList());
        QVERIFY(!DM->Modified);
    }

    void failedSaveKeepsThePreviousFileAndTheChange()
    {
        const QString file = PrepareZippedFile(QStringLiteral("current.3zz"));
        Start({file});
        const QByteArray before = ReadBytes(file);
        DM->ExecSQL(QStringLiteral("UPDATE Companys SET Name = 'Лютик'"));
        // Saving under a name that is taken by a folder cannot replace it.
        const QString folderTarget = m_folder->Path() + QStringLiteral("taken.3zz");
        // A directory sits where the save target should go, so writing the archive there has to
        // fail.
        QVERIFY(QDir().mkpath(folderTarget));
        m_dialogs->ExpectFile(folderTarget);
        m_messages->Expect(QStringLiteral("Во время сохранения данных произошла ошибка! Операция прервана."));
        MainForm->aSaveFileAs->trigger();
        QVERIFY(m_messages->AllAnswered());
        // After the failed save, the change is still marked, the current file is unchanged and its
        // bytes are untouched.
        QVERIFY(DM->Modified);
        QCOMPARE(MainForm->CurrentFile, file);
        QCOMPARE(ReadBytes(file), before);
        // Cancelling keeps the window open. cleanup then clears the flag and closes it.
        m_messages->Expect(kAskSave, mrCancel);
        QVERIFY(!MainForm->close());
    }

    void licenceListFollowsTheData()
    {
        Start({PreparePlainFile(QStringLiteral("licences.3zk"))});
        // Ordered by series, number and type as text; an empty number keeps both blanks.
        QCOMPARE(ListTexts(MainForm->cbLicense),
                 QStringList({QStringLiteral("ТЮМ  НР"), QStringLiteral("ТЮМ 00001 НЭ"),
                              QStringLiteral("ТЮМ 12345 НП")}));
        QCOMPARE(MainForm->cbLicense->currentIndex(), 0);
        // Index 0 is the licence with no number, ID 43.
        QCOMPARE(MainForm->CurrentLicenceId.toInt(), 43);
        QCOMPARE(MainForm->pcMain->currentWidget(), MainForm->tsLicense);
        QVERIFY(MainForm->aForm3ZK_CurLic->isEnabled() && MainForm->aDelLicense->isEnabled());
        // Opening the licence added its fixed lines without counting as a change.
        QVERIFY(
            DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM GeolJob WHERE ID_LicenseInfo = 43")).toInt() >
            0);
        QVERIFY(!DM->Modified);

        // Index 2 is "ТЮМ 12345 НП", licence 41.
        MainForm->cbLicense->setCurrentIndex(2);
        QCOMPARE(MainForm->CurrentLicenceId.toInt(), 41);

        // Answering no leaves the list, the data and the modified flag untouched.
        m_messages->Expect(QStringLiteral("Удалить выбранную лицензию?"), mrNo);
        MainForm->aDelLicense->trigger();
        QCOMPARE(MainForm->cbLicense->count(), 3);
        QVERIFY(!DM->Modified);

        m_messages->Expect(QStringLiteral("Удалить выбранную лицензию?"), mrYes);
        MainForm->aDelLicense->trigger();
        QVERIFY(m_messages->AllAnswered());
        QCOMPARE(ListTexts(MainForm->cbLicense),
                 QStringList({QStringLiteral("ТЮМ  НР"), QStringLiteral("ТЮМ 00001 НЭ")}));
        QCOMPARE(MainForm->CurrentLicenceId.toInt(), 43); // the first remaining licence
        // GeolJob row 500 belonged to licence 41 and goes with it.
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM GeolJob WHERE ID = 500")).toInt(), 0);
        QVERIFY(DM->Modified); // the deletion is not in any file yet

        // Deletes the two remaining licences, each confirmed with yes.
        for (int left = 2; left > 0; --left) {
            m_messages->Expect(QStringLiteral("Удалить выбранную лицензию?"), mrYes);
            MainForm->aDelLicense->trigger();
        }
        QCOMPARE(MainForm->cbLicense->count(), 0);
        QVERIFY(!MainForm->cbLicense->isEnabled() && !MainForm->aDelLicense->isEnabled());
        QVERIFY(!MainForm->pcMain->isTabVisible(MainForm->pcMain->indexOf(MainForm->tsLicense)));
        QCOMPARE(MainForm->pcMain->currentWidget(), MainForm->tsCompany);
        // The deletions are unsaved, so closing now asks the question.
        m_messages->Expect(kAskSave, mrNo);
        QVERIFY(MainForm->close());
    }

    void newLicenceIsDiscarded_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QList<int>>("answers");
        QTest::newRow("delete command, confirmed")
            << "delete" << QStringList{QStringLiteral("Удалить выбранную лицензию?")} << QList<int>{mrYes};
        QTest::newRow("delete command, refused")
            << "delete" << QStringList{QStringLiteral("Удалить выбранную лицензию?")} << QList<int>{mrNo};
        QTest::newRow("save command") << "save" << QStringList{kSaved} << QList<int>{mrOK};
        // Closing posts the edits first, and that alone discards the new licence.
        QTest::newRow("closing without saving") << "close" << QStringList{kAskSave} << QList<int>{mrNo};
        // The question is answered no, and then the deletion of the new licence is confirmed.
        QTest::newRow("unsaved-changes question answered no")
            << "ask" << QStringList{kAskSave, QStringLiteral("Удалить выбранную лицензию?")}
            << QList<int>{mrNo, mrYes};
    }
    void newLicenceIsDiscarded()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, messages);
        QFETCH(QList<int>, answers);
        const QString file = PrepareZippedFile(QStringLiteral("licences.3zz"));
        Start({file});
        // Index 1 is "ТЮМ 00001 НЭ", licence 42, which should be open again once the new licence
        // is discarded.
        MainForm->cbLicense->setCurrentIndex(1);
        QCOMPARE(MainForm->CurrentLicenceId.toInt(), 42);
        // An unsaved company change, so that only the save row writes a different name into the
        // file.
        DM->ExecSQL(QStringLiteral("UPDATE Companys SET Name = 'Лютик'"));

        MainForm->aAddLicense->trigger();
        // While a licence is being added, its ID is null, the list and the add command are locked,
        // deleting stays available and the licence tab is shown.
        QVERIFY(MainForm->AddingLicence);
        QVERIFY(MainForm->CurrentLicenceId.isNull());
        QVERIFY(!MainForm->cbLicense->isEnabled() && !MainForm->aAddLicense->isEnabled());
        QVERIFY(MainForm->aDelLicense->isEnabled());
        QVERIFY(MainForm->pcMain->isTabVisible(MainForm->pcMain->indexOf(MainForm->tsLicense)));
        QCOMPARE(MainForm->pcMain->currentWidget(), MainForm->tsLicense);

        // Pairs each expected message with its answer, in the order it will appear.
        for (int i = 0; i < messages.size(); ++i)
            m_messages->Expect(messages.at(i), answers.at(i));
        if (how == QLatin1String("delete"))
            MainForm->aDelLicense->trigger();
        else if (how == QLatin1String("save"))
            MainForm->aSaveFile->trigger();
        else if (how == QLatin1String("ask"))
            QVERIFY(MainForm->AskSaveChanges());
        else
            QVERIFY(MainForm->close());
        QVERIFY2(m_messages->AllAnswered(), qPrintable(m_messages->PendingDescription()));
        // The program has closed, so there is no window left to check.
        if (how == QLatin1String("close"))
            return;
        // The licence chosen before the addition is open again; nothing new was stored.
        QVERIFY(!MainForm->AddingLicence);
        QCOMPARE(MainForm->CurrentLicenceId.toInt(), 42);
        QVERIFY(MainForm->cbLicense->isEnabled() && MainForm->aAddLicense->isEnabled());
        // Still exactly the three licences from the file, so nothing from the addition was stored.
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo")).toInt(), 3);
        // Only the save row wrote the changed company name into the archive.
        QCOMPARE(DataFixtures::Value(CopyOut(file), QStringLiteral("SELECT Name FROM Companys")),
                 how == QLatin1String("save") ? QStringLiteral("Лютик") : QStringLiteral("Ромашка"));
    }

    void yearShownAfterOpening_data()
    {
        QTest::addColumn<QList<int>>("years");
        QTest::addColumn<int>("shown");
        // The window shows 2015 from the years file first, and that year decides which year is
        // shown in the next file.
        QTest::newRow("year shown before is in the file") << QList<int>{2016, 2015} << 2015;
        QTest::newRow("year shown before is missing: the newest") << QList<int>{2013, 2012} << 2013;
        QTest::newRow("newer and older years around a missing one") << QList<int>{2016, 2014} << 2016;
    }
    void yearShownAfterOpening()
    {
        QFETCH(QList<int>, years);
        QFETCH(int, shown);
        Start({m_folderPathForYears()});
        QCOMPARE(MainForm->CurrentYear, 2015);
        QStringList rows;
        // Company IDs start at 20 and rise with the list position. For {2016, 2014} with 2016
        // shown, the expected company ID is 20 + 0 = 20.
        for (int i = 0; i < years.size(); ++i)
            rows << DataFixtures::CompanyRow(20 + i, years.at(i));
        const QString next = m_folder->Path() + QStringLiteral("next.3zk");
        QVERIFY(DataFixtures::MakeDataFile(next, QStringLiteral("2.4"), QStringLiteral("3zk"), rows));
        m_dialogs->ExpectFile(next);
        MainForm->aOpenFile->trigger();
        QCOMPARE(MainForm->CurrentYear, shown);
        QCOMPARE(MainForm->cbYearInfo->currentText(), QString::number(shown));
        QCOMPARE(MainForm->CurrentCompanyId, 20 + int(years.indexOf(shown)));
    }

    void newReportingYear()
    {
        // On 10 March 2016 the years file shows 2015, and the year offered as an example is 2016.
        const FixedClock clock(QDate(2016, 3, 10));
        const QString file = m_folderPathForYears();
        Start({file});
        QCOMPARE(MainForm->CurrentYear, 2015);
        const QString title = MainForm->windowTitle();
        const QString year = QStringLiteral("2016"); // the example offered is today's year
        // Three answers in order. "abc" and "2016 " are each rejected with a message, and " 2016"
        // is accepted. There are only two messages for three inputs, and the new row exists
        // afterwards.
        m_dialogs->ExpectInput(QStringLiteral("abc"));
        m_dialogs->ExpectInput(QStringLiteral("2016 "));
        m_dialogs->ExpectInput(QStringLiteral(" 2016"));
        m_messages->Expect(QStringLiteral("Пожалуйста, введите корректный год, например, ") + year);
        m_messages->Expect(QStringLiteral("Пожалуйста, введите корректный год, например, ") + year);
        MainForm->aNewYearInfo->trigger();
        QVERIFY(m_messages->AllAnswered() && m_dialogs->AllAnswered());
        for (const auto& input : m_dialogs->inputs) {
            QCOMPARE(input.caption, QStringLiteral("Создание нового отчётного периода"));
            QCOMPARE(input.prompt, QStringLiteral("Введите год (например, ") + year +
                                       QStringLiteral(") отчёт за который вы хотите добавить:"));
            QCOMPARE(input.offered, year);
        }
        // Adding a year marks the data as changed but keeps the shown year and the title.
        // CurrentFile stays empty because the opened file was a plain .3zk.
        TKeyValCollectionCheck();
        QCOMPARE(MainForm->CurrentYear, 2015); // the year shown stays
        QVERIFY(DM->Modified);
        QCOMPARE(MainForm->windowTitle(), title);
        QCOMPARE(MainForm->CurrentFile, QString());

        // A cancelled input leaves three company rows: 2014, 2015 and the 2016 row added above.
        m_dialogs->ExpectInput(QString()); // cancelled: nothing changes
        MainForm->aNewYearInfo->trigger();
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM Companys")).toInt(), 3);
        // The new year is still unsaved, so closing asks the question.
        m_messages->Expect(kAskSave, mrNo);
        QVERIFY(MainForm->close());
    }

    void missingHelpFileIsNamed()
    {
        Start();
        // The test expects the program folder to contain help/index.html and removes it.
        QVERIFY(QFile::remove(m_folder->Path() + QStringLiteral("help/index.html")));
        // Only the start of the message is scripted, and the full text must end with the missing
        // file's relative path. Partial texts like this one are also scripted in
        // badFilesLeaveTheRightData.
        m_messages->Expect(QStringLiteral("Не найден файл справки \r") + m_folder->Path());
        MainForm->aHelp->trigger();
        QVERIFY(m_messages->AllAnswered());
        QVERIFY(m_messages->shown.last().text.endsWith(QStringLiteral("help/index.html")));
    }

private:
    // The 17 actions checked by commandsCarryTheirTexts, one for each data row. "Сохранить отчёт
    // как..." from the reports menu is not among them.
    static QList<QAction*> AllCommands()
    {
        return {MainForm->aNewFile,         MainForm->aOpenFile,  MainForm->aSaveFile,
                MainForm->aSaveFileAs,      MainForm->aSendFile,  MainForm->aManageSubjects,
                MainForm->aNewYearInfo,     MainForm->aExit,      MainForm->aAddLicense,
                MainForm->aDelLicense,      MainForm->aDocList,   MainForm->aForm3ZK_CurLic,
                MainForm->aForm3ZK_AllLics, MainForm->aReport1,   MainForm->aHelp,
                MainForm->aAbout,           MainForm->aAbtCompany};
    }

private:
    // The folder survives restarts unless a test resets it. The scripts are replaced on every
    // start, so no expectation carries over. A failed QVERIFY here returns only from Start, and
    // the caller goes on.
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

    // Creates the folder if needed. qFatal ends the whole run, because a failed fixture here
    // cannot stop the calling test any other way.
    QString PreparePlainFile(const QString& name)
    {
        if (!m_folder)
            m_folder = std::make_unique<TestProgramFolder>();
        const QString path = m_folder->Path() + name;
        if (!DataFixtures::MakeDataFile(path, QStringLiteral("2.4"), QStringLiteral("3zk"), LicenceRows()))
            qFatal("fixture");
        return path;
    }

    // Packs a freshly built db.3zk under the given name and then deletes the db.3zk. That leaves
    // the folder free of db.* files and makes repeated calls possible. zip's exit status is not
    // checked here.
    QString PrepareZippedFile(const QString& name)
    {
        const QString db = PreparePlainFile(QStringLiteral("db.3zk"));
        const QString path = m_folder->Path() + name;
        QProcess zip;
        zip.start(QStringLiteral("zip"), {QStringLiteral("-j"), QStringLiteral("-q"), path, db});
        zip.waitForFinished();
        QFile::remove(db);
        return path;
    }

    // Always replaces the folder, which drops any files made earlier. The file holds company 3 for
    // 2014 and company 7 for 2015, and only company 7 has a licence.
    QString m_folderPathForYears()
    {
        m_folder = std::make_unique<TestProgramFolder>();
        const QString path = m_folder->Path() + QStringLiteral("years.3zk");
        QStringList rows = DataFixtures::CompanyRow(3, 2014, QStringLiteral("Старая"));
        rows << DataFixtures::CompanyRow(7, 2015);
        rows << QStringLiteral(
            "INSERT INTO LicenseInfo (ID, ID_Company, Series, Number, Type) VALUES (1, 7, 'ТЮМ', '1', 'НП')");
        if (!DataFixtures::MakeDataFile(path, QStringLiteral("2.4"), QStringLiteral("3zk"), rows))
            qFatal("fixture");
        return path;
    }

    // The new row copies the latest year's row, keeps its ID as ID_Old, and has no licences.
    void TKeyValCollectionCheck()
    {
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM Companys")).toInt(), 3);
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT ID_Old FROM Companys WHERE YearInfo = 2016")).toInt(),
                 7);
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT Name || GUID FROM Companys WHERE YearInfo = 2016"))
                     .toString(),
                 DM->QueryValue(QStringLiteral("SELECT Name || GUID FROM Companys WHERE ID = 7")).toString());
        QCOMPARE(
            DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo li JOIN Companys c ON c.ID = "
                                          "li.ID_Company WHERE c.YearInfo = 2016"))
                .toInt(),
            0);
        QCOMPARE(MainForm->cbYearInfo->count(), 3);
    }

    // A copy of the database inside a ".3zz", for reading it independently.
    QString CopyOut(const QString& archive)
    {
        const QString folder = m_folder->Path() + QStringLiteral("check/");
        QDir().mkpath(folder);
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-o"), QStringLiteral("-q"), archive, QStringLiteral("-d"), folder});
        unzip.waitForFinished();
        return folder + QStringLiteral("db.3zk");
    }

    // An unreadable file gives an empty array.
    static QByteArray ReadBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The members are declared in the reverse of the order they must be destroyed in, so even
    // without cleanup the program goes first and the folder last.
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TProgramInstance> m_program;
};

int main(int argc, char** argv)
{
    // The application object has to exist before the test object's slots create any widgets.
    TStatApplication app(argc, argv);
    TestMainForm test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestMainForm.moc"
