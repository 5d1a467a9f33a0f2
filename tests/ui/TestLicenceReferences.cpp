/*
 * Tests how the licence page reaches the subjects window and the project document dialog, driving
 * every modal window or pop-up with TWindowDriver. A driver is created before the click or action
 * that opens its window, and it acts on that window from inside the window's own event loop. Each
 * test builds its own harness, opens a licence, and arranges the database and the scripted
 * messages each step should meet. After the command returns, it checks the database through SQL,
 * the page's lists and models, and the messages shown. Helpers find subject rows, add subjects,
 * read works links and pick the menu's document item.
 */
#include "LicenceHarness.h"
#include "ProgramHarness.h"
#include "WorkingDataHarness.h"

#include "support/DataFixtures.h"
#include "support/ScriptedDialogs.h"
#include "ui/DropDownBox.h"
#include "ui/EditDocForm.h"
#include "ui/LicenceCellDelegate.h"
#include "ui/LicenceGrid.h"
#include "ui/LicenceList.h"
#include "ui/LicenceTableModel.h"
#include "ui/LicenceTables.h"
#include "ui/MainForm.h"
#include "ui/ProjectDocumentsModel.h"
#include "ui/SplashForm.h"
#include "ui/SubjectsGrid.h"
#include "ui/SubjectsManagerForm.h"
#include "ui/SubjectsModel.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Drives the windows of one kind that come up while a command runs: the first one found
// active (polled every 10 ms) gets act; any later one is closed at once, so that a window
// opened twice fails the test instead of hanging it. Every showing is counted.
template <typename Window> class TWindowDriver : public QObject
{
public:
    // The application-wide filter sees Show events of every widget, so windows opened by code the
    // test does not reach directly are still counted.
    explicit TWindowDriver(std::function<void(Window*)> act) : m_act(std::move(act))
    {
        qApp->installEventFilter(this);
        // Polling, not a signal, finds the window: a modal exec() or a pop-up's own loop keeps
        // running the timer, so the action runs inside that nested loop, and the command that
        // opened the window returns only after the action closes it.
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(10);
    }
    // Removing the filter on destruction matters because each driver lives on the stack of one
    // test or helper, while qApp outlives it.
    ~TWindowDriver() override { qApp->removeEventFilter(this); }

    // Times a Window of this kind received QEvent::Show while the driver lived; tests compare it
    // to 1, or to 0 when the window must not open.
    int shown = 0;
    // Set before act runs, so a second window polled while act is still working (or later) is
    // closed instead of driven again.
    bool acted = false;

protected:
    // Only counts; returning false lets every event reach its widget unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<Window*>(watched))
            ++shown;
        return false;
    }

private:
    // Pop-ups are checked before modal widgets so a QMenu opened over a dialog is found first;
    // qobject_cast filters out active windows of other kinds, so several drivers of different
    // kinds can run at once.
    void Poll()
    {
        auto* window = qobject_cast<Window*>(QApplication::activePopupWidget());
        if (!window)
            window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!window)
            return;
        // A second showing is closed at once, so its exec() returns and the test goes on to fail
        // on the shown count instead of waiting forever.
        if (acted) {
            window->close();
            return;
        }
        // The flag is raised before act so a timer tick that comes during act, while act's own
        // modal steps run, cannot start act again.
        acted = true;
        m_act(window);
    }

    std::function<void(Window*)> m_act;
    QTimer m_timer;
};

// The grid line of the subjects window that shows this name.
int SubjectRow(const TSubjectsManagerForm* form, const QString& name)
{
    // Linear scan over the model's name column; returns -1 when no row matches, which callers use
    // to skip the delete step.
    for (int row = 0; row < form->Model->rowCount(); ++row)
        if (form->Model->index(row, TSubjectsModel::colName).data().toString() == name)
            return row;
    return -1;
}

// A new subject typed into the subjects window, which is then closed.
void AddSubject(TSubjectsManagerForm* form, const QString& series, const QString& name)
{
    // The editor is looked up again on each use because the Tab key moves the current cell, and
    // the open editor moves with it to the next column.
    auto editor = [form] {
        return qobject_cast<QLineEdit*>(form->Grid->indexWidget(form->Grid->currentIndex()));
    };
    form->aNewSubject->trigger();
    // Without an open editor after the new-subject action, the typing is skipped and the window is
    // still closed, so a missing subject shows up in the test's checks rather than as a crash.
    if (editor()) {
        editor()->setText(series);
        // Tab hands the series over and moves to the next cell, where the name is typed.
        QTest::keyClick(editor(), Qt::Key_Tab);
    }
    if (editor())
        editor()->setText(name);
    // Closing the window is what lets the caller's click return.
    form->btnClose->click();
}

// Text of the works row's pop-up item that opens the document dialog; PickDocumentItem matches
// actions by this exact text.
const QString kDocumentItem = QStringLiteral("Проектный документ...");
// Refusal shown when the subject chosen for deletion still has licences referring to it.
const QString kUsedSubject =
    QStringLiteral("Невозможно удалить выбранный субъект РФ, т.к. на него ссылаются лицензии!");

} // namespace

// How the licence page reaches the subjects window (the buttons of both series lists and the
// main window's command) and the project document dialog of a works row (its pop-up menu and
// Ctrl+D), and what each leaves behind on the page.
class TestLicenceReferences : public QObject
{
    Q_OBJECT

    // The works table's row of licence 41 in the database.
    static QVariant WorksId(TLicenceHarness& h, int table, int row)
    {
        // Row values come from the page's model, which holds the works row's ID even before any
        // link is written.
        return h.frame->pSubTables->Model(table)->Value(row, QStringLiteral("ID"));
    }
    // Reads the works row's stored document link straight from the database, so the check does not
    // depend on what the page's model shows.
    static QVariant Link(TLicenceHarness& h, const QVariant& worksId)
    {
        const QVariant value =
            h.dm->QueryValue(QStringLiteral("SELECT ID_IshodDocument FROM GeolJob WHERE ID = ") +
                             QString::number(worksId.toInt()));
        // A NULL column comes back as an invalid QVariant; any other value is converted to int so
        // QCOMPARE against plain ints works.
        return value.isNull() ? QVariant() : QVariant(value.toInt());
    }

    // Opens the pop-up menu of a works row by a right click on its title and picks the
    // document item; the menu's items are returned.
    static QStringList PickDocumentItem(TLicenceGrid* grid, int row)
    {
        // Filled inside the menu's own event loop, while the context-menu event below is still
        // being delivered.
        QStringList items;
        TWindowDriver<QMenu> menu([&](QMenu* popup) {
            QAction* item = nullptr;
            for (QAction* action : popup->actions()) {
                // Separators have empty text and are left out, so the returned list holds only the
                // items a user can read.
                if (!action->isSeparator())
                    items.append(action->text());
                if (action->text() == kDocumentItem)
                    item = action;
            }
            // With no document item the menu is closed unpicked, so the caller gets the item list
            // to compare instead of a hang.
            if (!item) {
                popup->close();
                return;
            }
            // Making the item active and pressing Return picks it the way the keyboard would; the
            // dialog this opens runs inside the menu's call.
            popup->setActiveAction(item);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        // The right click lands in the middle of the row's title cell, column 0, so the menu is
        // opened for that row.
        const QPoint at = grid->visualRect(grid->Model()->index(row, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        // sendEvent delivers synchronously: it returns only after the menu and any dialog it
        // opened are closed, and then the local driver is destroyed.
        QApplication::sendEvent(grid->viewport(), &click);
        return items;
    }

private slots:
    // QtTest calls this once before any test function of the class.
    void initTestCase() { TSplashForm::SetPauses(false); }

    void seriesButtonsOpenTheSubjectsWindowOnce_data()
    {
        // Object names of the two series buttons; the harness looks them up with Editor.
        QTest::addColumn<QString>("button");
        QTest::newRow("licence's series") << QStringLiteral("mreSeriesButton");
        QTest::newRow("initial licence's series") << QStringLiteral("mreSeriesOrigButton");
    }
    // Each row opens licence 44, clicks one series button, and adds a subject in the window. It
    // then checks that the window came up once and the subject was stored. The new series must
    // appear in both series lists and the new subject in the subject list. The licence keeps its
    // own series, the data counts as changed, and no message is shown.
    void seriesButtonsOpenTheSubjectsWindowOnce()
    {
        QFETCH(QString, button);
        TLicenceHarness h;
        QVERIFY(h.active);
        h.frame->OpenLicense(44, 1, true);
        TWindowDriver<TSubjectsManagerForm> subjects([](TSubjectsManagerForm* form) {
            AddSubject(form, QStringLiteral("ЖЖЖ"), QStringLiteral("Новый край"));
        });
        auto* tool = h.Editor<QToolButton>(button);
        QVERIFY(tool);
        QTest::mouseClick(tool, Qt::LeftButton);
        // acted proves the window really opened through this button, so the later checks cannot
        // pass on a window that never came up.
        QVERIFY(subjects.acted);
        QCOMPARE(subjects.shown, 1);
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub WHERE Series = 'ЖЖЖ'")), 1);
        QVERIFY(h.dm->Modified);
        // Both series lists and the subject list hold the new subject; the licence keeps its own.
        for (QComboBox* list :
             {static_cast<QComboBox*>(h.frame->mreSeries), static_cast<QComboBox*>(h.frame->mreSeriesOrig)})
            QVERIFY2(list->findText(QStringLiteral("ЖЖЖ")) >= 0, qPrintable(list->objectName()));
        QVERIFY(h.frame->dblcbSubject->findText(QStringLiteral("Новый край")) >= 0);
        // Refilling the series lists after the window closes must not move the selection: the
        // licence's own series is still shown in both lists.
        QCOMPARE(h.frame->mreSeries->currentText(), QStringLiteral("СЛХ"));
        QCOMPARE(h.frame->mreSeriesOrig->currentText(), QStringLiteral("СЛХ"));
        QCOMPARE(h.messages.shown.size(), 0);
    }

    // A subject chosen for a stored licence whose key is incomplete is not written by the
    // choice; the subjects window is shown only after the licence is written, so the
    // reference check finds it.
    void subjectChosenButNotWrittenCountsAsUsed()
    {
        TLicenceHarness h;
        QVERIFY(h.active);
        h.frame->OpenLicense(41, 1, true);
        // An empty number leaves the licence's key incomplete, so the later subject pick stays in
        // the open entry and is not written.
        h.Enter(h.frame->dbmeNumber, QString());
        QVERIFY(TLicenceHarness::Pick(h.frame->dblcbSubject, QStringLiteral("Тестовый округ")));
        QVERIFY(h.frame->Editing());
        // Before the click the database still holds subject 87 for licence 41; the pick exists
        // only in the entry.
        QCOMPARE(h.Stored(41, QStringLiteral("ID_Subject")).toInt(), 87);

        // Two messages are scripted in order: the delete question answered Yes, then the refusal,
        // which only appears if the reference check sees licence 41 pointing to the chosen
        // subject.
        h.messages.Expect(QStringLiteral("Удалить субъект \"Тестовый округ\"?"), mrYes);
        h.messages.Expect(kUsedSubject);
        TWindowDriver<TSubjectsManagerForm> subjects([](TSubjectsManagerForm* form) {
            const int row = SubjectRow(form, QStringLiteral("Тестовый округ"));
            if (row >= 0) {
                form->Grid->setCurrentIndex(form->Model->index(row, TSubjectsModel::colName));
                form->aDelSubject->trigger();
            }
            form->btnClose->click();
        });
        // The series button is the step that writes the licence before opening the window.
        QTest::mouseClick(h.Editor<QToolButton>(QStringLiteral("mreSeriesButton")), Qt::LeftButton);
        QVERIFY(subjects.acted);
        QCOMPARE(subjects.shown, 1);
        QVERIFY(h.messages.AllAnswered());
        // Subject 1000 is now stored for licence 41: it was written by the click, which is why the
        // deletion was refused and the subject row is still there.
        QCOMPARE(h.Stored(41, QStringLiteral("ID_Subject")).toInt(), 1000);
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub WHERE ID = 1000")), 1);
        QCOMPARE(h.frame->dblcbSubject->currentText(), QStringLiteral("Тестовый округ"));
    }

    // A new licence is not stored until its key is complete, so its subject can be deleted:
    // it then has neither subject nor series.
    void newLicenceLosesADeletedSubject()
    {
        TLicenceHarness h;
        QVERIFY(h.active);
        // A null ID opens a new, unstored licence in insert mode.
        h.frame->OpenLicense(QVariant(), 1, true);
        QVERIFY(TLicenceHarness::Pick(h.frame->dblcbSubject, QStringLiteral("Тестовый округ")));
        // Picking the subject also fills the series field from it.
        QCOMPARE(h.frame->FieldValue(QStringLiteral("Series")).toString(), QStringLiteral("ХМН"));
        h.messages.Expect(QStringLiteral("Удалить субъект \"Тестовый округ\"?"), mrYes);
        // Only the confirmation is scripted: a refusal message would be unanswered and so break
        // the test.
        TWindowDriver<TSubjectsManagerForm> subjects([](TSubjectsManagerForm* form) {
            const int row = SubjectRow(form, QStringLiteral("Тестовый округ"));
            if (row >= 0) {
                form->Grid->setCurrentIndex(form->Model->index(row, TSubjectsModel::colName));
                form->aDelSubject->trigger();
            }
            form->btnClose->click();
        });
        QTest::mouseClick(h.Editor<QToolButton>(QStringLiteral("mreSeriesButton")), Qt::LeftButton);
        QCOMPARE(subjects.shown, 1);
        // The subject is gone from sSub, and the licence, still being inserted, has dropped both
        // its subject and the series taken from it, with nothing chosen in the subject list.
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub WHERE ID = 1000")), 0);
        QVERIFY(h.frame->Inserting());
        QVERIFY(h.frame->FieldValue(QStringLiteral("ID_Subject")).isNull());
        QVERIFY(h.frame->FieldValue(QStringLiteral("Series")).isNull());
        QCOMPARE(h.frame->dblcbSubject->currentIndex(), -1);
    }

    // "Субъекты РФ..." of the main window opens the window exactly once, with or without a
    // licence open.
    void mainWindowCommandOpensTheWindowOnce_data()
    {
        // Runs the command once with no licence chosen and once with licence 41 chosen, since the
        // page holding the series lists is only filled in the second case.
        QTest::addColumn<bool>("withLicence");
        QTest::newRow("no licence open") << false;
        QTest::newRow("a licence open") << true;
    }
    void mainWindowCommandOpensTheWindowOnce()
    {
        QFETCH(bool, withLicence);
        TestProgramFolder folder;
        ScriptedMessages messages;
        ScriptedDialogs dialogs;
        // Starts the full program inside a temporary folder; the scripted message and dialog
        // objects must exist before it starts so they answer whatever it shows.
        auto program = StartTestProgram();
        QVERIFY(program->Started());
        program->ShowMainForm();
        QStringList rows = DataFixtures::CompanyRow(7, 2015);
        if (withLicence)
            rows << QStringLiteral(
                "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, "
                "Name, ID_State) VALUES (41, 7, 87, 'ХМН12345НП', 'ХМН', '12345', 'НП', 'Южный', 1)");
        const QString source = folder.Path() + QStringLiteral("source.3zk");
        // Builds a data file holding company 7 and, in one case, licence 41, which the file
        // command then opens through the scripted file dialog.
        QVERIFY(DataFixtures::MakeDataFile(source, QStringLiteral("2.4"), QStringLiteral("3zk"), rows));
        dialogs.ExpectFile(source);
        MainForm->aOpenFile->trigger();
        if (withLicence)
            MainForm->cbLicense->setCurrentIndex(MainForm->cbLicense->IndexOfId(41));
        QCOMPARE(MainForm->CurrentLicenceId.isNull(), !withLicence);
        // The main window must be active again before the command, because the driver only finds
        // the subjects window once it becomes the active modal widget.
        QVERIFY(QTest::qWaitForWindowActive(MainForm));

        TWindowDriver<TSubjectsManagerForm> subjects([](TSubjectsManagerForm* form) {
            AddSubject(form, QStringLiteral("ЖЖЖ"), QStringLiteral("Новый край"));
        });
        MainForm->aManageSubjects->trigger();
        QVERIFY(subjects.acted);
        QCOMPARE(subjects.shown, 1);
        // The licence page's series list is refilled after the window closes, even when no licence
        // was open when the command ran.
        QVERIFY(MainForm->LicenseFrame->mreSeries->findText(QStringLiteral("ЖЖЖ")) >= 0);
        QCOMPARE(messages.shown.size(), 0);
    }

    // "Добавить лицензию" writes the open licence first; an entry that cannot be written stops
    // it, and the entry stays for correcting.
    void addLicenceStopsOnEditsThatCannotBeWritten()
    {
        TestProgramFolder folder;
        ScriptedMessages messages;
        ScriptedDialogs dialogs;
        auto program = StartTestProgram();
        QVERIFY(program->Started());
        program->ShowMainForm();
        // Two licences of company 7 with different numbers; typing the second's number into the
        // first makes a duplicate key.
        const QStringList rows =
            DataFixtures::CompanyRow(7, 2015) << QStringLiteral(
                "INSERT INTO LicenseInfo (ID, ID_Company, ID_Subject, LUID, Series, Number, Type, Name, "
                "ID_State) VALUES (41, 7, 87, 'ХМН12345НП', 'ХМН', '12345', 'НП', 'Южный', 1), "
                "(42, 7, 87, 'ХМН54321НП', 'ХМН', '54321', 'НП', 'Северный', 1)");
        const QString source = folder.Path() + QStringLiteral("source.3zk");
        QVERIFY(DataFixtures::MakeDataFile(source, QStringLiteral("2.4"), QStringLiteral("3zk"), rows));
        dialogs.ExpectFile(source);
        MainForm->aOpenFile->trigger();
        MainForm->cbLicense->setCurrentIndex(MainForm->cbLicense->IndexOfId(41));
        MainForm->pcMain->setCurrentWidget(MainForm->tsLicense);
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        QLineEdit* number = MainForm->LicenseFrame->dbmeNumber;
        number->setFocus(Qt::MouseFocusReason);
        // Focus moves through the event loop, so the test waits for it before typing; selectAll
        // then makes the typed digits replace the old number.
        QTRY_COMPARE(QApplication::focusWidget(), number);
        number->selectAll();
        QTest::keyClicks(number, QStringLiteral("54321"));
        messages.Expect(QStringLiteral("Такая лицензия (ХМН 54321 НП) уже существует!"));
        // The add command must try to write licence 41 first; the duplicate key makes that fail
        // with the scripted message.
        MainForm->aAddLicense->trigger();
        QVERIFY(messages.AllAnswered());
        // The page is not in insert mode and still shows licence 41 with the typed number, while
        // the database keeps the old number 12345 and no third licence was added.
        QVERIFY(!MainForm->LicenseFrame->Inserting());
        QCOMPARE(MainForm->LicenseFrame->LicenseID().toInt(), 41);
        QCOMPARE(MainForm->CurrentLicenceId.toInt(), 41);
        QCOMPARE(number->text(), QStringLiteral("54321"));
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT Number FROM LicenseInfo WHERE ID = 41")).toString(),
                 QStringLiteral("12345"));
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo")).toInt(), 2);
        number->setText(QStringLiteral("12345")); // the entry left as the licence has it
    }

    // The pop-up item of a works row opens the document dialog for that row; OK with each
    // choice changes the row's link, and the table shows the row's document on its title.
    void documentDialogOfAWorksRow_data()
    {
        // Works table number, in the numbering used by pSubTables; rows use tables 4, 5 and 6.
        QTest::addColumn<int>("table");
        // Which radio button of the dialog is clicked, as a TEditDocForm choice value.
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("linkedBefore"); // the row points to document 1 when opened
        QTest::addColumn<int>("link");          // 0: none; -1: a new document
        QTest::newRow("geological study: the licence clears the link")
            << 4 << int(TEditDocForm::chLicence) << true << 0;
        QTest::newRow("exploration: a document of the licence")
            << 5 << int(TEditDocForm::chDocument) << false << 1;
        // A new document gets ID 2, because document 1 is inserted by the test before the dialog
        // opens; the check below reads -1 that way.
        QTest::newRow("production: a new document") << 6 << int(TEditDocForm::chEdit) << false << -1;
        // With the row already pointing to document 1, editing keeps that ID and changes the
        // document itself, so the tip shows the new name.
        QTest::newRow("production: the row's document changed")
            << 6 << int(TEditDocForm::chEdit) << true << 1;
    }
    void documentDialogOfAWorksRow()
    {
        QFETCH(int, table);
        QFETCH(int, choice);
        QFETCH(bool, linkedBefore);
        QFETCH(int, link);
        TLicenceHarness h;
        QVERIFY(h.active);
        h.frame->OpenLicense(41, 1, true);
        // Row 1 is used so that the row under the right click differs from a default current row
        // 0; the current-row check below depends on that.
        const int row = 1;
        const QVariant worksId = WorksId(h, table, row);
        // The other row sits in another works table, table 5 for table 4 and table 4 otherwise, so
        // document 1 belongs to the licence whatever the tested row does.
        const QVariant otherId = WorksId(h, table == 4 ? 5 : 4, 0);
        h.dm->ExecSQL(
            QStringLiteral("INSERT INTO Documents (ID, Name, DateDocument, Organ, ProtocolNumber) VALUES "
                           "(1, 'Проект \"Север\"', '2014-05-20', 'ЦКР', '12/3')"));
        // Document 1 is the licence's: another works row points to it.
        h.dm->ExecSQL(QStringLiteral("UPDATE GeolJob SET ID_IshodDocument = 1 WHERE ID = ") +
                      QString::number(otherId.toInt()));
        if (linkedBefore)
            h.dm->ExecSQL(QStringLiteral("UPDATE GeolJob SET ID_IshodDocument = 1 WHERE ID = ") +
                          QString::number(worksId.toInt()));
        // Opened again so the models read the links just written by SQL; Modified is then cleared
        // so the later check proves the dialog's OK set it.
        h.frame->OpenLicense(41, 1, true);
        h.dm->Modified = false;
        TLicenceGrid* grid = h.frame->pSubTables->Grid(table);
        TLicenceTableModel* model = grid->Model();
        const QModelIndex title = model->index(row, 0);
        // A linked row carries a decoration on its title cell and an unlinked one none.
        QCOMPARE(title.data(Qt::DecorationRole).isNull(), !linkedBefore);

        QString indicator;
        TWindowDriver<TEditDocForm> dialog([&](TEditDocForm* form) {
            // The dialog's indicator label is read inside the dialog, before OK closes it, to
            // check it names the row it was opened for.
            indicator = form->lIndicator->text();
            QRadioButton* button = choice == TEditDocForm::chLicence    ? form->rbLicence
                                   : choice == TEditDocForm::chDocument ? form->rbDocument
                                                                        : form->rbEdit;
            button->click();
            if (choice == TEditDocForm::chDocument)
                form->gridDocuments->setCurrentIndex(form->Documents->index(form->Documents->RowOf(1), 0));
            if (choice == TEditDocForm::chEdit) {
                TWorkingDataHarness::TypeInto(form->eName, QStringLiteral("Технологическая схема"));
                TWorkingDataHarness::TypeInto(form->eDate, QStringLiteral("11.11.2011"));
                TWorkingDataHarness::TypeInto(form->cbOrgan->lineEdit(), QStringLiteral("ТО ЦКР(ТКР)"));
                TWorkingDataHarness::TypeInto(form->eProtocol, QStringLiteral("8"));
            }
            form->btnApply->click();
        });
        const QStringList items = PickDocumentItem(grid, row);
        // The menu offers exactly two items, in this order.
        QCOMPARE(items, QStringList({kDocumentItem, QStringLiteral("Что это такое?")}));
        QVERIFY(dialog.acted);
        QCOMPARE(dialog.shown, 1);
        QCOMPARE(indicator, model->Value(row, QStringLiteral("Title")).toString());
        // Opening the menu on row 1 also makes row 1 the grid's current row.
        QCOMPARE(grid->currentIndex().row(), row);

        const QVariant stored = Link(h, worksId);
        // link 0 means no link, a positive link is the document ID expected, and -1 means the new
        // document, ID 2 here.
        if (link == 0)
            QVERIFY(stored.isNull());
        else if (link > 0)
            QCOMPARE(stored.toInt(), link);
        else
            QCOMPARE(stored.toInt(), 2);
        QCOMPARE(Link(h, otherId).toInt(), 1); // the other row keeps its document
        QVERIFY(h.dm->Modified);
        // The table was read again: its row shows the link, and its document in the tip.
        const QVariant shownLink = model->Value(row, QStringLiteral("ID_IshodDocument"));
        QCOMPARE(shownLink.isNull(), stored.isNull());
        QCOMPARE(shownLink.toInt(), stored.toInt());
        // After OK the table is read again, so the decoration follows the new link: none only when
        // the link was cleared.
        QCOMPARE(title.data(Qt::DecorationRole).isNull(), link == 0);
        const QString tip = title.data(Qt::ToolTipRole).toString();
        if (link == 0)
            QVERIFY(tip.isEmpty());
        else if (choice == TEditDocForm::chEdit)
            QCOMPARE(tip, QStringLiteral("Проектный документ: Технологическая схема от 11.11.2011"));
        else
            QCOMPARE(tip, QStringLiteral("Проектный документ: Проект \"Север\" от 20.05.2014"));
        QCOMPARE(h.messages.shown.size(), 0);
    }

    // Edits of the works tables that are not written yet survive the dialog: they are written
    // before it opens, also with the cell's entry still open.
    void unwrittenWorksEditsSurviveTheDialog_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("entryOpen");
        QTest::newRow("Ctrl+D after the entry was handed over") << true << false;
        QTest::newRow("pop-up menu with the entry still open") << false << true;
    }
    void unwrittenWorksEditsSurviveTheDialog()
    {
        // byKey picks Ctrl+D over the pop-up menu; entryOpen keeps the cell editor open when the
        // dialog is asked for.
        QFETCH(bool, byKey);
        QFETCH(bool, entryOpen);
        TLicenceHarness h;
        QVERIFY(h.active);
        h.frame->OpenLicense(41, 1, true);
        const int table = 5;
        const int row = 0;
        TLicenceGrid* grid = h.frame->pSubTables->Grid(table);
        TLicenceTableModel* model = grid->Model();
        const QVariant worksId = WorksId(h, table, row);
        // The actual amount of the row and the reserves table's first value, typed and not written.
        TLicenceGrid* reserves = h.frame->pSubTables->Grid(7);
        const QModelIndex reserve = reserves->FirstCell();
        reserves->setFocus(Qt::MouseFocusReason);
        reserves->setCurrentIndex(reserve);
        reserves->edit(reserve);
        QVERIFY(reserves->Delegate()->Editor());
        QTest::keyClicks(reserves->Delegate()->Editor(), QStringLiteral("17"));
        // CommitCellEditor moves the typed 17 from the editor into the model, which then holds an
        // unposted edit.
        QVERIFY(reserves->CommitCellEditor());
        const QModelIndex fakt = model->index(row, 2);
        grid->setFocus(Qt::MouseFocusReason);
        grid->setCurrentIndex(fakt);
        grid->edit(fakt);
        QLineEdit* editor = grid->Delegate()->Editor();
        QVERIFY(editor);
        editor->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(editor, QStringLiteral("42"));
        if (!entryOpen) {
            // Return hands the entry to the model and closes the editor; in the other case the 42
            // stays in the open editor.
            QTest::keyClick(editor, Qt::Key_Return);
            QVERIFY(!grid->IsCellEditing());
        }
        // Either the model holds the unposted 42 or the cell editor still has it, and the reserves
        // model holds its 17.
        QVERIFY(model->IsEditing() || grid->IsCellEditing());
        QVERIFY(reserves->Model()->IsEditing());

        TWindowDriver<TEditDocForm> dialog([](TEditDocForm* form) {
            form->rbEdit->click();
            TWorkingDataHarness::TypeInto(form->eName, QStringLiteral("Проект разведки"));
            TWorkingDataHarness::TypeInto(form->eDate, QStringLiteral("01.02.2015"));
            TWorkingDataHarness::TypeInto(form->cbOrgan->lineEdit(), QStringLiteral("ЦКР"));
            TWorkingDataHarness::TypeInto(form->eProtocol, QStringLiteral("5"));
            form->btnApply->click();
        });
        if (byKey) {
            // Ctrl+D is sent to the grid itself, not to the cell editor.
            QTest::keyClick(grid, Qt::Key_D, Qt::ControlModifier);
        } else {
            PickDocumentItem(grid, row);
        }
        QVERIFY(dialog.acted);
        QCOMPARE(dialog.shown, 1);
        // The dialog's new document is expected to get ID 1, as no document is stored beforehand
        // here.
        QCOMPARE(Link(h, worksId).toInt(), 1);
        const QString where = QStringLiteral(" FROM GeolJob WHERE ID = ") + QString::number(worksId.toInt());
        // JobFakt is the actual-amount column of the works row; the typed 42 is written by the
        // time the dialog's OK returns, whichever way the entry was left.
        QCOMPARE(h.dm->QueryValue(QStringLiteral("SELECT JobFakt") + where).toDouble(), 42.0);
        QCOMPARE(model->DisplayText(row, 2), QStringLiteral("42"));
        QVERIFY(!model->IsEditing());
        // The reserves cell's database column is found through the model's column list, so the
        // query follows whichever column FirstCell returns.
        const QString reserveField = reserves->Model()->Columns().at(reserve.column()).field;
        QCOMPARE(reserves->Model()->DisplayText(reserve.row(), reserve.column()), QStringLiteral("17"));
        QVERIFY(!reserves->Model()->IsEditing());
        QCOMPARE(
            h.dm->QueryValue(QStringLiteral("SELECT COUNT(*) FROM ZapasJob WHERE ID_LicenseInfo = 41 AND [") +
                             reserveField + QStringLiteral("] = 17"))
                .toInt(),
            1);
        QCOMPARE(h.messages.shown.size(), 0);
    }

    // An entry of the works table that is refused keeps the dialog shut and the entry in its cell.
    void refusedEntryKeepsTheDialogShut()
    {
        // Table 6 cell (0, 2) takes a number; 1,2,3 has two separators and is refused with
        // kRefusedNumber.
        TLicenceHarness h;
        QVERIFY(h.active);
        h.frame->OpenLicense(41, 1, true);
        TLicenceGrid* grid = h.frame->pSubTables->Grid(6);
        const QModelIndex cell = grid->Model()->index(0, 2);
        grid->setFocus(Qt::MouseFocusReason);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QLineEdit* editor = grid->Delegate()->Editor();
        QVERIFY(editor);
        editor->setText(QStringLiteral("1,2,3"));
        h.messages.Expect(TLicenceTableModel::kRefusedNumber);
        // Should the dialog open anyway, it is rejected at once so the test fails on the count
        // instead of waiting.
        TWindowDriver<TEditDocForm> dialog([](TEditDocForm* form) { form->reject(); });
        // The document action of table 6 is triggered directly, without menu or key.
        h.frame->pSubTables->DocumentAction(6)->trigger();
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(dialog.shown, 0);
        // The refused entry keeps the editor open with the typed text, and nothing was handed to
        // the model.
        QVERIFY(grid->IsCellEditing());
        QCOMPARE(grid->Delegate()->Editor()->text(), QStringLiteral("1,2,3"));
        QVERIFY(!grid->Model()->IsEditing());
        // Closes the still open editor without writing its text.
        grid->DiscardCellEditor();
    }
};

QTEST_MAIN(TestLicenceReferences)
#include "TestLicenceReferences.moc"
