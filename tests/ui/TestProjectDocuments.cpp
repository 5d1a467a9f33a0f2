/*
 * Tests TEditDocForm, the dialog that sets the project document of one works row, and
 * TDocumentListForm, the read-only list of a licence's documents, over the working data that
 * TWorkingDataHarness builds from Rows(). Each test makes its own harness, opens the dialog
 * through DocumentDialog, and drives it with real clicks and keys. It then reads GeolJob and
 * Documents back to check the stored link, the document rows, the Modified flag and the
 * RefreshWorks count. Expected message boxes are queued on the harness before the action that
 * shows them. The last test starts the whole program and opens the list from the main window.
 */
#include "ProgramHarness.h"
#include "WorkingDataHarness.h"

#include "support/DataFixtures.h"
#include "support/ScriptedDialogs.h"
#include "ui/ContextHelp.h"
#include "ui/DocumentListForm.h"
#include "ui/EditDocForm.h"
#include "ui/LicenceList.h"
#include "ui/MainForm.h"
#include "ui/ProjectDocumentsModel.h"
#include "ui/SplashForm.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

namespace {

// The message for a field that holds only blanks, shown on OK.
const QString kNotFilled = QStringLiteral("Не все поля заполнены!");
// The first question of every deletion.
const QString kAskDelete =
    QStringLiteral("Вы действительно хотите удалить сведения о выбранном проектном документе?");
// The second question, asked only when works rows point to the chosen document.
const QString kAskLinks =
    QStringLiteral("Существуют ссылки на данный проектный документ! Продолжение приведёт к "
                   "удалению этих ссылок. Вы действительно хотите продолжить удаление?");
// Document 1's name as read back; its quotes and angle brackets must come through the model and
// the database character for character.
const QString kDocument1 = QStringLiteral("Проект \"Север\" <b>разведки</b> 'б'");

// Licences 41 and 42 of 2015 with works rows tied to them, and licence 43 imported in the
// per-deposit layout (its works rows hang on its deposit 43). Document 1 is shared by works
// rows 502 and 503, document 2 is row 504's alone, document 3 belongs to licence 42.
QStringList Rows()
{
    // The company row with ID 7 that the licences below reference through ID_Company.
    QStringList rows = DataFixtures::CompanyRow(7, 2015);
    // Document 1's name writes its single quote as '' inside the SQL literal, the standard escape,
    // so the stored name equals kDocument1.
    rows
        << QStringLiteral(
               "INSERT INTO LicenseInfo (ID, ID_Company, Series, Number, Type, Name, ID_State) VALUES "
               "(41, 7, 'ТЮМ', '12345', 'НП', 'Южный', 1), (42, 7, 'ТЮМ', '00001', 'НЭ', 'Северный', 1), "
               "(43, 7, 'ХМН', '00002', 'НР', 'Старый', 1)")
        << QStringLiteral("INSERT INTO DepositInfo (ID, ID_License, Name) VALUES (43, 43, 'Старый')")
        << QStringLiteral(
               "INSERT INTO Documents (ID, Name, DateDocument, Organ, ProtocolNumber, ID_Deposit) VALUES "
               "(1, 'Проект \"Север\" <b>разведки</b> ''б''', '2014-05-20', 'ЦКР', '12/3', NULL), "
               "(2, 'Технологическая схема', '2013-01-10', 'ТО ЦКР(ТКР)', '7', NULL), "
               "(3, 'Чужой проект', '2012-03-03', 'ЦКР', '1', NULL), "
               "(4, 'Проект старого участка', '2010-10-10', 'ЦКР', '2', 43)")
        << QStringLiteral(
               "INSERT INTO GeolJob (ID, ID_LicenseInfo, ID_Deposit, ID_JobType, Title, LineNum, Unit, "
               "ID_IshodDocument, JobPlan) VALUES "
               "(501, 41, NULL, 127, 'Детализационные сейсморазведочные работы МОГТ 2D', '14', 'пог. км', "
               "NULL, 5), "
               "(502, 41, NULL, 128, 'Детализационные сейсморазведочные работы МОГТ 3D', '15', 'кв. км', 1, "
               "6), "
               "(503, 41, NULL, 129, 'Разведочные скважины, законченные строительством', '16', 'шт.', 1, 7), "
               "(504, 41, NULL, 130, 'Продуктивные разведочные скважины', '17', 'шт.', 2, 8), "
               "(505, 42, NULL, 127, 'Детализационные сейсморазведочные работы МОГТ 2D', '14', 'пог. км', 3, "
               "9), "
               "(506, NULL, 43, 127, 'Детализационные сейсморазведочные работы МОГТ 2D', '14', 'пог. км', 4, "
               "1), "
               "(507, NULL, 43, 128, 'Детализационные сейсморазведочные работы МОГТ 3D', '15', 'кв. км', "
               "NULL, 2)");
    return rows;
}

// Flattens a model into one string per row, cells in display role joined by '|', so a whole grid
// compares as one QStringList; an empty model gives an empty list.
QStringList Lines(const QAbstractItemModel& model)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// The document dialog over the harness's data, opened for one works row of licence 41.
struct DocumentDialog
{
    // RefreshWorks is hooked before Open so any refresh the dialog asks for is counted; opened and
    // active keep the results for the test to check instead of asserting here.
    explicit DocumentDialog(int worksRow, int licence = 41)
    {
        form.RefreshWorks = [this] { ++refreshed; };
        opened = form.Open(worksRow, licence);
        form.show();
        // Waiting for activation makes the clicks and key presses that follow reach the dialog.
        active = QTest::qWaitForWindowActive(&form);
    }

    void Choose(TEditDocForm::Choice choice)
    {
        // Any choice other than licence or document selects the edit button.
        QRadioButton* button = choice == TEditDocForm::chLicence    ? form.rbLicence
                               : choice == TEditDocForm::chDocument ? form.rbDocument
                                                                    : form.rbEdit;
        // The click lands 8 pixels from the left edge, where the radio indicator is, rather than
        // at the centre of the widget.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    // Chooses the list's line that holds the document with this name.
    bool Pick(const QString& name)
    {
        // Only the first row with that name is tried; it returns false when no row has the name or
        // when the click does not move the view's current row there.
        for (int row = 0; row < form.Documents->rowCount(); ++row) {
            if (form.Documents->At(row).name == name) {
                const QRect cell = form.gridDocuments->visualRect(form.Documents->index(row, 0));
                QTest::mouseClick(form.gridDocuments->viewport(), Qt::LeftButton, {}, cell.center());
                return form.gridDocuments->currentIndex().row() == row;
            }
        }
        return false;
    }

    // Fields are typed in the order name, date, approving body, protocol; value() yields an empty
    // string for a missing entry, so a shorter list types empty text into the rest.
    void Fill(const QStringList& fields)
    {
        TWorkingDataHarness::TypeInto(form.eName, fields.value(0));
        TWorkingDataHarness::TypeInto(form.eDate, fields.value(1));
        TWorkingDataHarness::TypeInto(form.cbOrgan->lineEdit(), fields.value(2));
        TWorkingDataHarness::TypeInto(form.eProtocol, fields.value(3));
    }

    // The list and its delete button, which are enabled only under the document choice in the
    // table below.
    QList<QWidget*> ListControls() const { return {form.lList, form.gridDocuments, form.btnDelete}; }
    // The four labels and editors of a document, enabled only under the edit choice.
    QList<QWidget*> FieldControls() const
    {
        return {form.lName,  form.eName,   form.lDate,     form.eDate,
                form.lOrgan, form.cbOrgan, form.lProtocol, form.eProtocol};
    }
    // True when every widget's enabled state equals the expected one; an empty list also gives
    // true.
    static bool AllEnabled(const QList<QWidget*>& widgets, bool enabled)
    {
        for (QWidget* widget : widgets)
            if (widget->isEnabled() != enabled)
                return false;
        return true;
    }

    TEditDocForm form;
    // Counts RefreshWorks calls, which the tests expect only after something was written.
    int refreshed = 0;
    bool opened = false;
    bool active = false;
};

} // namespace

// The project document dialog and the licence's document list, over real works rows: the
// choices and their effect on the works row, the checks of a document, the deletion with its
// questions, and the list of a licence's documents, also in the per-deposit layout.
class TestProjectDocuments : public QObject
{
    Q_OBJECT
private slots:
    // Splash pauses are turned off once for the whole run, so the program started in the last test
    // does not wait on them.
    void initTestCase() { TSplashForm::SetPauses(false); }

    void dialogStartsFromTheWorksRow_data()
    {
        QTest::addColumn<int>("worksRow");
        QTest::addColumn<int>("licence");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fieldName");
        // Licence 41's list holds documents 1 and 2, the ones its works rows point to, with dates
        // shown as dd.MM.yyyy; document 3 of licence 42 is absent.
        const QStringList licence41 = {kDocument1 + QStringLiteral("|20.05.2014|ЦКР|12/3"),
                                       QStringLiteral("Технологическая схема|10.01.2013|ТО ЦКР(ТКР)|7")};
        // Row 501 has no document: the dialog starts on the licence choice with the first line
        // current and the name field empty.
        QTest::newRow("row without a document: the licence")
            << 501 << 41 << int(TEditDocForm::chLicence) << licence41 << kDocument1 << QString();
        // Row 502 points to document 1: the list choice, its line current and its name in the
        // fields.
        QTest::newRow("row with a shared document: the list")
            << 502 << 41 << int(TEditDocForm::chDocument) << licence41 << kDocument1 << kDocument1;
        QTest::newRow("row with its own document: the list, its own in it")
            << 504 << 41 << int(TEditDocForm::chDocument) << licence41
            << QStringLiteral("Технологическая схема") << QStringLiteral("Технологическая схема");
        // Row 507 has no document, yet licence 43's list is built from its deposit 43, which holds
        // document 4.
        QTest::newRow("licence in the per-deposit layout")
            << 507 << 43 << int(TEditDocForm::chLicence)
            << QStringList({QStringLiteral("Проект старого участка|10.10.2010|ЦКР|2")})
            << QStringLiteral("Проект старого участка") << QString();
    }
    void dialogStartsFromTheWorksRow()
    {
        QFETCH(int, worksRow);
        QFETCH(int, licence);
        QFETCH(int, choice);
        QFETCH(QStringList, list);
        QFETCH(QString, current);
        QFETCH(QString, fieldName);
        TWorkingDataHarness h(Rows());
        DocumentDialog d(worksRow, licence);
        QVERIFY(d.opened);
        QCOMPARE(d.form.windowTitle(), QStringLiteral("Сведения о проектном документе"));
        // The indicator label shows the Title of the works row, as stored in GeolJob.
        QCOMPARE(d.form.lIndicator->text(),
                 h.Value(QStringLiteral("SELECT Title FROM GeolJob WHERE ID = ") + QString::number(worksRow))
                     .toString());
        QCOMPARE(int(d.form.CurrentChoice()), choice);
        QCOMPARE(Lines(*d.form.Documents), list);
        QCOMPARE(d.form.Documents->At(d.form.gridDocuments->currentIndex().row()).name, current);
        QCOMPARE(d.form.eName->text(), fieldName);
        // The help contexts of the dialog and of its grid are expected to be exactly these ids.
        QCOMPARE(ContextHelp::ControlHelpContext(&d.form), 789);
        QCOMPARE(ContextHelp::ControlHelpContext(d.form.gridDocuments), 709);
        QStringList headers;
        for (int column = 0; column < d.form.Documents->columnCount(); ++column)
            headers << d.form.Documents->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers,
                 QStringList({QStringLiteral("Наименование документа"), QStringLiteral("Дата утверждения"),
                              QStringLiteral("Орган, утвердивший документ"), QStringLiteral("№ протокола")}));
        // Cancel changes nothing.
        QTest::keyClick(&d.form, Qt::Key_Escape);
        QVERIFY(!d.form.isVisible());
        QCOMPARE(d.form.result(), int(QDialog::Rejected));
        // Escape leaves the data unmodified and triggers no refresh of the works table.
        QVERIFY(!h.dm->Modified);
        QCOMPARE(d.refreshed, 0);
    }

    void dialogOfAMissingWorksRowIsNotShown()
    {
        TWorkingDataHarness h(Rows());
        TEditDocForm form;
        // Works row 999 does not exist: Open returns false, and Execute with a null parent returns
        // false as well.
        QVERIFY(!form.Open(999, 41));
        QVERIFY(!TEditDocForm::Execute(nullptr, 999, 41, {}));
    }

    void enabledStatesFollowTheChoice_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("listOn");
        QTest::addColumn<bool>("fieldsOn");
        QTest::addColumn<bool>("applyOn");
        const QStringList none;
        const QStringList all = {QStringLiteral("Проект"), QStringLiteral("01.02.2015"),
                                 QStringLiteral("ЦКР"), QStringLiteral("5")};
        // Under the licence and document choices OK stays enabled whatever the fields hold; under
        // edit it needs all four fields non-empty.
        QTest::newRow("licence, fields empty")
            << int(TEditDocForm::chLicence) << none << false << false << true;
        QTest::newRow("document, fields empty")
            << int(TEditDocForm::chDocument) << none << true << false << true;
        QTest::newRow("edit, fields empty") << int(TEditDocForm::chEdit) << none << false << true << false;
        QTest::newRow("edit, all four filled") << int(TEditDocForm::chEdit) << all << false << true << true;
        // Blank-only fields count as filled for the enabled state; they are refused only on OK, as
        // badDocumentKeepsTheDialogOpen checks.
        QTest::newRow("edit, blanks count as text")
            << int(TEditDocForm::chEdit) << QStringList({" ", " ", " ", " "}) << false << true << true;
        QTest::newRow("licence, three of four filled")
            << int(TEditDocForm::chLicence) << all.mid(0, 3) << false << false << true;
        QTest::newRow("document, three of four filled")
            << int(TEditDocForm::chDocument) << all.mid(0, 3) << true << false << true;
    }
    void enabledStatesFollowTheChoice()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, fields);
        QFETCH(bool, listOn);
        QFETCH(bool, fieldsOn);
        QFETCH(bool, applyOn);
        TWorkingDataHarness h(Rows());
        DocumentDialog d(501);
        // The fields are filled under edit, where they are enabled, and only then is the choice
        // under test made, so its enabled states must not depend on what was typed.
        d.Choose(TEditDocForm::chEdit);
        d.Fill(fields);
        d.Choose(TEditDocForm::Choice(choice));
        QCOMPARE(int(d.form.CurrentChoice()), choice);
        QVERIFY(DocumentDialog::AllEnabled(d.ListControls(), listOn));
        QVERIFY(DocumentDialog::AllEnabled(d.FieldControls(), fieldsOn));
        QCOMPARE(d.form.btnApply->isEnabled(), applyOn);
    }

    void applyWaitsForTheFourthField_data()
    {
        QTest::addColumn<int>("missing");
        QTest::newRow("name missing") << 0;
        QTest::newRow("date missing") << 1;
        QTest::newRow("body missing") << 2;
        QTest::newRow("protocol missing") << 3;
    }
    void applyWaitsForTheFourthField()
    {
        QFETCH(int, missing);
        TWorkingDataHarness h(Rows());
        DocumentDialog d(501);
        d.Choose(TEditDocForm::chEdit);
        QStringList fields = {QStringLiteral("Проект"), QStringLiteral("01.02.2015"), QStringLiteral("ЦКР"),
                              QStringLiteral("5")};
        // The left-out value is kept, to be typed last.
        const QString fourth = fields.at(missing);
        fields[missing].clear();
        d.Fill(fields);
        QVERIFY(!d.form.btnApply->isEnabled());
        // Enter in a field does not pass the disabled button by.
        QTest::keyClick(d.form.eProtocol, Qt::Key_Return);
        QVERIFY(d.form.isVisible());
        // Still four documents, so Enter stored nothing while OK was disabled.
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM Documents")), 4);
        QLineEdit* editors[] = {d.form.eName, d.form.eDate, d.form.cbOrgan->lineEdit(), d.form.eProtocol};
        // Typing the last field enables OK, and Enter then accepts and adds a fifth document.
        TWorkingDataHarness::TypeInto(editors[missing], fourth);
        QVERIFY(d.form.btnApply->isEnabled());
        QTest::keyClick(d.form.eProtocol, Qt::Key_Return);
        QVERIFY(!d.form.isVisible());
        QCOMPARE(d.form.result(), int(QDialog::Accepted));
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM Documents")), 5);
    }

    void badDocumentKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        const QString badDate = QStringLiteral("Введена неверная дата! Пожалуйста, исправьте!");
        const QString range = QStringLiteral("Дата не должна выходить за пределы 1950-2999 годов!");
        // Each of these rows enables OK, because every field holds text, and is refused only when
        // OK is pressed.
        QTest::newRow("name of blanks") << QStringList({"   ", "01.02.2015", "ЦКР", "5"}) << kNotFilled;
        QTest::newRow("date of blanks") << QStringList({"Проект", "  ", "ЦКР", "5"}) << kNotFilled;
        QTest::newRow("body of blanks") << QStringList({"Проект", "01.02.2015", " ", "5"}) << kNotFilled;
        QTest::newRow("protocol of blanks")
            << QStringList({"Проект", "01.02.2015", "ЦКР", "\t "}) << kNotFilled;
        // The 31st of February fails as a date, and so do words and a quote in the date text.
        QTest::newRow("impossible day") << QStringList({"Проект", "31.02.2015", "ЦКР", "5"}) << badDate;
        QTest::newRow("not a date") << QStringList({"Проект", "вчера", "ЦКР", "5"}) << badDate;
        QTest::newRow("quote in the date") << QStringList({"Проект", "01.02.'15", "ЦКР", "5"}) << badDate;
        // Dates must lie within 1950 to 2999, so the last day of 1949 and the first of 3000 are
        // just outside.
        QTest::newRow("year 1949") << QStringList({"Проект", "31.12.1949", "ЦКР", "5"}) << range;
        QTest::newRow("year 3000") << QStringList({"Проект", "01.01.3000", "ЦКР", "5"}) << range;
    }
    void badDocumentKeepsTheDialogOpen()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        TWorkingDataHarness h(Rows());
        DocumentDialog d(501);
        d.Choose(TEditDocForm::chEdit);
        d.Fill(fields);
        QVERIFY(d.form.btnApply->isEnabled());
        // The message is queued first because the click shows it before returning.
        h.messages.Expect(message);
        d.form.btnApply->click();
        QVERIFY2(h.messages.AllAnswered(), qPrintable(h.messages.PendingDescription()));
        // Every refusal message comes with a caption.
        QVERIFY(h.messages.shown.last().caption.isEmpty() == false);
        QVERIFY(d.form.isVisible());
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM Documents")), 4);
        // Row 501 is still without a link, and nothing was written.
        QVERIFY(h.Value(QStringLiteral("SELECT ID_IshodDocument FROM GeolJob WHERE ID = 501")).isNull());
        QVERIFY(!h.dm->Modified);
        QCOMPARE(d.refreshed, 0);
    }

    void okChangesTheWorksRow_data()
    {
        QTest::addColumn<int>("worksRow");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("picked");     // the list's line chosen under the second choice
        QTest::addColumn<QStringList>("fields"); // typed under the third choice
        QTest::addColumn<int>("link");           // 0: none; -1: a new document
        QTest::addColumn<bool>("changed");
        // Row 502 pointed to document 1; the licence choice sets its link to NULL.
        QTest::newRow("licence clears the row's document")
            << 502 << int(TEditDocForm::chLicence) << QString() << QStringList() << 0 << true;
        // Row 501 already has no link, so the licence choice writes nothing and Modified stays
        // false.
        QTest::newRow("licence on a row without document writes nothing")
            << 501 << int(TEditDocForm::chLicence) << QString() << QStringList() << 0 << false;
        // Row 501 picks document 2 from the list and now points to ID 2.
        QTest::newRow("list points the row to the chosen document")
            << 501 << int(TEditDocForm::chDocument) << QStringLiteral("Технологическая схема")
            << QStringList() << 2 << true;
        // Picking the document the row already points to writes nothing.
        QTest::newRow("list with the row's own document writes nothing")
            << 502 << int(TEditDocForm::chDocument) << kDocument1 << QStringList() << 1 << false;
        // Name and date lose their surrounding blanks, quotes and tags are stored as given, and
        // the SQL-like protocol is stored as plain text; the new document gets ID 5.
        QTest::newRow("new document is stored trimmed and linked")
            << 501 << int(TEditDocForm::chEdit) << QString()
            << QStringList({QStringLiteral("  Проект \"А\" 'Б' <Tag>  "), QStringLiteral(" 01.02.2015 "),
                            QStringLiteral("ЦКР"), QStringLiteral("№ 5'); DROP TABLE Documents; --")})
            << -1 << true;
        // Under edit, row 504's own document 2 is changed in place, so the link stays 2 and no
        // document is added.
        QTest::newRow("row's own document is changed")
            << 504 << int(TEditDocForm::chEdit) << QString()
            << QStringList({QStringLiteral("Схема \"новая\""), QStringLiteral("11.11.2011"),
                            QStringLiteral("ТО ЦКР(ТКР)"), QStringLiteral("8")})
            << 2 << true;
    }
    void okChangesTheWorksRow()
    {
        QFETCH(int, worksRow);
        QFETCH(int, choice);
        QFETCH(QString, picked);
        QFETCH(QStringList, fields);
        QFETCH(int, link);
        QFETCH(bool, changed);
        TWorkingDataHarness h(Rows());
        const QString linkQuery =
            QStringLiteral("SELECT ID_IshodDocument FROM GeolJob WHERE ID = ") + QString::number(worksRow);
        // GeolJob is dumped as one line per row before the dialog opens, so the changed lines can
        // be counted afterwards.
        const QVariant linkBefore = h.Value(linkQuery);
        const QStringList rowsBefore =
            DataFixtures::DumpTables(h.dm->WorkingDatabasePath(), {QStringLiteral("GeolJob")})
                .split(QLatin1Char('\n'));
        DocumentDialog d(worksRow);
        d.Choose(TEditDocForm::Choice(choice));
        if (!picked.isEmpty())
            QVERIFY(d.Pick(picked));
        if (!fields.isEmpty())
            d.Fill(fields);
        // Return goes to the grid while it is enabled, under the document choice, so the picked
        // line is taken from there; otherwise the key goes to the dialog itself.
        QTest::keyClick(d.form.gridDocuments->isEnabled() ? static_cast<QWidget*>(d.form.gridDocuments)
                                                          : &d.form,
                        Qt::Key_Return);
        QVERIFY(!d.form.isVisible());
        QCOMPARE(d.form.result(), int(QDialog::Accepted));
        const QVariant stored = h.Value(linkQuery);
        if (link == 0) {
            QVERIFY(stored.isNull());
        } else if (link > 0) {
            QCOMPARE(stored.toInt(), link);
        } else {
            // The fixture holds four documents, so the new one is ID 5, and it is tied to no
            // deposit.
            QCOMPARE(stored.toInt(), 5);
            QVERIFY(h.Value(QStringLiteral("SELECT ID_Deposit FROM Documents WHERE ID = 5")).isNull());
        }
        if (choice == TEditDocForm::chEdit) {
            const int id = stored.toInt();
            const QString where = QStringLiteral(" FROM Documents WHERE ID = ") + QString::number(id);
            // The name is stored trimmed, and the date as ISO text: " 01.02.2015 " becomes
            // 2015-02-01.
            QCOMPARE(h.Value(QStringLiteral("SELECT Name") + where).toString(), fields.at(0).trimmed());
            QCOMPARE(h.Value(QStringLiteral("SELECT DateDocument") + where).toString(),
                     QDate::fromString(fields.at(1).trimmed(), QStringLiteral("dd.MM.yyyy"))
                         .toString(Qt::ISODate));
            QCOMPARE(h.Value(QStringLiteral("SELECT Organ") + where).toString(), fields.at(2));
            QCOMPARE(h.Value(QStringLiteral("SELECT ProtocolNumber") + where).toString(), fields.at(3));
            // A new document adds one row to the table; a change keeps the count at four.
            QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM Documents")), link < 0 ? 5 : 4);
        }
        // Modified and exactly one refresh come only from the rows that wrote something.
        QCOMPARE(h.dm->Modified, changed);
        QCOMPARE(d.refreshed, changed ? 1 : 0);
        // Only the row's own line of the works table changed, and only when its link did.
        const QStringList rowsAfter =
            DataFixtures::DumpTables(h.dm->WorkingDatabasePath(), {QStringLiteral("GeolJob")})
                .split(QLatin1Char('\n'));
        QCOMPARE(rowsAfter.size(), rowsBefore.size());
        int differing = 0;
        for (int i = 0; i < rowsAfter.size(); ++i)
            differing += rowsAfter.at(i) != rowsBefore.at(i) ? 1 : 0;
        // Exactly one GeolJob line differs when the link value changed, none when it stayed, with
        // two nulls counting as equal; editing document 2 for row 504 therefore changes no GeolJob
        // line.
        QCOMPARE(differing, stored == linkBefore || (stored.isNull() && linkBefore.isNull()) ? 0 : 1);
    }

    void longStoredTextsSurviveOk()
    {
        const QString name =
            QStringLiteral("Технологическая схема разработки Южного месторождения нефти и газа");
        QStringList rows = Rows();
        // Document 2 gets a longer name before the dialog opens; pressing OK under edit without
        // typing must store it back whole.
        rows << QStringLiteral("UPDATE Documents SET Name = '") + name + QStringLiteral("' WHERE ID = 2");
        TWorkingDataHarness h(rows);
        DocumentDialog d(504);
        d.Choose(TEditDocForm::chEdit);
        QCOMPARE(d.form.eName->text(), name);
        d.form.btnApply->click();
        QVERIFY(!d.form.isVisible());
        QCOMPARE(h.Value(QStringLiteral("SELECT Name FROM Documents WHERE ID = 2")).toString(), name);
    }

    void deletion_data()
    {
        QTest::addColumn<int>("worksRow");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QList<int>>("answers"); // of the questions asked, in order
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QList<int>>("unlinked"); // works rows that then point to no document
        // Document 2 is used only by row 504, so one question is asked; Yes deletes it and leaves
        // 504 without a link.
        QTest::newRow("own document of the row: one question, Yes")
            << 504 << QStringLiteral("Технологическая схема") << QList<int>({mrYes}) << true
            << QList<int>({504});
        QTest::newRow("own document of the row: one question, No")
            << 504 << QStringLiteral("Технологическая схема") << QList<int>({mrNo}) << false << QList<int>();
        // Document 1 is used by rows 502 and 503, so the links question follows; seen from row
        // 501, both links are cleared.
        QTest::newRow("document of other rows: two questions, Yes and Yes")
            << 501 << kDocument1 << QList<int>({mrYes, mrYes}) << true << QList<int>({502, 503});
        QTest::newRow("document of this and another row: two questions, Yes and Yes")
            << 502 << kDocument1 << QList<int>({mrYes, mrYes}) << true << QList<int>({502, 503});
        // No to the links question keeps the document and both of its links.
        QTest::newRow("document of other rows: Yes, then No")
            << 501 << kDocument1 << QList<int>({mrYes, mrNo}) << false << QList<int>();
    }
    void deletion()
    {
        QFETCH(int, worksRow);
        QFETCH(QString, document);
        QFETCH(QList<int>, answers);
        QFETCH(bool, deleted);
        QFETCH(QList<int>, unlinked);
        TWorkingDataHarness h(Rows());
        DocumentDialog d(worksRow);
        d.Choose(TEditDocForm::chDocument);
        QVERIFY(d.Pick(document));
        const QVariant id = d.form.Documents->At(d.form.gridDocuments->currentIndex().row()).id;
        // Answers are queued in the order the questions come.
        h.messages.Expect(kAskDelete, answers.at(0));
        if (answers.size() > 1)
            h.messages.Expect(kAskLinks, answers.at(1));
        // The Delete key on the grid starts the same deletion as the button.
        QTest::keyClick(d.form.gridDocuments, Qt::Key_Delete);
        QVERIFY2(h.messages.AllAnswered(), qPrintable(h.messages.PendingDescription()));
        QCOMPARE(h.messages.shown.size(), answers.size());
        QCOMPARE(h.messages.shown.at(0).caption, QStringLiteral("Удаление сведений о проектном документе"));
        QCOMPARE(h.messages.shown.at(0).icon, MsgIcon::Question);
        QCOMPARE(h.messages.shown.at(0).buttons, mbYesNo);
        // defaultButton is an index into the Yes/No pair: Yes for the first question, No for the
        // links question.
        QCOMPARE(h.messages.shown.at(0).defaultButton, 0); // Yes
        if (answers.size() > 1) {
            QCOMPARE(h.messages.shown.at(1).caption,
                     QStringLiteral("Существуют ссылки на данный проектный документ"));
            QCOMPARE(h.messages.shown.at(1).icon, MsgIcon::Exclamation);
            QCOMPARE(h.messages.shown.at(1).defaultButton, 1); // No
        }
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM Documents WHERE ID = ") + id.toString()),
                 deleted ? 0 : 1);
        // Links left to the document: none after a deletion; otherwise two for document 1 (rows
        // 502 and 503) and one for document 2 (row 504 only).
        QCOMPARE(
            h.Count(QStringLiteral("SELECT COUNT(*) FROM GeolJob WHERE ID_IshodDocument = ") + id.toString()),
            deleted ? 0 : 2 - (worksRow == 504 ? 1 : 0));
        for (int row : unlinked)
            QVERIFY(h.Value(QStringLiteral("SELECT ID_IshodDocument FROM GeolJob WHERE ID = ") +
                            QString::number(row))
                        .isNull());
        // The list drops the deleted line at once; RowOf gives a negative value for an id it does
        // not hold.
        QCOMPARE(d.form.Documents->RowOf(id) < 0, deleted);
        QCOMPARE(d.refreshed, deleted ? 1 : 0);
        QCOMPARE(h.dm->Modified, deleted);
        // Deleting, or declining to, never closes the dialog.
        QVERIFY(d.form.isVisible());
        // The other licences' documents are untouched.
        QCOMPARE(h.Value(QStringLiteral("SELECT ID_IshodDocument FROM GeolJob WHERE ID = 505")).toInt(), 3);
        if (deleted) {
            // The row's document went with the list's: OK under the first choice now changes nothing
            // more, and the fields add a new document instead of changing the deleted one.
            d.Choose(TEditDocForm::chEdit);
            d.Fill({QStringLiteral("Новый проект"), QStringLiteral("01.02.2015"), QStringLiteral("ЦКР"),
                    QStringLiteral("9")});
            d.form.btnApply->click();
            QVERIFY(!d.form.isVisible());
            // The join shows that the row now points to the newly added document by name.
            QCOMPARE(h.Value(QStringLiteral("SELECT d.Name FROM GeolJob gj INNER JOIN Documents d ON "
                                            "d.ID = gj.ID_IshodDocument WHERE gj.ID = ") +
                             QString::number(worksRow))
                         .toString(),
                     QStringLiteral("Новый проект"));
        }
    }

    void deleteButtonAndEmptyList()
    {
        TWorkingDataHarness h(Rows());
        {
            // The button asks like the key does.
            DocumentDialog d(501);
            d.Choose(TEditDocForm::chDocument);
            QVERIFY(d.Pick(QStringLiteral("Технологическая схема")));
            h.messages.Expect(kAskDelete, mrNo);
            d.form.btnDelete->click();
            QVERIFY(h.messages.AllAnswered());
            QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM Documents")), 4);
        }
        // Row 501 seen from a licence without documents: an empty list asks nothing.
        DocumentDialog empty(501, 44);
        empty.Choose(TEditDocForm::chDocument);
        QCOMPARE(empty.form.Documents->rowCount(), 0);
        empty.form.btnDelete->click();
        QTest::keyClick(empty.form.gridDocuments, Qt::Key_Delete);
        // The only message ever shown is the question from the block above.
        QCOMPARE(h.messages.shown.size(), 1);
        // OK on the empty list leaves the row as it was.
        empty.form.btnApply->click();
        QVERIFY(!empty.form.isVisible());
        QVERIFY(!h.dm->Modified);
        QCOMPARE(empty.refreshed, 0);
    }

    void deletionIsOneTransaction()
    {
        QStringList rows = Rows();
        // The trigger aborts every deletion from Documents, so the last step fails after both
        // questions are answered.
        rows << QStringLiteral("CREATE TRIGGER KeepDocuments BEFORE DELETE ON Documents BEGIN "
                               "SELECT RAISE(ABORT, 'documents are kept'); END");
        TWorkingDataHarness h(rows);
        DocumentDialog d(501);
        d.Choose(TEditDocForm::chDocument);
        QVERIFY(d.Pick(kDocument1));
        h.messages.Expect(kAskDelete, mrYes);
        h.messages.Expect(kAskLinks, mrYes);
        // The database's abort text is passed on as a message.
        h.messages.Expect(QStringLiteral("documents are kept"));
        d.form.btnDelete->click();
        QVERIFY2(h.messages.AllAnswered(), qPrintable(h.messages.PendingDescription()));
        // The links cleared before the failing deletion are back.
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM GeolJob WHERE ID_IshodDocument = 1")), 2);
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM Documents")), 4);
        QVERIFY(!h.dm->Modified);
        QCOMPARE(d.refreshed, 0);
        // Both of licence 41's documents are still in the list.
        QCOMPARE(d.form.Documents->rowCount(), 2);
    }

    void failedStoreKeepsTheDialogOpen()
    {
        QStringList rows = Rows();
        // The trigger refuses any change to a works row's link, so adding the document succeeds
        // but linking it to row 501 fails.
        rows << QStringLiteral(
            "CREATE TRIGGER RefuseLinks BEFORE UPDATE OF ID_IshodDocument ON GeolJob BEGIN "
            "SELECT RAISE(ABORT, 'links refused'); END");
        TWorkingDataHarness h(rows);
        DocumentDialog d(501);
        d.Choose(TEditDocForm::chEdit);
        d.Fill({QStringLiteral("Проект"), QStringLiteral("01.02.2015"), QStringLiteral("ЦКР"),
                QStringLiteral("5")});
        h.messages.Expect(QStringLiteral("Не удалось сохранить сведения о проектном документе!"));
        d.form.btnApply->click();
        QVERIFY2(h.messages.AllAnswered(), qPrintable(h.messages.PendingDescription()));
        // The message includes the database's own error text.
        QVERIFY(h.messages.shown.last().text.contains(QStringLiteral("links refused")));
        QVERIFY(d.form.isVisible());
        // The document stored before the failing link went back with it.
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM Documents")), 4);
        QVERIFY(!h.dm->Modified);
        QCOMPARE(d.refreshed, 0);
    }

    void documentListOfALicence_data()
    {
        QTest::addColumn<int>("licence");
        QTest::addColumn<QStringList>("lines");
        // Only the works rows of licence 41 that have a document appear, each with its Title first
        // and then its document; row 501 is left out.
        QTest::newRow("works rows of the licence")
            << 41
            << QStringList(
                   {QStringLiteral("Детализационные сейсморазведочные работы МОГТ 3D|") + kDocument1 +
                        QStringLiteral("|20.05.2014|ЦКР|12/3"),
                    QStringLiteral("Разведочные скважины, законченные строительством|") + kDocument1 +
                        QStringLiteral("|20.05.2014|ЦКР|12/3"),
                    QStringLiteral(
                        "Продуктивные разведочные скважины|Технологическая схема|10.01.2013|ТО ЦКР(ТКР)|7")});
        // Licence 43's rows are found through deposit 43, and only row 506 has a document.
        QTest::newRow("per-deposit layout")
            << 43
            << QStringList({QStringLiteral("Детализационные сейсморазведочные работы МОГТ 2D|Проект старого "
                                           "участка|10.10.2010|ЦКР|2")});
        // Licence 44 has no works rows, so the grid is empty.
        QTest::newRow("licence without documents") << 44 << QStringList();
    }
    void documentListOfALicence()
    {
        QFETCH(int, licence);
        QFETCH(QStringList, lines);
        TWorkingDataHarness h(Rows());
        TDocumentListForm form;
        // The tester checks the model's consistency through opening, filling and clearing, and
        // fails the test on any breach.
        QAbstractItemModelTester tester(form.Documents,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The licence text passed to Open is shown as given.
        form.Open(licence, QStringLiteral("ТЮМ 12345 НП"));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Сведения о проектных документах"));
        QCOMPARE(form.lHeading->text(), QStringLiteral("Сведения о проектных документах по лицензии"));
        QCOMPARE(form.lLicence->text(), QStringLiteral("ТЮМ 12345 НП"));
        // The list's help context is expected to be exactly this id.
        QCOMPARE(ContextHelp::ControlHelpContext(&form), 289);
        QStringList headers;
        for (int column = 0; column < form.Documents->columnCount(); ++column)
            headers << form.Documents->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers,
                 QStringList({QStringLiteral("Наименование показателя"),
                              QStringLiteral("Наименование документа"), QStringLiteral("Дата утверждения"),
                              QStringLiteral("Орган, утвердивший документ"), QStringLiteral("№ протокола")}));
        QCOMPARE(Lines(*form.Documents), lines);
        // A double click does nothing; Enter closes, and closing lets go of the rows.
        if (!lines.isEmpty()) {
            const QRect cell = form.gridDocuments->visualRect(form.Documents->index(0, 1));
            QTest::mouseDClick(form.gridDocuments->viewport(), Qt::LeftButton, {}, cell.center());
            QVERIFY(form.isVisible());
            QCOMPARE(Lines(*form.Documents), lines);
        }
        QTest::keyClick(form.gridDocuments, Qt::Key_Return);
        QVERIFY(!form.isVisible());
        // Closing empties the model.
        QCOMPARE(form.Documents->rowCount(), 0);
        QVERIFY(!h.dm->Modified);
    }

    // The main window offers "Сведения о проектных документах" again; it lists the documents
    // of the current licence.
    void mainWindowOpensTheListOfTheCurrentLicence()
    {
        TestProgramFolder folder;
        ScriptedMessages messages;
        // Scripted file dialogs hand the prepared data file to the open action.
        ScriptedDialogs dialogs;
        auto program = StartTestProgram();
        QVERIFY(program->Started());
        program->ShowMainForm();
        // Before a data file is opened, the document list action is disabled.
        QVERIFY(!MainForm->aDocList->isEnabled());
        const QString source = folder.Path() + QStringLiteral("documents.3zk");
        // The fixture rows are written into a data file the program can open, and the file dialog
        // is set to return its path.
        QVERIFY(DataFixtures::MakeDataFile(source, QStringLiteral("2.4"), QStringLiteral("3zk"), Rows()));
        dialogs.ExpectFile(source);
        MainForm->aOpenFile->trigger();
        // Selecting licence 41 by its id makes it the current licence, as the next check confirms.
        MainForm->cbLicense->setCurrentIndex(MainForm->cbLicense->IndexOfId(41));
        QCOMPARE(MainForm->CurrentLicenceId.toInt(), 41);
        QVERIFY(MainForm->aDocList->isVisible());
        QVERIFY(MainForm->aDocList->isEnabled());
        // The action must be reachable from one of the menu bar's menus, not only through its
        // shortcut.
        bool inMenu = false;
        for (QAction* top : MainForm->menuBar()->actions())
            if (top->menu() && top->menu()->actions().contains(MainForm->aDocList))
                inMenu = true;
        QVERIFY(inMenu);

        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        QStringList shown;
        QString licence;
        // The shortcut opens the list modally, so the key click does not return until it closes;
        // this zero-delay timer runs inside that modal loop, reads the list and closes it.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* form = qobject_cast<TDocumentListForm*>(modal);
            if (!form) {
                if (modal)
                    modal->close(); // another window: the comparisons below fail instead of hanging
                return;
            }
            shown = Lines(*form->Documents);
            licence = form->lLicence->text();
            form->btnClose->click();
        });
        QTest::keyClick(MainForm, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(licence, QStringLiteral("ТЮМ 12345 НП"));
        // Licence 41 has three works rows with documents.
        QCOMPARE(shown.size(), 3);
        QVERIFY(
            shown.first().startsWith(QStringLiteral("Детализационные сейсморазведочные работы МОГТ 3D|")));
        QVERIFY(!DM->Modified);
        DM->Modified = false;
        // With nothing modified, closing is expected to ask no question.
        MainForm->close();
    }
};

int main(int argc, char** argv)
{
    TStatApplication app(argc, argv);
    TestProjectDocuments test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestProjectDocuments.moc"
