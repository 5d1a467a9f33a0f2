/*
 * Each test starts a fresh program in a temporary folder, with scripted message boxes and dialogs.
 * It opens a plain data file holding one company and licence 41, then works only through
 * MainForm's actions and the licence frame's editors. The clock is fixed for the whole run.
 * cleanup clears the modified flag before closing the main window, then destroys the program
 * before the scripted doubles and the folder. The round trip compares the table texts taken before
 * saving with those after reopening. It then runs the executable as a separate process to export a
 * workbook, whose cells must contain every non-zero number entered.
 */
#include "data/DM.h"
#include "data/RunFormats.h"
#include "foundation/Clock.h"
#include "reports/XlsxWorkbook.h"
#include "support/DataFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"
#include "ui/DateEdit.h"
#include "ui/DropDownBox.h"
#include "ui/EditLicenseFrame.h"
#include "ui/LicenceHarness.h"
#include "ui/LicenceList.h"
#include "ui/LicenceTableModel.h"
#include "ui/LicenceTables.h"
#include "ui/MainForm.h"
#include "ui/ProgramHarness.h"
#include "ui/SplashForm.h"

#include <QAction>
#include <QCheckBox>
#include <QProcess>
#include <QTabWidget>
#include <QtTest>

#include <memory>

// A licence entered through the main window as a user enters it: added, its key completed,
// its header and every table filled, saved, reopened and exported from the command line.
class TestLicenceFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;
    // Created in Start and destroyed in cleanup in the reverse order of creation.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TProgramInstance> m_program;

    // Valid only while the program runs and MainForm exists.
    TEditLicenseFrame* Frame() const { return MainForm->LicenseFrame; }

    void Start()
    {
        m_folder = std::make_unique<TestProgramFolder>();
        m_messages = std::make_unique<ScriptedMessages>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_program = StartTestProgram();
        QVERIFY(m_program->Started());
        m_program->ShowMainForm();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        // Rows for company 7 with year 2015, plus licence 41 of that company.
        QStringList rows = DataFixtures::CompanyRow(7, 2015);
        rows << QStringLiteral(
            "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, "
            "Name, ID_State) VALUES (41, 7, 77, 'ТЮМ12345НП', 'ТЮМ', '12345', 'НП', 'Южный', 1)");
        const QString file = m_folder->Path() + QStringLiteral("licences.3zk");
        // The file is written with version "2.4" and format "3zk" before the main window opens it.
        QVERIFY(DataFixtures::MakeDataFile(file, QStringLiteral("2.4"), QStringLiteral("3zk"), rows));
        QVERIFY(MainForm->OpenPlainDataFile(file));
        // Opening a file with one licence selects it.
        QCOMPARE(MainForm->CurrentLicenceId.toInt(), 41);
        // Opening added the licence's fixed table rows, which is no change of the data.
        QVERIFY(!DM->Modified);
    }

    // Adds a licence with this number through the add command and its key editors.
    void AddLicence(const QString& number, int* id)
    {
        *id = 0;
        // id was zeroed first, so if a QVERIFY below returns early, the caller's id > 41 check
        // fails. The add command puts the frame into inserting mode and locks the licence list.
        MainForm->aAddLicense->trigger();
        QVERIFY(MainForm->AddingLicence && Frame()->Inserting() && !MainForm->cbLicense->isEnabled());
        QVERIFY(TLicenceHarness::Pick(Frame()->mreSeries, QStringLiteral("ХМН")));
        QVERIFY(TLicenceHarness::Pick(Frame()->dbcbType, QStringLiteral("НП")));
        // The empty number shows "---": typing replaces it.
        QCOMPARE(Frame()->dbmeNumber->text(), QStringLiteral("---"));
        // processEvents lets the focus-in handling run before typing, so the first keystroke
        // replaces the "---" placeholder.
        Frame()->dbmeNumber->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        TEditCompanyHarness::Type(Frame()->dbmeNumber, number);
        QVERIFY(Frame()->Inserting()); // not before its last digit is entered
        // Return after the last digit stores the row and ends inserting mode.
        QTest::keyClick(Frame()->dbmeNumber, Qt::Key_Return);
        QVERIFY(!Frame()->Inserting());
        *id = MainForm->CurrentLicenceId.toInt();
    }

    // The current text is selected first, through the combo box's line edit when there is one, so
    // typing replaces it. Return then commits the editor.
    static void Enter(QWidget* editor, const QString& text)
    {
        editor->setFocus(Qt::MouseFocusReason);
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->lineEdit()->selectAll();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->selectAll();
        TEditCompanyHarness::Type(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // What every table cell shows, by table, row and column.
    QMap<QString, QString> TableTexts() const
    {
        // Keys read "table/row/column" for tables 1 to 7, for example "3/0/2".
        QMap<QString, QString> texts;
        for (int n = 1; n <= 7; ++n) {
            TLicenceTableModel* model = Frame()->pSubTables->Model(n);
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    texts.insert(QStringLiteral("%1/%2/%3").arg(n).arg(r).arg(c),
                                 model->data(model->index(r, c)).toString());
        }
        return texts;
    }

private slots:
    void initTestCase()
    {
        TSplashForm::SetPauses(false);
        // Every read of the current time returns 2016-07-15 12:00 until cleanupTestCase restores
        // the real clock.
        Clock::SetNow([] { return QDateTime(QDate(2016, 7, 15), QTime(12, 0)); });
    }
    void cleanupTestCase() { Clock::SetNow(nullptr); }
    void cleanup()
    {
        // MainForm is checked because Start may have stopped before the main window was shown.
        if (m_program && MainForm) {
            // Cleared so closing the window asks no question about unsaved changes.
            DM->Modified = false;
            MainForm->close();
        }
        m_program.reset();
        m_dialogs.reset();
        m_messages.reset();
        m_folder.reset();
    }

    void newLicenceThroughTheMainWindow_data()
    {
        QTest::addColumn<QString>("number");
        // Two number lengths: five and six digits.
        QTest::newRow("five digits") << "02901";
        QTest::newRow("six digits") << "029013";
    }
    void newLicenceThroughTheMainWindow()
    {
        QFETCH(QString, number);
        Start();
        int id = 0;
        AddLicence(number, &id);
        // The new row gets an ID above the 41 already in the file.
        QVERIFY(id > 41);
        // Stored on the last key field: listed, selected, unlocked, its tables shown.
        QVERIFY(!MainForm->AddingLicence);
        QVERIFY(MainForm->cbLicense->isEnabled() && MainForm->aAddLicense->isEnabled());
        // The existing licence and the new one.
        QCOMPARE(MainForm->cbLicense->count(), 2);
        // The list separates series, number and type with spaces; the stored LUID joins them
        // without spaces, for example "ХМН02901НП".
        QCOMPARE(MainForm->cbLicense->currentText(), QStringLiteral("ХМН ") + number + QStringLiteral(" НП"));
        QCOMPARE(MainForm->cbLicense->IdAt(MainForm->cbLicense->currentIndex()).toInt(), id);
        QCOMPARE(MainForm->pcMain->currentWidget(), MainForm->tsLicense);
        QVERIFY(Frame()->pSubTables->isVisible());
        // Once stored, table 7 of the new licence holds six rows.
        QCOMPARE(Frame()->pSubTables->Model(7)->rowCount(), 6);
        QCOMPARE(
            DM->QueryValue(QStringLiteral("SELECT LUID FROM LicenseInfo WHERE ID = ") + QString::number(id))
                .toString(),
            QStringLiteral("ХМН") + number + QStringLiteral("НП"));
        QVERIFY(DM->Modified);
        // The other licence is reached through the list and the new one is found again.
        MainForm->cbLicense->setCurrentIndex(MainForm->cbLicense->IndexOfId(41));
        QCOMPARE(Frame()->dbmeNumber->text(), QStringLiteral("12345"));
        MainForm->cbLicense->setCurrentIndex(MainForm->cbLicense->IndexOfId(id));
        QCOMPARE(Frame()->dbmeNumber->text(), number);
    }

    void roundTripThroughSaveOpenAndExport()
    {
        Start();
        int id = 0;
        AddLicence(QStringLiteral("029013"), &id);
        QVERIFY(id > 41);
        // Quotes, angle brackets, guillemets and mixed case in the name must survive saving,
        // reopening and the export.
        const QString name = QStringLiteral("Участок «Южно-Ягунский» <Tag> 'один' \"два\" ЮжНыЙ");
        Enter(Frame()->dbteName, name);
        Enter(Frame()->dbdeDateBegin, QStringLiteral("02.03.2010"));
        Enter(Frame()->dbcbProductType, QStringLiteral("газ"));
        Enter(Frame()->dbmeNumberOrig, QStringLiteral("11223"));
        QVERIFY(TLicenceHarness::Pick(Frame()->mreSeriesOrig, QStringLiteral("ХМН")));
        QVERIFY(TLicenceHarness::Pick(Frame()->dbcbTypeOrig, QStringLiteral("НЭ")));
        Enter(Frame()->dbdeDateFirstLicRegDate, QStringLiteral("06.05.2001"));
        // The original-licence name is expected to follow the name entered above.
        QCOMPARE(Frame()->dbteNameOrig->text(), name);

        // Every table: a deposit is added; every cell that takes an entry gets one.
        m_messages->AllowAny();
        Frame()->pSubTables->AddDeposit();
        QApplication::processEvents();
        int filled = 0;
        for (int n = 1; n <= 7; ++n) {
            TLicenceTableModel* model = Frame()->pSubTables->Model(n);
            QVERIFY(model->rowCount() > 0);
            for (int r = 0; r < model->rowCount(); ++r) {
                for (int c = 0; c < model->columnCount(); ++c) {
                    const QModelIndex index = model->index(r, c);
                    if (!(model->flags(index) & Qt::ItemIsEditable))
                        continue;
                    QString text;
                    switch (model->Columns().at(c).kind) {
                    case TLicenceTableModel::TKind::Date:
                        // Worked example: table 2, row 6, column 3 gives year 2011 + 6 % 5 = 2012,
                        // month 4 and day 3, that is "03.04.2012".
                        text = QDate(2011 + r % 5, 1 + c, 1 + n).toString(QStringLiteral("dd.MM.yyyy"));
                        break;
                    case TLicenceTableModel::TKind::Text:
                        text = QStringLiteral("Запись %1-%2-%3").arg(n).arg(r).arg(c);
                        break;
                    default:
                        // Digits of table, row and column, for example table 3, row 1, column 4
                        // gives "314". Table numbers start at 1, so these numbers are never zero.
                        text = QStringLiteral("%1%2%3").arg(n).arg(r).arg(c);
                        break;
                    }
                    // Only entries the model accepts are counted.
                    if (model->SetEntry(index, text))
                        ++filled;
                }
            }
        }
        QVERIFY(filled > 100);
        QVERIFY(Frame()->ValidateLicense());
        // Snapshot taken before saving, compared after reopening and searched for in the export.
        const QMap<QString, QString> tables = TableTexts();
        QCOMPARE(m_messages->shown.size(), 0);

        const QString saved = m_folder->Path() + QStringLiteral("round.3zz");
        // The save dialog is answered with this path, and the success message is expected.
        m_dialogs->ExpectFile(saved);
        m_messages->Expect(QStringLiteral("Файл успешно сохранён!"));
        MainForm->aSaveFileAs->trigger();
        QVERIFY(QFileInfo::exists(saved));
        // Saving clears the modified flag.
        QVERIFY(!DM->Modified);

        // Reopened, the licence shows what was entered.
        QVERIFY(MainForm->OpenZippedDataFile(saved));
        // After reopening, the new licence is selected again by its ID.
        MainForm->cbLicense->setCurrentIndex(MainForm->cbLicense->IndexOfId(id));
        QCOMPARE(MainForm->cbLicense->currentText(), QStringLiteral("ХМН 029013 НП"));
        QCOMPARE(Frame()->dbteName->text(), name);
        QCOMPARE(Frame()->dbdeDateBegin->text(), QStringLiteral("02.03.2010"));
        QVERIFY(Frame()->C_unlimited->isChecked());
        QCOMPARE(Frame()->dblcbSubject->currentText(),
                 QStringLiteral("Ханты-Мансийский автономный округ — Югра"));
        QCOMPARE(Frame()->mreSeriesOrig->currentText(), QStringLiteral("ХМН"));
        QCOMPARE(Frame()->dbmeNumberOrig->text(), QStringLiteral("11223"));
        QCOMPARE(Frame()->dbcbTypeOrig->currentText(), QStringLiteral("НЭ"));
        QCOMPARE(Frame()->dbdeDateFirstLicRegDate->text(), QStringLiteral("06.05.2001"));
        QCOMPARE(TableTexts(), tables);

        // The form of this licence, asked for by its key on the command line.
        const QString book = m_folder->Path() + QStringLiteral("form.xlsx");
        QProcess program;
        // A separate process exports this licence's form, naming it by its list text.
        program.start(QStringLiteral(STAT3ZK_EXECUTABLE),
                      {QStringLiteral("--export-form"), saved, book, QStringLiteral("ХМН 029013 НП")});
        // Waits up to 120000 ms for the export to finish.
        QVERIFY(program.waitForFinished(120000));
        QCOMPARE(program.exitCode(), 0);
        TXlsxWorkbook workbook;
        workbook.Open(book);
        QSet<QString> cells;
        for (int s = 1; s <= workbook.SheetCount(); ++s) {
            workbook.SetActiveSheet(s);
            for (int r = 1; r <= workbook.RowCount(); ++r)
                for (int c = 1; c <= workbook.LastColumnInRow(r); ++c) {
                    const QVariant value = workbook.GetCellValue(r, c);
                    // Double cells go through FormatFloat, so they compare with the table texts
                    // formatted the same way below.
                    cells.insert(value.typeId() == QMetaType::Double
                                     ? RunFormats::FormatFloat(value.toDouble())
                                     : value.toString());
                }
        }
        // The workbook has a sheet named after the licence's LUID.
        QVERIFY(workbook.SheetIndex(QStringLiteral("ХМН029013НП")) > 0);
        for (const QString& expected : {QStringLiteral("029013"), QStringLiteral("11223"), name})
            QVERIFY2(cells.contains(expected), qPrintable(expected));
        // Every number entered in a table is in a cell of the form.
        QStringList missing;
        int looked = 0;
        for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
            double number = 0;
            // Texts that do not parse as a number, or parse to zero, are skipped.
            if (!RunFormats::ParseFloat(it.value(), &number) || number == 0)
                continue;
            ++looked;
            // Both sides are compared in FormatFloat form, so "314" matches a cell holding 314.0.
            if (!cells.contains(RunFormats::FormatFloat(number)))
                missing.append(it.key() + QLatin1Char('=') + it.value());
        }
        QVERIFY(looked > 100);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    }
};

int main(int argc, char** argv)
{
    // The program's own application class is built here, in place of QTEST_MAIN, before the tests
    // run.
    TStatApplication app(argc, argv);
    TestLicenceFlow test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestLicenceFlow.moc"
