/*
 * Drives the licence tables the way a user would, through Qt Test. Each test builds its own
 * TLicenceTablesHarness and reaches the seven tables by number through Grid and Model. It opens
 * editors with OpenCell and types into them with Type. It then checks the model text, the focus
 * widget, and database rows read back through Stored. Every message box must be announced
 * beforehand with messages.Expect, and AllAnswered then confirms that each announced box appeared.
 * The data-driven tests pair a _data slot with the slot of the same name, which Qt Test runs once
 * per row.
 */
#include "LicenceTablesHarness.h"

#include "ui/BandHeaderView.h"
#include "ui/DepositsTableModel.h"
#include "ui/ReservesTableModel.h"
#include "ui/StageTableModel.h"
#include "ui/WorksTableModel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

// The licence tables as the user drives them: typing into cells, refused entries, the Tab
// chain, the wheel, the stage-date check, the deposit buttons, posting and closing.
class TestLicenceTables : public QObject
{
    Q_OBJECT
private:
    // Sends the key straight to the given widget, whatever has focus; modifiers default to none.
    // Shift+Tab is sent as Key_Backtab together with ShiftModifier.
    static void PressIn(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(widget, key, modifiers);
    }

    // Tab and focus checks compare against the application's focus widget, not the widget a key
    // was sent to.
    static QWidget* Focus() { return QApplication::focusWidget(); }

    // Builds a vertical-only wheel event at a local point. Delta is in Qt's eighth-of-a-degree
    // units, so 120 is one notch and positive scrolls up. The pixel delta is left empty, so a
    // receiver can only use the angle delta.
    static void Wheel(QWidget* target, const QPoint& at, int delta)
    {
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers synchronously to the target, so a scroll bar has already moved when
        // Wheel returns. It also bypasses routing by mouse position.
        QApplication::sendEvent(target, &event);
    }

private slots:
    // The row is looked up by job type 142 so that the SQL check below reads the same GeolJob
    // record.
    void typingIntoCellsAndMovingOn()
    {
        TLicenceTablesHarness h;
        QVERIFY(h.active);
        const int row = h.RowOf(6, 142);
        QLineEdit* editor = h.OpenCell(6, row, TWorksTableModel::ColJobFakt);
        QVERIFY(editor);
        TLicenceTablesHarness::Type(editor, QStringLiteral("12,34"));
        QVERIFY(h.dm->Modified == false); // nothing happens while typing
        // Tab commits the entry and moves one column right, to ColJobPlan1 on the same row.
        PressIn(editor, Qt::Key_Tab);
        TLicenceGrid* grid = h.Grid(6);
        QVERIFY(!grid->IsCellEditing());
        QCOMPARE(grid->currentIndex(), grid->Model()->index(row, TWorksTableModel::ColJobPlan1));
        // The editor accepts two decimals, but the committed value reads back with one: 12,34
        // becomes 12,3, and 12.3 is later stored.
        QCOMPARE(grid->Model()->data(grid->Model()->index(row, TWorksTableModel::ColJobFakt)).toString(),
                 QStringLiteral("12,3"));
        QVERIFY(h.dm->Modified);
        const QString stored =
            QStringLiteral("SELECT JobFakt FROM GeolJob WHERE ID_LicenseInfo = %1 AND ID_JobType = 142")
                .arg(h.licenceId);
        // Committing a cell only marks the data module modified; nothing reaches GeolJob until
        // PostAll, so the column is still NULL here.
        QVERIFY(h.Stored(stored).isNull());
        // PostAll returns true when every table was written.
        QVERIFY(h.tables->PostAll());
        QCOMPARE(h.Stored(stored).toDouble(), 12.3);

        // Enter takes the entry and moves on, wrapping at the end of a row.
        editor = h.OpenCell(4, 0, TWorksTableModel::ColJobFakt1);
        TLicenceTablesHarness::Type(editor, QStringLiteral("8"));
        PressIn(editor, Qt::Key_Return);
        // ColJobFakt1 is the last column of row 0, so Return wraps to the first editable column of
        // row 1.
        QCOMPARE(h.Grid(4)->currentIndex(), h.Model(4)->index(1, TWorksTableModel::ColJobPlan));
        QCOMPARE(h.Model(4)->data(h.Model(4)->index(0, TWorksTableModel::ColJobFakt1)).toString(),
                 QStringLiteral("8"));
        // Typing on a cell that is not being edited starts the entry.
        h.Grid(4)->setFocus();
        // The key goes to the grid, not to an editor. A printable key opens the current cell with
        // that character as its whole text, replacing the old value.
        QTest::keyClick(h.Grid(4), Qt::Key_5);
        QVERIFY(h.Grid(4)->IsCellEditing());
        QCOMPARE(h.Grid(4)->Delegate()->Editor()->text(), QStringLiteral("5"));
        // Leaving the table keeps the entry.
        h.after->setFocus();
        // Moving focus out of the grid commits the open editor, so the 5 lands in row 1's
        // ColJobPlan.
        QVERIFY(!h.Grid(4)->IsCellEditing());
        QCOMPARE(h.Model(4)->data(h.Model(4)->index(1, TWorksTableModel::ColJobPlan)).toString(),
                 QStringLiteral("5"));
        // A closed cell opens no editor.
        h.Grid(4)->setFocus();
        // In table 4, the row of job type 122 has a closed ColJobPlan cell.
        const QModelIndex closed = h.Model(4)->index(h.RowOf(4, 122), TWorksTableModel::ColJobPlan);
        h.Grid(4)->setCurrentIndex(closed);
        // QAbstractItemView::edit prints this warning when the index is not editable. Expecting it
        // makes the test fail unless the refusal really comes from the view.
        QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
        h.Grid(4)->edit(closed);
        QVERIFY(!h.Grid(4)->IsCellEditing());
    }

    // Each row names a table, a column on row 1 of it, the text typed character by character, and
    // the text the editor must keep. Examples: 1,2,3 keeps 1,23 because the second comma is
    // refused while the later digit passes. With 12 whole digits in reserves, 1234567890123,5
    // drops the 13th digit before the comma and keeps 123456789012,5.
    void patternsLimitTyping_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("whole numbers only in geological works") << 4 << 1 << "12a,5"
                                                                << "125";
        QTest::newRow("15 digits at most") << 5 << 2 << "1234567890123456"
                                           << "123456789012345";
        // Dashes are accepted up to three. Three dashes is how an empty numeric cell reads, as
        // refusedEntryKeepsTheCellInEdit shows.
        QTest::newRow("dashes may be typed") << 4 << 2 << "----"
                                             << "---";
        QTest::newRow("one separator in production") << 6 << 2 << "1,2,3"
                                                     << "1,23";
        QTest::newRow("a point as separator") << 6 << 2 << "12.5"
                                              << "12.5";
        QTest::newRow("13 whole digits in production") << 6 << 2 << "12345678901234"
                                                       << "1234567890123";
        QTest::newRow("12 whole digits in reserves") << 7 << 1 << "1234567890123,5"
                                                     << "123456789012,5";
        // Only ASCII digits pass here: the Cyrillic letter and the Arabic-Indic digit are both
        // dropped, leaving 12.
        QTest::newRow("no Cyrillic digits or letters") << 7 << 4 << "1ж٣2"
                                                       << "12";
        QTest::newRow("dates take digits and points") << 1 << 1 << "01.0a2.2015"
                                                      << "01.02.2015";
    }
    // The check reads the editor text before any commit, so the limits act while typing, not when
    // the cell is left.
    void patternsLimitTyping()
    {
        QFETCH(int, number);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        TLicenceTablesHarness h;
        QLineEdit* editor = h.OpenCell(number, 1, column);
        QVERIFY(editor);
        TLicenceTablesHarness::Type(editor, typed);
        QCOMPARE(editor->text(), kept);
    }

    // One hundred characters is the cap: QString size counts UTF-16 units, and this Cyrillic
    // letter is one unit, so 120 typed letters leave 100.
    void depositNamesAreLimitedTo100Characters()
    {
        TLicenceTablesHarness h;
        // The Add button starts a new deposit row and leaves its name editor open in table 3.
        QTest::mouseClick(h.tables->AddDepositButton(), Qt::LeftButton);
        QLineEdit* editor = h.Grid(3)->Delegate()->Editor();
        QVERIFY(editor);
        TLicenceTablesHarness::Type(editor, QString(120, QChar(0x0431)));
        QCOMPARE(editor->text().size(), 100);
    }

    // The editor pointer is compared, not just its text, to prove that each refusal keeps the same
    // editor open instead of recreating it.
    void refusedEntryKeepsTheCellInEdit()
    {
        TLicenceTablesHarness h;
        TLicenceGrid* grid = h.Grid(4);
        const QModelIndex cell = h.Model(4)->index(0, TWorksTableModel::ColJobPlan);
        QLineEdit* editor = h.OpenCell(4, 0, TWorksTableModel::ColJobPlan);
        TLicenceTablesHarness::Type(editor, QStringLiteral("---"));

        // Tab
        h.messages.Expect(TLicenceTableModel::kRefusedNumber);
        PressIn(editor, Qt::Key_Tab);
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(grid->Delegate()->Editor(), editor);
        QCOMPARE(editor->text(), QStringLiteral("---"));
        QCOMPARE(grid->currentIndex(), cell);
        // A click on another cell
        h.messages.Expect(TLicenceTableModel::kRefusedNumber);
        // A click on row 2 of another column is refused the same way, and the current cell stays
        // on row 0.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(h.Model(4)->index(2, TWorksTableModel::ColJobFakt)).center());
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(grid->Delegate()->Editor(), editor);
        QCOMPARE(grid->currentIndex(), cell);
        // The focus leaving the table: the cell takes it back.
        h.messages.Expect(TLicenceTableModel::kRefusedNumber);
        // MouseFocusReason imitates a click on the widget after the tables. The refused cell then
        // takes focus back after setFocus returns, hence the polling QTRY_COMPARE.
        h.after->setFocus(Qt::MouseFocusReason);
        QVERIFY(h.messages.AllAnswered());
        QTRY_COMPARE(Focus(), static_cast<QWidget*>(editor));
        // A refused entry never reaches the model: the module is not modified, and the model holds
        // no pending edit.
        QVERIFY(!h.dm->Modified);
        QVERIFY(!h.Model(4)->IsEditing());
        QCOMPARE(h.Model(4)->data(cell).toString(), QStringLiteral("---"));

        // Deleting the text is the way to clear a value.
        TLicenceTablesHarness::Type(editor, QString());
        // An empty editor is accepted. The cell then reads three dashes again, the empty form of a
        // numeric value.
        PressIn(editor, Qt::Key_Tab);
        QVERIFY(!grid->IsCellEditing());
        QCOMPARE(h.Model(4)->data(cell).toString(), QStringLiteral("---"));
        // Escape drops an entry.
        editor = h.OpenCell(4, 0, TWorksTableModel::ColJobPlan);
        TLicenceTablesHarness::Type(editor, QStringLiteral("77"));
        // Escape closes the editor without committing the 77, so the model keeps its previous text
        // and leaves edit state.
        PressIn(editor, Qt::Key_Escape);
        QVERIFY(!grid->IsCellEditing());
        QCOMPARE(h.Model(4)->data(cell).toString(), QStringLiteral("---"));
        QVERIFY(!h.Model(4)->IsEditing());
    }

    void tabChainsTheTables()
    {
        // The harness is built without opening a licence, so that the deposit inserted by SQL is
        // already there when Open loads it. This gives table 3 one row for Tab to walk.
        TLicenceTablesHarness h(false);
        h.dm->ExecSQL(QStringLiteral("INSERT INTO DepositInfo (ID_License, Name) VALUES (%1, 'Северное')")
                          .arg(h.licenceId));
        h.Open(h.licenceId);

        // From the header stand-in into the first table's first date.
        h.before->setFocus();
        // Tab from the widget before the tables lands on row 0 of table 1 at its first date
        // column.
        PressIn(h.before, Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(h.Grid(1)));
        QCOMPARE(h.Grid(1)->currentIndex(), h.Model(1)->index(0, TStageTableModel::ColDatePlan));
        // Shift+Tab there goes back to the header's end date.
        PressIn(h.Grid(1), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focus(), static_cast<QWidget*>(h.before));

        // Tab walks the cells, closed ones included, and leaves at the last one.
        h.Grid(3)->setFocus();
        h.Grid(3)->setCurrentIndex(h.Model(3)->index(0, TDepositsTableModel::ColDatePlan));
        // In the deposits table, Tab walks from the planned date to the actual date on the same
        // row.
        PressIn(h.Grid(3), Qt::Key_Tab);
        QCOMPARE(h.Grid(3)->currentIndex(), h.Model(3)->index(0, TDepositsTableModel::ColDateFact));
        // The actual date of the single deposit row is the last cell of table 3. Tab there hands
        // focus to table 4's first cell, and Shift+Tab comes back to that same last cell.
        PressIn(h.Grid(3), Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(h.Grid(4)));
        QCOMPARE(h.Grid(4)->currentIndex(), h.Model(4)->index(0, TWorksTableModel::ColJobPlan));
        PressIn(h.Grid(4), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focus(), static_cast<QWidget*>(h.Grid(3)));
        QCOMPARE(h.Grid(3)->currentIndex(), h.Model(3)->index(0, TDepositsTableModel::ColDateFact));

        // An entry in the last cell is taken on the way out.
        QLineEdit* editor = h.OpenCell(2, h.Model(2)->rowCount() - 1, TStageTableModel::ColDateFakt);
        TLicenceTablesHarness::Type(editor, QStringLiteral("01.02.2016"));
        // Tab commits the typed date before focus leaves. Entering table 3 forward lands on the
        // deposit name column.
        PressIn(editor, Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(h.Grid(3)));
        QCOMPARE(h.Grid(3)->currentIndex(), h.Model(3)->index(0, TDepositsTableModel::ColName));
        // The literal column 2 here is the same cell that was opened through ColDateFakt.
        QCOMPARE(h.Model(2)->data(h.Model(2)->index(h.Model(2)->rowCount() - 1, 2)).toString(),
                 QStringLiteral("01.02.2016"));

        // From the last table to the header's mineral.
        h.Grid(7)->setFocus();
        // LastCell of table 7 is where Tab leaves the whole chain for the widget after the tables.
        h.Grid(7)->setCurrentIndex(h.Grid(7)->LastCell());
        PressIn(h.Grid(7), Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(h.after));
        // The first table of the chain and the last, for the header.
        QCOMPARE(h.tables->FirstFocusWidget(), static_cast<QWidget*>(h.Grid(1)));
        QCOMPARE(h.tables->LastFocusWidget(), static_cast<QWidget*>(h.Grid(7)));
    }

    // The default harness has no deposits. The empty table 3 still takes focus on Tab and passes
    // it on at the next Tab. Two Shift+Tabs return to table 2 at its last cell.
    void tabPassesAnEmptyDepositsTable()
    {
        TLicenceTablesHarness h;
        h.Grid(2)->setFocus();
        h.Grid(2)->setCurrentIndex(h.Grid(2)->LastCell());
        PressIn(h.Grid(2), Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(h.Grid(3)));
        PressIn(h.Grid(3), Qt::Key_Tab);
        QCOMPARE(Focus(), static_cast<QWidget*>(h.Grid(4)));
        PressIn(h.Grid(4), Qt::Key_Backtab, Qt::ShiftModifier);
        PressIn(h.Grid(3), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focus(), static_cast<QWidget*>(h.Grid(2)));
        QCOMPARE(h.Grid(2)->currentIndex(), h.Grid(2)->LastCell());
    }

    void wheelScrollsThePageNotTheTable()
    {
        TLicenceTablesHarness h;
        // The window height is set so the page has more than 400 pixels to scroll; the table is
        // placed 20 pixels below the top of the view.
        h.window.resize(1100, 500);
        QApplication::processEvents();
        QScrollBar* bar = h.page->verticalScrollBar();
        QVERIFY(bar->maximum() > 400);
        TLicenceGrid* grid = h.Grid(4);
        const int top = grid->mapTo(h.page->widget(), QPoint(0, 0)).y();
        bar->setValue(top - 20);
        const int start = bar->value();
        const QPoint inside(30, 10);
        // The wheel point must lie inside the visible page viewport, otherwise the event position
        // would be off screen.
        QVERIFY(h.page->viewport()->rect().contains(grid->viewport()->mapTo(h.page->viewport(), inside)));

        // Each notch moves the page by 30 pixels. Worked numbers: -120 is one notch down, giving
        // start+30. Then +240 is two notches up, giving start+30-60, which is start-30. The grid's
        // own vertical bar stays at 0 throughout.
        Wheel(grid->viewport(), inside, -120);
        QCOMPARE(bar->value(), start + 30);
        Wheel(grid->viewport(), inside, 240);
        QCOMPARE(bar->value(), start - 30);
        QCOMPARE(grid->verticalScrollBar()->value(), 0);
        // Over a band heading and over a section heading too.
        Wheel(grid->horizontalHeader()->viewport(), QPoint(30, 5), -120);
        QCOMPARE(bar->value(), start);
        QLabel* heading = nullptr;
        // Finds the heading label by its section prefix; if several match, the last one found is
        // used.
        for (QLabel* label : h.tables->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Раздел 4.")))
                heading = label;
        QVERIFY(heading);
        bar->setValue(heading->mapTo(h.page->widget(), QPoint(0, 0)).y() - 20);
        const int atHeading = bar->value();
        // At least 30 pixels are needed above, so that the scroll up below is not clamped at zero.
        QVERIFY(atHeading >= 30);
        // (A heading passes the wheel on to the panel it lies on.)
        Wheel(h.tables, heading->mapTo(h.tables, QPoint(5, 5)), 120);
        QCOMPARE(bar->value(), atHeading - 30);
    }

    // Each row gives: a stage table (1 or 2), the planned and actual texts for its last row, and
    // the licence end date. It also gives whether the page is shown, the expected result, and the
    // expected message (empty when none is shown). The last field is the column the cursor should
    // land on after a refusal.
    void stageDatesAgainstTheLicenceEnd_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("fakt");
        QTest::addColumn<QDate>("dateEnd");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("column");
        const QDate end(2020, 12, 31);
        const QString studyPlan = QStringLiteral("Дата, установленная в лицензии, проектном документе, не "
                                                 "может превышать дату окончания лицензии!");
        const QString explorationPlan =
            QStringLiteral("Дата, установленная в лицензии, не может превышать дату окончания лицензии!");
        const QString actual = QStringLiteral("Дата утверждения не может превышать дату окончания лицензии!");
        QTest::newRow("study: planned after the end") << 1 << "01.01.2021"
                                                      << "" << end << true << false << studyPlan << 1;
        QTest::newRow("study: actual after the end") << 1 << "01.01.2020"
                                                     << "01.01.2021" << end << true << false << actual << 2;
        // When both dates are late, only the planned date is reported, so the cursor lands on
        // column 1.
        QTest::newRow("study: both after, planned named")
            << 1 << "02.01.2021"
            << "01.01.2021" << end << true << false << studyPlan << 1;
        QTest::newRow("exploration: planned after the end")
            << 2 << "01.01.2021"
            << "" << end << true << false << explorationPlan << 1;
        QTest::newRow("exploration: actual after the end")
            << 2 << ""
            << "01.01.2021" << end << true << false << actual << 2;
        // A date equal to the end date passes, so only a later date is refused.
        QTest::newRow("on the end day") << 2 << "31.12.2020"
                                        << "31.12.2020" << end << true << true << "" << 0;
        // A null end date turns the check off, even for dates far in the future.
        QTest::newRow("licence without end") << 1 << "01.01.2999"
                                             << "01.01.2999" << QDate() << true << true << "" << 0;
        QTest::newRow("empty dates") << 2 << ""
                                     << "" << end << true << true << "" << 0;
        // With the page hidden the check still fails, but it shows no box and does not move the
        // cursor.
        QTest::newRow("page not shown: no message") << 1 << "01.01.2021"
                                                    << "" << end << false << false << "" << 0;
    }
    void stageDatesAgainstTheLicenceEnd()
    {
        QFETCH(int, number);
        QFETCH(QString, plan);
        QFETCH(QString, fakt);
        QFETCH(QDate, dateEnd);
        QFETCH(bool, visible);
        QFETCH(bool, passes);
        QFETCH(QString, message);
        QFETCH(int, column);
        TLicenceTablesHarness h;
        TLicenceTableModel* model = h.Model(number);
        // The dates are entered on the last row but not committed.
        const int row = model->rowCount() - 1;
        // Entered, not yet written: the check writes them first.
        QVERIFY(model->SetEntry(model->index(row, TStageTableModel::ColDatePlan), plan));
        QVERIFY(model->SetEntry(model->index(row, TStageTableModel::ColDateFakt), fakt));
        if (!message.isEmpty())
            h.messages.Expect(message);
        // Moving table 1 off its first cell lets a passing check be seen putting both stage tables
        // back on FirstCell.
        h.Grid(1)->setCurrentIndex(h.Model(1)->index(1, 2));
        QCOMPARE(h.tables->ValidateStageDates(dateEnd, visible), passes);
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(h.messages.shown.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(h.messages.shown.first().caption,
                     QStringLiteral("Одно из полей лицензии заполнено неверно!"));
        QVERIFY(!model->IsEditing());
        // In every row, hidden page or refusal included, the check writes pending dates first.
        // Exactly one ProjectsInfo row has a date whenever either text is non-empty.
        QCOMPARE(
            h
                .Stored(QStringLiteral(
                    "SELECT COUNT(*) FROM ProjectsInfo WHERE DatePlan IS NOT NULL OR DateFakt IS NOT NULL"))
                .toInt(),
            int(!plan.isEmpty() || !fakt.isEmpty()));
        TLicenceGrid* grid = h.Grid(number);
        if (passes) {
            QCOMPARE(h.Grid(1)->currentIndex(), h.Grid(1)->FirstCell());
            QCOMPARE(h.Grid(2)->currentIndex(), h.Grid(2)->FirstCell());
        } else if (!message.isEmpty()) {
            // On a refusal, focus goes to the failing table with its cursor on the offending date.
            QCOMPARE(Focus(), static_cast<QWidget*>(grid));
            QCOMPARE(grid->currentIndex(), model->index(row, column));
            // The table flashes in the alarm colour and comes back to its own.
            QCOMPARE(grid->palette().color(QPalette::Highlight), QColor(Qt::red));
            QTRY_VERIFY(grid->palette().color(QPalette::Highlight) != QColor(Qt::red));
        }
    }

    void depositButtons()
    {
        TLicenceTablesHarness h;
        TLicenceGrid* grid = h.Grid(3);
        // Adding a deposit marks the module modified immediately and opens the name editor at row
        // 0, column 0.
        QTest::mouseClick(h.tables->AddDepositButton(), Qt::LeftButton);
        QLineEdit* editor = grid->Delegate()->Editor();
        QVERIFY(editor);
        QCOMPARE(grid->Delegate()->EditorIndex(), h.Model(3)->index(0, 0));
        QVERIFY(h.dm->Modified);
        TLicenceTablesHarness::Type(editor, QStringLiteral("Южное"));
        PressIn(editor, Qt::Key_Return);
        // A second deposit: the first is stored now.
        QTest::mouseClick(h.tables->AddDepositButton(), Qt::LeftButton);
        QCOMPARE(h.Stored(QStringLiteral("SELECT GROUP_CONCAT(Name) FROM DepositInfo")).toString(),
                 QStringLiteral("Южное"));
        QCOMPARE(h.Model(3)->rowCount(), 2);
        QVERIFY(grid->IsCellEditing());
        // Deleting drops the one being added, whatever its editor holds.
        QTest::mouseClick(h.tables->DeleteDepositButton(), Qt::LeftButton);
        QCOMPARE(h.Model(3)->rowCount(), 1);
        QVERIFY(!grid->IsCellEditing());
        QCOMPARE(h.Stored(QStringLiteral("SELECT COUNT(*) FROM DepositInfo")).toInt(), 1);
        // And then the current stored one, without asking.
        grid->setCurrentIndex(h.Model(3)->index(0, 1));
        // Deleting a stored deposit removes its record at once, without a confirmation box, as the
        // empty message list at the end shows.
        QTest::mouseClick(h.tables->DeleteDepositButton(), Qt::LeftButton);
        QCOMPARE(h.Model(3)->rowCount(), 0);
        QCOMPARE(h.Stored(QStringLiteral("SELECT COUNT(*) FROM DepositInfo")).toInt(), 0);
        QTest::mouseClick(h.tables->DeleteDepositButton(), Qt::LeftButton); // empty: nothing happens
        QVERIFY(h.messages.shown.isEmpty());
        // A name of blanks is refused in the cell.
        QTest::mouseClick(h.tables->AddDepositButton(), Qt::LeftButton);
        // A name of blanks counts as empty. Return raises kEmptyName and the editor stays open.
        TLicenceTablesHarness::Type(grid->Delegate()->Editor(), QStringLiteral("   "));
        h.messages.Expect(TDepositsTableModel::kEmptyName);
        PressIn(grid->Delegate()->Editor(), Qt::Key_Return);
        QVERIFY(h.messages.AllAnswered());
        QVERIFY(grid->IsCellEditing());
        // The buttons follow the licence header.
        h.tables->SetHeaderEnabled(false);
        QVERIFY(!h.tables->AddDepositButton()->isEnabled());
        QVERIFY(!h.tables->DeleteDepositButton()->isEnabled());
        h.tables->SetHeaderEnabled(true);
        QVERIFY(h.tables->DeleteDepositButton()->isEnabled());
    }

    void failedPostsAreShownBeforeEditsAreDropped()
    {
        TLicenceTablesHarness h;
        // The trigger aborts every UPDATE on GeolJob with its own text, so posting table 4 fails
        // with an SQLite error carrying that text.
        h.dm->ExecSQL(QStringLiteral("CREATE TRIGGER refuse_works BEFORE UPDATE ON GeolJob "
                                     "BEGIN SELECT RAISE(ABORT, 'запись запрещена'); END"));
        QVERIFY(h.Model(4)->SetEntry(h.Model(4)->index(0, 2), QStringLiteral("9")));
        QVERIFY(h.Model(1)->SetEntry(h.Model(1)->index(0, 1), QStringLiteral("01.01.2015")));
        // Before a save: stops with the error, the edits stay.
        h.messages.Expect(QStringLiteral("Не удалось записать изменения таблицы"));
        // PostAll returns false after showing the database error. Table 4 keeps its pending edit,
        // and the date entered in table 1 is already stored.
        QVERIFY(!h.tables->PostAll());
        QVERIFY(h.messages.AllAnswered());
        QVERIFY(h.messages.shown.last().text.contains(QStringLiteral("запись запрещена")));
        QVERIFY(h.Model(4)->IsEditing());
        QCOMPARE(
            h.Stored(QStringLiteral("SELECT COUNT(*) FROM ProjectsInfo WHERE DatePlan IS NOT NULL")).toInt(),
            1);
        // Closing: shown, then dropped; the other tables are still written.
        h.messages.Expect(QStringLiteral("Не удалось записать изменения таблицы"));
        // CloseTables reports the same failure, then discards the edit and empties table 4.
        // Reopening shows the cell empty again, because the 9 was never written.
        QVERIFY(!h.tables->CloseTables());
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(h.Model(4)->rowCount(), 0);
        h.Open(h.licenceId);
        QCOMPARE(h.Model(4)->data(h.Model(4)->index(0, 2)).toString(), QStringLiteral("---"));

        // A deposit without a name cannot be stored on closing either.
        QVERIFY(static_cast<TDepositsTableModel*>(h.Model(3))->AddDeposit());
        h.messages.Expect(TDepositsTableModel::kEmptyName);
        QVERIFY(!h.tables->CloseTables());
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(h.Stored(QStringLiteral("SELECT COUNT(*) FROM DepositInfo")).toInt(), 0);
    }

    void sheetReadsLikeTheForm()
    {
        TLicenceTablesHarness h;
        h.window.resize(760, 900);
        QApplication::processEvents();
        QStringList headings;
        for (QLabel* label : h.tables->findChildren<QLabel*>())
            headings.append(label->text().left(9));
        // The eight headings must appear in form order, compared by their first nine characters.
        QCOMPARE(headings, QStringList({QStringLiteral("Раздел 2."), QStringLiteral("Геологиче"),
                                        QStringLiteral("Разведка "), QStringLiteral("Сроки вво"),
                                        QStringLiteral("Раздел 3."), QStringLiteral("Раздел 4."),
                                        QStringLiteral("Раздел 5."), QStringLiteral("Раздел 6.")}));
        const int line = h.Grid(1)->fontMetrics().lineSpacing();
        // The header of table 1 must be at least four line spacings tall, and that of table 4 at
        // least six. Table 4's header has seven bands.
        QVERIFY(h.Grid(1)->horizontalHeader()->height() >= 2 * 2 * line);
        QVERIFY(h.Grid(4)->horizontalHeader()->height() >= 2 * 3 * line);
        QCOMPARE(h.Grid(4)->BandHeader()->Bands().size(), 7);
        for (int n = 1; n <= 7; ++n) {
            TLicenceGrid* grid = h.Grid(n);
            // Every row shows: the table is as tall as its rows, its columns fill its width.
            int rows = 0;
            for (int r = 0; r < grid->Model()->rowCount(); ++r)
                rows += grid->rowHeight(r);
            // Each table is as tall as the sum of its row heights, so no row hides behind an inner
            // scroll bar.
            QVERIFY2(grid->viewport()->height() >= rows, qPrintable(grid->objectName()));
            int columns = 0;
            for (int c = 0; c < grid->Model()->columnCount(); ++c)
                columns += grid->columnWidth(c);
            // Column widths must add up exactly to the viewport width, with no gap and no
            // horizontal overflow.
            QCOMPARE(columns, grid->viewport()->width());
        }
        // A long title wraps onto more lines instead of being cut.
        TLicenceGrid* stages = h.Grid(1);
        // Row 1 of table 1 has a title long enough to need at least two lines.
        QVERIFY(stages->rowHeight(1) >= 2 * line);

        // Filled, with a refused entry on screen, for a look at it.
        auto set = [&](int n, int row, int column, const QString& text) {
            QVERIFY(h.Model(n)->SetEntry(h.Model(n)->index(row, column), text));
        };
        set(1, 0, 1, QStringLiteral("15.03.2012"));
        set(1, 0, 2, QStringLiteral("20.04.2012"));
        set(2, 1, 1, QStringLiteral("01.12.2019"));
        QVERIFY(static_cast<TDepositsTableModel*>(h.Model(3))->AddDeposit());
        set(3, 0, 0, QStringLiteral("Южно-Приобское"));
        set(3, 0, 1, QStringLiteral("01.01.2021"));
        set(4, 0, 1, QStringLiteral("120"));
        set(4, 0, 2, QStringLiteral("118"));
        set(6, 0, 2, QStringLiteral("1520,75"));
        set(7, 1, 1, QStringLiteral("12,5"));
        // Table 5 is left with a refused three-dash entry open in its editor, so that it appears
        // in the picture.
        QLineEdit* editor = h.OpenCell(5, 1, 2);
        TLicenceTablesHarness::Type(editor, QStringLiteral("---"));
        // The picture is taken only when this variable names a directory. The window and page are
        // enlarged first, so that the whole sheet fits in one grab.
        const QString shots = qEnvironmentVariable("STAT3ZK_SCREENSHOTS");
        if (!shots.isEmpty()) {
            h.window.resize(1000, 1400);
            h.page->setMinimumHeight(1380);
            QApplication::processEvents();
            h.page->widget()->grab().save(shots + QStringLiteral("/licence_tables.png"));
        }
        // Tab on the refused entry brings up kRefusedNumber, so the test ends with that box
        // answered.
        h.messages.Expect(TLicenceTableModel::kRefusedNumber);
        PressIn(editor, Qt::Key_Tab);
        QVERIFY(h.messages.AllAnswered());
    }
};

// QTEST_MAIN creates the QApplication and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLicenceTables)
#include "TestLicenceTables.moc"
