/*
 * Drives the subjects window as a user would, through keys, its actions and its close button, over
 * data that TWorkingDataHarness prepares, then checks both the grid and the sSub table.
 * SubjectsWindow shows the form and offers helpers: it finds a row by ID, reads a cell, and types
 * into cell editors. Those editors are left open, so a later key or the close button commits them.
 * Message boxes go to the harness's scripted messages, and each expected text must be queued
 * before the action that shows it. One test swaps in a real widget presenter and restores the
 * scripted one. The last test runs the whole program to follow a subject through saving and
 * reopening.
 */
#include "ProgramHarness.h"
#include "WorkingDataHarness.h"

#include "support/DataFixtures.h"
#include "support/ScriptedDialogs.h"
#include "ui/MainForm.h"
#include "ui/SplashForm.h"
#include "ui/SubjectsGrid.h"
#include "ui/SubjectsManagerForm.h"
#include "ui/SubjectsModel.h"
#include "ui/WidgetMessagePresenter.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QToolBar>

namespace {

// Shown for any series that is not three characters after trimming, including an empty one.
const QString kSeriesLength = QStringLiteral("Длина серии лицензий должна составлять 3 символа!");
const QString kNoName = QStringLiteral("Не заполнено поле \"Субъект РФ\"!");
// Refusal of the delete command for a delivered row, shown without any question first.
const QString kCommandRefuses =
    QStringLiteral("Вы можете удалять только те субъекты РФ, которые добавляли в базу данных вы сами!");
// Refusal on the grid's own deletion path, shown after its question.
const QString kDeleteRefuses =
    QStringLiteral("Можно удалять только те субъекты РФ, которые вы сами добавляли!");
// Shown after the question is answered Yes when a licence still refers to the subject.
const QString kUsed =
    QStringLiteral("Невозможно удалить выбранный субъект РФ, т.к. на него ссылаются лицензии!");

// A user's subject (1000), one used by a licence of an earlier year (1001), one of 2016 (1002).
QStringList UserSubjects()
{
    // The company is of 2012, so licence 41 on subject 1001 belongs to an earlier year than the
    // 2016 subject.
    QStringList rows = DataFixtures::CompanyRow(7, 2012);
    // SQL doubles the quotes, so subject 1000 is stored as <Tag> 'край', the text the deletion
    // question quotes; IDs from 1000 are the user's, and lower IDs such as 3 come with the
    // harness's data.
    rows << QStringLiteral("INSERT INTO sSub (ID, Name, Name_s, Series) VALUES (1000, '<Tag> ''край''', "
                           "'<Tag> ''край''', 'ЯЯЯ'), (1001, 'Старый край', 'Старый край', 'ЮЮЮ'), "
                           "(1002, 'Свободный край', 'Свободный край', 'ЭЭЭ')")
         << QStringLiteral("INSERT INTO LicenseInfo (ID, ID_Company, Series, Number, Type, ID_Subject) "
                           "VALUES (41, 7, 'ЮЮЮ', '00001', 'НП', 1001)");
    return rows;
}

// The subjects window shown over the harness's data.
struct SubjectsWindow
{
    // active records whether the window got focus; tests that rely on key events check it.
    SubjectsWindow()
    {
        form.show();
        active = QTest::qWaitForWindowActive(&form);
    }

    // Linear scan by identifier; -1 means absent, which the deletion test uses to prove a row is
    // gone.
    int RowOf(int id) const
    {
        for (int row = 0; row < form.Model->rowCount(); ++row)
            if (form.Model->IdAt(row).toInt() == id)
                return row;
        return -1;
    }

    QString Cell(int row, int column) const { return form.Model->index(row, column).data().toString(); }

    // The open cell editor, if any.
    static QLineEdit* Editor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

    // Opens the cell's editor as the user does (F2) and types over its text; the editor stays open.
    bool EditCell(int row, int column, const QString& text)
    {
        // For a read-only cell F2 opens no line edit, so this returns false;
        // deliveredRowsAreReadOnly relies on that.
        form.Grid->setCurrentIndex(form.Model->index(row, column));
        form.Grid->setFocus();
        QTest::keyClick(form.Grid, Qt::Key_F2);
        QLineEdit* editor = Editor();
        if (!editor)
            return false;
        // Selecting everything first makes the typed text replace the cell's text instead of
        // adding to it.
        editor->selectAll();
        // Each character goes as a text event with Key_unknown, so Cyrillic, quotes and blanks
        // arrive exactly as typed.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        return true;
    }

    // "Новый субъект РФ", then the series typed into the row's first cell and, after Tab,
    // the name into its second; the name's editor stays open.
    bool AddSubject(const QString& series, const QString& name)
    {
        // The command must open an editor on the series column; anything else counts as failure.
        form.aNewSubject->trigger();
        QLineEdit* editor = Editor();
        if (!editor || form.Grid->currentIndex().column() != TSubjectsModel::colSeries)
            return false;
        for (const QChar c : series)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        // Tab commits the series and moves the editor to the name column of the same row.
        QTest::keyClick(editor, Qt::Key_Tab);
        editor = Editor();
        if (!editor || form.Grid->currentIndex().column() != TSubjectsModel::colName)
            return false;
        for (const QChar c : name)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        return true;
    }

    TSubjectsManagerForm form;
    bool active = false;
};

} // namespace

// The subjects window driven as the user drives it: new rows and their identifiers, the
// checks before a row is stored, both deletions, the delivered rows, and the change flag.
class TestSubjectsManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TSplashForm::SetPauses(false); }

    // The model must hold every table row, and no others, in the order the database gives.
    void windowShowsTheWholeTableBySeries()
    {
        TWorkingDataHarness h(UserSubjects());
        SubjectsWindow w;
        QVERIFY(w.active);
        QCOMPARE(w.form.windowTitle(), QStringLiteral("Субъекты РФ"));
        QCOMPARE(w.form.Model->rowCount(), h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub")));
        QCOMPARE(w.form.Model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Серия"));
        QCOMPARE(w.form.Model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Субъект РФ"));
        QHeaderView* header = w.form.Grid->horizontalHeader();
        QVERIFY(header->sectionSize(TSubjectsModel::colSeries) >= 64);
        QCOMPARE(header->sectionResizeMode(TSubjectsModel::colSeries), QHeaderView::Fixed);
        // Sorted by series as the database sorts them (without regard to case).
        QStringList shown;
        for (int row = 0; row < w.form.Model->rowCount(); ++row)
            shown << w.Cell(row, TSubjectsModel::colSeries);
        QStringList stored;
        // Ordering by Series and then ID gives the database's own collation, which the model is
        // expected to follow.
        QSqlQuery query = h.dm->DB.Select(QStringLiteral("SELECT Series FROM sSub ORDER BY Series, ID"));
        while (query.next())
            stored << query.value(0).toString();
        QCOMPARE(shown, stored);
        // The commands sit on the tool bar and in the grid's pop-up menu, with their keys.
        QCOMPARE(w.form.aNewSubject->text(), QStringLiteral("Новый субъект РФ"));
        QCOMPARE(w.form.aNewSubject->shortcut(), QKeySequence(Qt::Key_Insert));
        QCOMPARE(w.form.aDelSubject->text(), QStringLiteral("Удалить субъект РФ"));
        QCOMPARE(w.form.aDelSubject->shortcut(), QKeySequence(Qt::Key_Delete));
        // The same two actions serve the tool bar and, through ActionsContextMenu, the grid's
        // pop-up menu.
        QCOMPARE(w.form.ToolBar->actions(), QList<QAction*>({w.form.aNewSubject, w.form.aDelSubject}));
        QCOMPARE(w.form.Grid->actions(), QList<QAction*>({w.form.aNewSubject, w.form.aDelSubject}));
        QCOMPARE(w.form.Grid->contextMenuPolicy(), Qt::ActionsContextMenu);
        // Close is the default button, so Return outside an editor closes the window.
        QVERIFY(w.form.btnClose->isDefault());
        w.form.btnClose->click();
        QVERIFY(!w.form.isVisible());
        // Opening and closing without edits leaves both change flags clear.
        QVERIFY(!w.form.Changed());
        QVERIFY(!h.dm->Modified);
    }

    // The next ID follows the largest user ID and ignores the number of rows: with 1500 present it
    // is 1501, and it is 1000 when no user row exists, even in an empty table.
    void newSubjectTakesTheNextId_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<int>("id");
        QTest::newRow("delivered rows only") << QStringList() << 1000;
        QTest::newRow("empty table") << QStringList({QStringLiteral("DELETE FROM sSub")}) << 1000;
        QTest::newRow("after the user's subject 1000")
            << QStringList({QStringLiteral("INSERT INTO sSub (ID, Name, Series) VALUES (1000, 'А', 'ААА')")})
            << 1001;
        QTest::newRow("after the user's subject 1500")
            << QStringList({QStringLiteral("INSERT INTO sSub (ID, Name, Series) VALUES (1500, 'А', 'ААА')")})
            << 1501;
    }
    void newSubjectTakesTheNextId()
    {
        QFETCH(QStringList, statements);
        QFETCH(int, id);
        TWorkingDataHarness h(statements);
        SubjectsWindow w;
        // NextId is static and is read before the row is added, so it reflects only the prepared
        // rows.
        QCOMPARE(TSubjectsModel::NextId(), id);
        QVERIFY(w.AddSubject(QStringLiteral("ЖЖЖ"), QStringLiteral("Новый край")));
        QVERIFY(w.form.Model->IsInserting());
        QCOMPARE(w.form.Model->IdAt(w.form.Model->PendingRow()).toInt(), id);
        // Closing posts the pending row, so the name is found under the expected ID.
        w.form.btnClose->click();
        QVERIFY(!w.form.isVisible());
        QCOMPARE(
            h.Value(QStringLiteral("SELECT Name FROM sSub WHERE ID = ") + QString::number(id)).toString(),
            QStringLiteral("Новый край"));
    }

    void rowIsCheckedBeforeItIsStored_data()
    {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error"); // empty: stored
        QTest::addColumn<QString>("storedSeries");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("three letters") << "ЖЖЖ"
                                       << "Новый край" << QString() << "ЖЖЖ"
                                       << "Новый край";
        // The stored values are trimmed: "  ЖЖЖ " becomes ЖЖЖ, and the check passes on the trimmed
        // three characters.
        QTest::newRow("blanks around both are trimmed") << "  ЖЖЖ "
                                                        << "  Новый край   " << QString() << "ЖЖЖ"
                                                        << "Новый край";
        // SQL text and quotes are stored verbatim, which shows values are not spliced into
        // statements.
        QTest::newRow("quotes stay text")
            << "Ж'Ж"
            << "Край \"Новый\" 'старый'; DROP TABLE sSub; --" << QString() << "Ж'Ж"
            << "Край \"Новый\" 'старый'; DROP TABLE sSub; --";
        QTest::newRow("tags stay text") << "<T>"
                                        << "<Tag>Край</Tag>" << QString() << "<T>"
                                        << "<Tag>Край</Tag>";
        QTest::newRow("series of two characters") << "ЖЖ"
                                                  << "Новый край" << kSeriesLength << QString() << QString();
        QTest::newRow("series of four characters") << "ЖЖЖЖ"
                                                   << "Новый край" << kSeriesLength << QString() << QString();
        // Three blanks trim to an empty series, so the length check fails as for "".
        QTest::newRow("series of three blanks") << "   "
                                                << "Новый край" << kSeriesLength << QString() << QString();
        QTest::newRow("empty series") << ""
                                      << "Новый край" << kSeriesLength << QString() << QString();
        QTest::newRow("empty name") << "ЖЖЖ"
                                    << "" << kNoName << QString() << QString();
        QTest::newRow("name of blanks") << "ЖЖЖ"
                                        << "    " << kNoName << QString() << QString();
        // With both fields wrong, only the series message appears, so the series is checked first.
        QTest::newRow("both wrong: the series is reported") << "Ж"
                                                            << "" << kSeriesLength << QString() << QString();
    }
    // The harness has no user rows here, so the new row always takes ID 1000.
    void rowIsCheckedBeforeItIsStored()
    {
        QFETCH(QString, series);
        QFETCH(QString, name);
        QFETCH(QString, error);
        QFETCH(QString, storedSeries);
        QFETCH(QString, storedName);
        TWorkingDataHarness h;
        const int before = h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub"));
        SubjectsWindow w;
        QVERIFY(w.AddSubject(series, name));
        // The message appears during the close, so it is queued before the click.
        if (!error.isEmpty())
            h.messages.Expect(error);
        w.form.btnClose->click();
        QVERIFY2(h.messages.AllAnswered(), qPrintable(h.messages.PendingDescription()));
        if (error.isEmpty()) {
            QVERIFY(!w.form.isVisible());
            QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub")), before + 1);
            QCOMPARE(h.Value(QStringLiteral("SELECT Series FROM sSub WHERE ID = 1000")).toString(),
                     storedSeries);
            QCOMPARE(h.Value(QStringLiteral("SELECT Name FROM sSub WHERE ID = 1000")).toString(), storedName);
            // Name_s receives the same trimmed text as Name.
            QCOMPARE(h.Value(QStringLiteral("SELECT Name_s FROM sSub WHERE ID = 1000")).toString(),
                     storedName);
            QVERIFY(h.dm->Modified);
            QVERIFY(w.form.Changed());
            return;
        }
        // Nothing is written; the window stays with the row in editing for correction.
        QVERIFY(w.form.isVisible());
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub")), before);
        QVERIFY(!h.dm->Modified);
        QVERIFY(w.form.Model->IsInserting());
        QCOMPARE(w.form.Grid->currentIndex().row(), w.form.Model->PendingRow());
        // Moving to another row is refused the same way.
        h.messages.Expect(error);
        // Changing the current row runs the same check and puts the cell back on the pending row.
        w.form.Grid->setCurrentIndex(w.form.Model->index(0, 0));
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(w.form.Grid->currentIndex().row(), w.form.Model->PendingRow());
        // Corrected, the row is stored.
        const int row = w.form.Model->PendingRow();
        // Tab commits the corrected series before the name is retyped.
        QVERIFY(w.EditCell(row, TSubjectsModel::colSeries, QStringLiteral("ЖЖЖ")));
        QTest::keyClick(SubjectsWindow::Editor(), Qt::Key_Tab);
        QVERIFY(w.EditCell(row, TSubjectsModel::colName, QStringLiteral("Исправленный край")));
        w.form.btnClose->click();
        QVERIFY(!w.form.isVisible());
        QCOMPARE(h.Value(QStringLiteral("SELECT Name FROM sSub WHERE ID = 1000")).toString(),
                 QStringLiteral("Исправленный край"));
        QVERIFY(h.dm->Modified);
    }

    // Down on the last stored row appends a new row in inserting state and moves onto it.
    void movingDownPastTheLastRowAppends()
    {
        TWorkingDataHarness h;
        SubjectsWindow w;
        TSubjectsModel& model = *w.form.Model;
        const int rows = model.rowCount();
        w.form.Grid->setCurrentIndex(model.index(rows - 1, TSubjectsModel::colName));
        QTest::keyClick(w.form.Grid, Qt::Key_Down);
        QCOMPARE(model.rowCount(), rows + 1);
        QVERIFY(model.IsInserting());
        QCOMPARE(w.form.Grid->currentIndex().row(), rows);
        // Down again on the untouched new row: it is dropped and a fresh one takes its place.
        QTest::keyClick(SubjectsWindow::Editor() ? static_cast<QWidget*>(SubjectsWindow::Editor())
                                                 : w.form.Grid,
                        Qt::Key_Down);
        // The untouched row is dropped and a fresh one appended, so the count stays one above the
        // start.
        QCOMPARE(model.rowCount(), rows + 1);
        QVERIFY(model.IsInserting());
        // Typed into and left upwards, it is stored and takes its place among the series.
        QVERIFY(w.EditCell(rows, TSubjectsModel::colSeries, QStringLiteral("ААА")));
        QTest::keyClick(SubjectsWindow::Editor(), Qt::Key_Tab);
        QVERIFY(w.EditCell(rows, TSubjectsModel::colName, QStringLiteral("Первый край")));
        // Up commits the row; it is re-sorted, and ААА lands among the existing rows, not at the
        // end.
        QTest::keyClick(SubjectsWindow::Editor(), Qt::Key_Up);
        QVERIFY(!model.IsPending());
        QCOMPARE(h.Value(QStringLiteral("SELECT Series FROM sSub WHERE ID = 1000")).toString(),
                 QStringLiteral("ААА"));
        const int stored = w.RowOf(1000);
        QVERIFY(stored >= 0 && stored < rows);
        QCOMPARE(w.Cell(stored, TSubjectsModel::colName), QStringLiteral("Первый край"));
        // Closing with nothing pending writes nothing more.
        h.dm->Modified = false;
        QTest::keyClick(&w.form, Qt::Key_Escape);
        QVERIFY(!w.form.isVisible());
        QVERIFY(!h.dm->Modified);
    }

    void enterInACellEndsTheEditOnly()
    {
        TWorkingDataHarness h(UserSubjects());
        SubjectsWindow w;
        const int row = w.RowOf(1002);
        QVERIFY(w.EditCell(row, TSubjectsModel::colName, QStringLiteral("Другой край")));
        // Return inside the editor only ends the edit; the row stays pending and the window open.
        QTest::keyClick(SubjectsWindow::Editor(), Qt::Key_Return);
        // Polled, because the editor does not always close within the key event.
        QTRY_VERIFY(!w.form.Grid->IsEditing());
        QVERIFY(w.form.isVisible());
        QVERIFY(w.form.Model->IsPending());
        // Enter outside the editor is the window's "Закрыть": the row is stored on the way out.
        QTest::keyClick(w.form.Grid, Qt::Key_Return);
        QVERIFY(!w.form.isVisible());
        QCOMPARE(h.Value(QStringLiteral("SELECT Name FROM sSub WHERE ID = 1002")).toString(),
                 QStringLiteral("Другой край"));
        QCOMPARE(h.Value(QStringLiteral("SELECT Name_s FROM sSub WHERE ID = 1002")).toString(),
                 QStringLiteral("Другой край"));
        QVERIFY(h.dm->Modified);
    }

    void deliveredRowsAreReadOnly()
    {
        TWorkingDataHarness h(UserSubjects());
        SubjectsWindow w;
        TSubjectsModel& model = *w.form.Model;
        // ID 3 is a delivered row; all three paths to an edit are refused in both columns.
        const int delivered = w.RowOf(3);
        const QString name = w.Cell(delivered, TSubjectsModel::colName);
        for (int column : {0, 1}) {
            const QModelIndex cell = model.index(delivered, column);
            QVERIFY(!(model.flags(cell) & Qt::ItemIsEditable));
            QVERIFY(!w.EditCell(delivered, column, QStringLiteral("Х")));
            QVERIFY(!w.form.Grid->IsEditing());
            QVERIFY(!model.setData(cell, QStringLiteral("ХХХ")));
        }
        QCOMPARE(w.Cell(delivered, TSubjectsModel::colName), name);
        QVERIFY(!model.IsPending());
        // The user's rows can be edited.
        const int own = w.RowOf(1000);
        QVERIFY(model.flags(model.index(own, 1)) & Qt::ItemIsEditable);
        // A user row accepts an edit, which Close then writes, while row 3 keeps its name.
        QVERIFY(w.EditCell(own, TSubjectsModel::colName, QStringLiteral("Х")));
        w.form.btnClose->click();
        QCOMPARE(h.Value(QStringLiteral("SELECT Name FROM sSub WHERE ID = 3")).toString(), name);
        QCOMPARE(h.Value(QStringLiteral("SELECT Name FROM sSub WHERE ID = 1000")).toString(),
                 QStringLiteral("Х"));
    }

    void deletion_data()
    {
        QTest::addColumn<bool>("viaGrid");
        QTest::addColumn<int>("id");
        // A "|No" ending is a marker, not box text; it is cut off before the text is expected.
        QTest::addColumn<QStringList>("boxes"); // expected texts, answered Yes unless they end with "|No"
        QTest::addColumn<bool>("deleted");
        const QString question = QStringLiteral("Удалить субъект \"<Tag> 'край'\"?");
        QTest::newRow("command, delivered subject") << false << 3 << QStringList({kCommandRefuses}) << false;
        // The grid path asks before it refuses; the command refuses at once.
        QTest::newRow("grid, delivered subject")
            << true << 3 << QStringList({QStringLiteral("Удалить субъект \""), kDeleteRefuses}) << false;
        QTest::newRow("command, own subject, Yes") << false << 1000 << QStringList({question}) << true;
        QTest::newRow("command, own subject, No")
            << false << 1000 << QStringList({question + QStringLiteral("|No")}) << false;
        QTest::newRow("grid, own subject, Yes") << true << 1000 << QStringList({question}) << true;
        // The question is answered Yes, and the deletion then stops at the licence reference.
        QTest::newRow("command, subject of a licence of an earlier year")
            << false << 1001 << QStringList({QStringLiteral("Удалить субъект \"Старый край\"?"), kUsed})
            << false;
        QTest::newRow("grid, subject of a licence of an earlier year")
            << true << 1001 << QStringList({QStringLiteral("Удалить субъект \"Старый край\"?"), kUsed})
            << false;
    }
    void deletion()
    {
        QFETCH(bool, viaGrid);
        QFETCH(int, id);
        QFETCH(QStringList, boxes);
        QFETCH(bool, deleted);
        TWorkingDataHarness h(UserSubjects());
        const int before = h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub"));
        SubjectsWindow w;
        QVERIFY(w.active);
        const int row = w.RowOf(id);
        w.form.Grid->setCurrentIndex(w.form.Model->index(row, 0));
        w.form.Grid->setFocus();
        for (const QString& box : boxes) {
            // chopped(3) removes the "|No" marker.
            const bool no = box.endsWith(QLatin1String("|No"));
            h.messages.Expect(no ? box.chopped(3) : box, no ? mrNo : mrYes);
        }
        // Ctrl+Delete goes to the grid's own deletion; plain Delete is the action's shortcut.
        if (viaGrid)
            QTest::keyClick(w.form.Grid, Qt::Key_Delete, Qt::ControlModifier);
        else
            QTest::keyClick(w.form.Grid, Qt::Key_Delete); // the command's key
        QVERIFY2(h.messages.AllAnswered(), qPrintable(h.messages.PendingDescription()));
        QCOMPARE(h.messages.shown.size(), boxes.size());
        // Every row expects at least one box, so first exists; caption and buttons are checked
        // only when it is the question.
        const MessageBoxRequest& first = h.messages.shown.first();
        if (first.text.startsWith(QLatin1String("Удалить"))) {
            QCOMPARE(first.caption, QStringLiteral("Удаление субъекта РФ"));
            QCOMPARE(first.buttons, mbYesNo);
            QCOMPARE(first.defaultButton, 0); // Yes
        }
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub WHERE ID = ") + QString::number(id)),
                 deleted ? 0 : 1);
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub")), before - (deleted ? 1 : 0));
        QCOMPARE(w.RowOf(id) < 0, deleted);
        // Both change flags are raised only when a row was actually deleted.
        QCOMPARE(h.dm->Modified, deleted);
        QCOMPARE(w.form.Changed(), deleted);
    }

    // The question quotes the subject's name as typed, tags included, in a real message box.
    void questionShowsTheNameAsTyped()
    {
        TWorkingDataHarness h({QStringLiteral("INSERT INTO sSub (ID, Name, Name_s, Series) VALUES (1000, "
                                              "'<b>Край</b>', '<b>Край</b>', 'ЯЯЯ')")});
        // A real presenter shows a real QMessageBox, so its text format can be read.
        WidgetMessagePresenter presenter;
        SetMessageBoxPresenter(&presenter);
        SubjectsWindow w;
        w.form.Grid->setCurrentIndex(w.form.Model->index(w.RowOf(1000), 0));
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        // The zero timer fires inside the box's own event loop; if no box is up, text stays empty
        // and the comparison fails without hanging.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            format = box->textFormat();
            box->button(QMessageBox::No)->click();
        });
        w.form.aDelSubject->trigger();
        // Restored right after the command, so a failure below does not leave real boxes for later
        // tests.
        SetMessageBoxPresenter(&h.messages);
        QCOMPARE(text, QStringLiteral("Удалить субъект \"<b>Край</b>\"?"));
        // Plain text means the tags appear as typed rather than as formatting.
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub WHERE ID = 1000")), 1);
    }

    void deletingARowBeingAddedDropsIt_data()
    {
        QTest::addColumn<bool>("viaGrid");
        QTest::newRow("command") << false;
        QTest::newRow("grid") << true;
    }
    void deletingARowBeingAddedDropsIt()
    {
        QFETCH(bool, viaGrid);
        TWorkingDataHarness h;
        SubjectsWindow w;
        const int rows = w.form.Model->rowCount();
        // A row with an invalid series and an empty name is still dropped without any message.
        QVERIFY(w.AddSubject(QStringLiteral("Ж"), QString()));
        if (viaGrid)
            w.form.GridDelete();
        else
            w.form.aDelSubject->trigger();
        QVERIFY(h.messages.shown.isEmpty());
        QCOMPARE(w.form.Model->rowCount(), rows);
        QVERIFY(!w.form.Model->IsPending());
        w.form.btnClose->click();
        QVERIFY(!w.form.isVisible());
        QVERIFY(!h.dm->Modified);
        QCOMPARE(h.Count(QStringLiteral("SELECT COUNT(*) FROM sSub WHERE ID >= 1000")), 0);
    }

    void modelPassesTheItemModelTester()
    {
        TWorkingDataHarness h(UserSubjects());
        TSubjectsModel model;
        // Attached before Open, so the tester also checks the signals sent while loading.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Open();
        const int rows = model.rowCount();
        const int appended = model.Append();
        // Append returns the new row's index, which is the old row count.
        QCOMPARE(appended, rows);
        QVERIFY(model.setData(model.index(appended, TSubjectsModel::colSeries), QStringLiteral("ААА")));
        QVERIFY(model.setData(model.index(appended, TSubjectsModel::colName), QStringLiteral("Край")));
        QVERIFY(model.Post()); // moves the row up to its series
        const int moved = static_cast<int>(
            model.match(model.index(0, 1), Qt::DisplayRole, QStringLiteral("Край"), 1, Qt::MatchExactly)
                .value(0)
                .row());
        QVERIFY(moved < rows);
        // User IDs 1000 to 1002 exist, so the appended row takes 1003.
        QCOMPARE(model.IdAt(moved).toInt(), 1003);
        // A change of a stored row's series moves it again; editing another row posts it first.
        QVERIFY(model.setData(model.index(moved, TSubjectsModel::colSeries), QStringLiteral("ЯЯЯ")));
        const int other = static_cast<int>(model
                                               .match(model.index(0, 1), Qt::DisplayRole,
                                                      QStringLiteral("Свободный край"), 1, Qt::MatchExactly)
                                               .value(0)
                                               .row());
        QVERIFY(model.setData(model.index(other, TSubjectsModel::colName), QStringLiteral("Ещё край")));
        QCOMPARE(h.Value(QStringLiteral("SELECT Series FROM sSub WHERE ID = 1003")).toString(),
                 QStringLiteral("ЯЯЯ"));
        // Cancel discards only the still-pending edit of row 1002.
        model.Cancel();
        QCOMPARE(h.Value(QStringLiteral("SELECT Name FROM sSub WHERE ID = 1002")).toString(),
                 QStringLiteral("Свободный край"));
        model.Append();
        model.Cancel();
        // Append followed by Cancel removes the appended row; the remaining extra row is 1003.
        QCOMPARE(model.rowCount(), rows + 1);
        // The model itself never asks: the question is the window's.
        QVERIFY(model.DeleteRow(static_cast<int>(
            model.match(model.index(0, 1), Qt::DisplayRole, QStringLiteral("Край"), 1, Qt::MatchExactly)
                .value(0)
                .row())));
        QCOMPARE(h.messages.shown.size(), 0);
        QCOMPARE(model.rowCount(), rows);
        // Close empties the model.
        model.Close();
        QCOMPARE(model.rowCount(), 0);
    }

    // The main window's "Субъекты РФ..." opens the window centred on it; a subject added there
    // marks the data as changed, is saved with the file and is there again after reopening it.
    void subjectAddedThroughTheMainWindowSurvivesSaveAndReopen()
    {
        // The whole program runs here, with scripted messages and file dialogs living for this
        // test only.
        TestProgramFolder folder;
        ScriptedMessages messages;
        ScriptedDialogs dialogs;
        auto program = StartTestProgram();
        QVERIFY(program->Started());
        program->ShowMainForm();
        const QString source = folder.Path() + QStringLiteral("source.3zk");
        QVERIFY(DataFixtures::MakeDataFile(source, QStringLiteral("2.4"), QStringLiteral("3zk"),
                                           DataFixtures::CompanyRow(7, 2015)));
        // The queued path answers the open command's file dialog.
        dialogs.ExpectFile(source);
        MainForm->aOpenFile->trigger();
        QVERIFY(!DM->Modified);

        bool driven = false;
        QPoint offset;
        // The zero timer runs inside the subjects window's modal loop, drives it and closes it.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* form = qobject_cast<TSubjectsManagerForm*>(modal);
            if (!form) {
                if (modal)
                    modal->close(); // another window: the test fails below instead of hanging
                return;
            }
            // The window must come up centred over the main window: within 2 pixels horizontally
            // and 30 vertically.
            offset = form->geometry().center() - MainForm->geometry().center();
            // The cell editors, wherever the focus is while the window comes up.
            auto editor = [form] {
                // The editor is looked up on the grid's current cell, not through the focus
                // widget, because the focus may lie elsewhere while the window comes up.
                return qobject_cast<QLineEdit*>(form->Grid->indexWidget(form->Grid->currentIndex()));
            };
            form->aNewSubject->trigger();
            if (editor()) {
                editor()->setText(QStringLiteral("ЖЖЖ"));
                QTest::keyClick(editor(), Qt::Key_Tab);
            }
            if (editor()) {
                editor()->setText(QStringLiteral("Новый \"край\""));
                // driven is set only when both editors were found and filled.
                driven = true;
            }
            form->btnClose->click();
        });
        MainForm->aManageSubjects->trigger();
        QVERIFY(driven);
        QVERIFY(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 30);
        QVERIFY(DM->Modified);
        // The licence editor's series lists read this again after the window closes.
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT Series FROM sSub) "
                                               "WHERE Series = 'ЖЖЖ'"))
                     .toInt(),
                 1);

        const QString target = folder.Path() + QStringLiteral("saved.3zz");
        dialogs.ExpectFile(target);
        messages.Expect(QStringLiteral("Файл успешно сохранён!"));
        // The save asks for a file name, answered with target, and shows its success message.
        MainForm->aSaveFile->trigger();
        QVERIFY(!DM->Modified);
        // A new file leaves no user subjects, so the reopened subject can only come from the saved
        // file.
        MainForm->aNewFile->trigger();
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM sSub WHERE ID >= 1000")).toInt(), 0);
        dialogs.ExpectFile(target);
        MainForm->aOpenFile->trigger();
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT Name FROM sSub WHERE ID = 1000")).toString(),
                 QStringLiteral("Новый \"край\""));
        QCOMPARE(DM->QueryValue(QStringLiteral("SELECT Series FROM sSub WHERE ID = 1000")).toString(),
                 QStringLiteral("ЖЖЖ"));
        QVERIFY2(messages.AllAnswered(), qPrintable(messages.PendingDescription()));
        QVERIFY(dialogs.AllAnswered());
        // Cleared so that closing does not ask about saving.
        DM->Modified = false;
        MainForm->close();
    }
};

int main(int argc, char** argv)
{
    // The application object must exist before the test object and its widgets.
    TStatApplication app(argc, argv);
    TestSubjectsManager test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestSubjectsManager.moc"
