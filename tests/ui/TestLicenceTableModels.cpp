/*
 * Tests the models of the seven licence tables against a real working database through
 * TLicenceTablesHarness, which opens a licence and gives each table's model and the tables'
 * widget. Each test fills or changes the database with SQL, opens the licence, enters text through
 * SetEntry, and posts with PostAll. It then compares what the model shows, its flags and colours,
 * the messages shown, and what SQL reads back. Whole-database text dumps taken before and after an
 * edit check that only the intended row changed.
 */
#include "LicenceTablesHarness.h"

#include "support/DataFixtures.h"
#include "ui/DepositsTableModel.h"
#include "ui/ReservesTableModel.h"
#include "ui/StageTableModel.h"
#include "ui/WorksTableModel.h"

#include <QAbstractItemModelTester>
#include <QBrush>

// The models of the seven licence tables over a real working database: what they show, what
// they take, how they round, which cells are closed, and what they write where.
class TestLicenceTableModels : public QObject
{
    Q_OBJECT
private:
    // Every row of the licence tables as text, to see which rows an action changed.
    static QString Dump(const TLicenceTablesHarness& h)
    {
        // One text of all rows of the four tables the models write to; tests compare two such
        // texts line by line.
        return DataFixtures::DumpTables(h.dm->WorkingDatabasePath(),
                                        {QStringLiteral("ProjectsInfo"), QStringLiteral("GeolJob"),
                                         QStringLiteral("ZapasJob"), QStringLiteral("DepositInfo")});
    }

    // Returns the lines of after that no line of before equals: rows that are new or changed.
    // Deleted rows are not reported, and a changed row equal to some other earlier line is missed.
    static QStringList ChangedLines(const QString& before, const QString& after)
    {
        const QStringList a = before.split(QLatin1Char('\n'));
        const QStringList b = after.split(QLatin1Char('\n'));
        QStringList changed;
        for (const QString& line : b)
            if (!a.contains(line))
                changed.append(line);
        return changed;
    }

private slots:
    void everyModelPassesTheTester()
    {
        // Every model is wrapped in a QAbstractItemModelTester before the licence is opened, so
        // the testers check the signals of every step below: opening, edits, posting, adding and
        // deleting a deposit, refreshing, reloading, closing and reopening.
        TLicenceTablesHarness h(false);
        h.dm->ExecSQL(QStringLiteral("INSERT INTO DepositInfo (ID_License, Name) VALUES (%1, 'Северное')")
                          .arg(h.licenceId));
        QList<QAbstractItemModelTester*> testers;
        for (int n = 1; n <= 7; ++n)
            testers.append(new QAbstractItemModelTester(
                h.Model(n), QAbstractItemModelTester::FailureReportingMode::QtTest, h.tables));
        h.Open(h.licenceId);
        auto* works = h.Model(5);
        QVERIFY(works->SetEntry(works->index(0, TWorksTableModel::ColJobFakt), QStringLiteral("7")));
        QVERIFY(works->SetEntry(works->index(1, TWorksTableModel::ColJobPlan),
                                QStringLiteral("3"))); // posts, re-reads
        // The added deposit's row is committed from its editor, then named in the model, then all
        // tables are posted.
        h.tables->AddDeposit();
        QVERIFY(h.tables->Grid(3)->CommitCellEditor());
        QVERIFY(h.Model(3)->SetEntry(h.Model(3)->index(1, 0), QStringLiteral("Южное")));
        QVERIFY(h.tables->PostAll());
        h.tables->Grid(3)->setCurrentIndex(h.Model(3)->index(0, 0));
        h.tables->DeleteDeposit();
        h.tables->RefreshWorks();
        h.tables->ReloadStages();
        QVERIFY(h.tables->CloseTables());
        h.Open(h.licenceId);
        // After closing and reopening, every table shows rows again; deposits has at least the one
        // inserted by SQL.
        for (int n = 1; n <= 7; ++n)
            QVERIFY(h.Model(n)->rowCount() > 0);
    }

    void newLicenceShowsEveryJobTypeWithDashes_data()
    {
        // Table number as used by h.Model; table 3, the deposits, lists no job types and is
        // checked separately below.
        QTest::addColumn<int>("number");
        // The JobTypes category whose job types fill the table, kept as text because it is pasted
        // into SQL.
        QTest::addColumn<QString>("categories");
        QTest::newRow("geological study stages") << 1 << "9";
        QTest::newRow("exploration stages") << 2 << "10";
        QTest::newRow("geological works") << 4 << "11";
        QTest::newRow("exploration works") << 5 << "13";
        QTest::newRow("production") << 6 << "15";
        QTest::newRow("reserves") << 7 << "17";
    }
    void newLicenceShowsEveryJobTypeWithDashes()
    {
        QFETCH(int, number);
        QFETCH(QString, categories);
        TLicenceTablesHarness h;
        TLicenceTableModel* model = h.Model(number);
        // The expected row count is read from JobTypes, so the test follows whatever job types the
        // working database holds.
        const int expected =
            h.Stored(QStringLiteral("SELECT COUNT(*) FROM JobTypes WHERE ID_JobCategory = ") + categories)
                .toInt();
        QVERIFY(expected > 0);
        QCOMPARE(model->rowCount(), expected);
        // Ordered by line number, titled by the job type (with its unit where the table has one).
        const QString firstTitle =
            h.Stored(QStringLiteral("SELECT Title || CASE WHEN Unit IS NULL THEN '' ELSE ', ' || Unit END "
                                    "FROM JobTypes WHERE ID_JobCategory = %1 ORDER BY LineNum LIMIT 1")
                         .arg(categories))
                .toString();
        QCOMPARE(model->data(model->index(0, 0)).toString(), firstTitle);
        // A new licence has no stored values, and every value cell shows three dashes.
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 1; c < model->columnCount(); ++c)
                QCOMPARE(model->data(model->index(r, c)).toString(), QStringLiteral("---"));
        QCOMPARE(h.Model(3)->rowCount(), 0);
        // Showing the empty tables marks nothing as changed.
        QVERIFY(!h.dm->Modified);
    }

    void rounding_data()
    {
        // Table number, job type of the row, column, typed text, value expected in the database,
        // and text expected on screen.
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("jobType");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        const int plan = TWorksTableModel::ColJobPlan;
        const int plan1 = TWorksTableModel::ColJobPlan1;
        const int first = TReservesTableModel::ColJobFirstLic;
        const int yearEnd = TReservesTableModel::ColJobYearEnd;
        // The number of places kept depends on the row's job type, not on the column: in table 7's
        // first column, type 155 keeps three places, 152 one, and 151 none.
        QTest::newRow("half to even below: 2,5 -> 2 (well stock)")
            << 6 << 146 << plan1 << "2,5" << 2.0 << "2";
        QTest::newRow("half to even above: 3,5 -> 4 (well stock)")
            << 6 << 146 << plan1 << "3,5" << 4.0 << "4";
        QTest::newRow("one place: 12,34 -> 12,3 (depletion rate)")
            << 6 << 142 << plan << "12,34" << 12.3 << "12,3";
        QTest::newRow("two places: 7,126 -> 7,13 (oil)") << 6 << 140 << plan << "7,126" << 7.13 << "7,13";
        // Halves go to the even last digit of the decimal number: 1,15 goes to 1,2, 2,25 to 2,2
        // and 2,35 to 2,4.
        QTest::newRow("decimal half: 1,15 -> 1,2 (depletion)") << 6 << 150 << plan1 << "1,15" << 1.2 << "1,2";
        // A point is taken as the decimal separator as well as a comma; the value is shown with a
        // comma either way.
        QTest::newRow("point as separator: 12.34 -> 12,3") << 6 << 142 << plan << "12.34" << 12.3 << "12,3";
        QTest::newRow("whole number kept: 1500 (oil)") << 6 << 140 << plan << "1500" << 1500.0 << "1500";
        QTest::newRow("three places: 0,12345 -> 0,123 (oil recovery)")
            << 7 << 155 << first << "0,12345" << 0.123 << "0,123";
        QTest::newRow("no places: 0,5 -> 0 (deposits)") << 7 << 151 << first << "0,5" << 0.0 << "0";
        QTest::newRow("no places: 1,5 -> 2 (resources)") << 7 << 154 << yearEnd << "1,5" << 2.0 << "2";
        QTest::newRow("one place: 2,25 -> 2,2 (explored reserves)")
            << 7 << 152 << first << "2,25" << 2.2 << "2,2";
        QTest::newRow("one place: 2,35 -> 2,4 (estimated reserves)")
            << 7 << 153 << yearEnd << "2,35" << 2.4 << "2,4";
        // Rounding to three places gives 10,000, and the trailing zeros are dropped, so 10 is
        // shown.
        QTest::newRow("carry: 9,9996 -> 10 (condensate recovery)")
            << 7 << 156 << first << "9,9996" << 10.0 << "10";
    }
    void rounding()
    {
        QFETCH(int, number);
        QFETCH(int, jobType);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        TLicenceTablesHarness h;
        TLicenceTableModel* model = h.Model(number);
        const int row = h.RowOf(number, jobType);
        QVERIFY(row >= 0);
        // The cell must be editable, so the case tests rounding and not a closed cell.
        QVERIFY(model->flags(model->index(row, column)) & Qt::ItemIsEditable);
        QVERIFY(model->SetEntry(model->index(row, column), text));
        // The rounded text is shown at once, before posting.
        QCOMPARE(model->data(model->index(row, column)).toString(), shown);
        QVERIFY(h.tables->PostAll());
        // Table 7 writes to ZapasJob, the works and production tables to GeolJob; the row is found
        // by licence and job type, and the column name comes from the model.
        const QString table = number == 7 ? QStringLiteral("ZapasJob") : QStringLiteral("GeolJob");
        const QVariant value =
            h.Stored(QStringLiteral("SELECT [%1] FROM %2 WHERE ID_LicenseInfo = %3 AND ID_JobType = %4")
                         .arg(model->Columns().at(column).field, table)
                         .arg(h.licenceId)
                         .arg(jobType));
        QCOMPARE(value.toDouble(), stored);
    }

    void roundingHalvesGoToTheEvenNeighbour_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("rounded");
        QTest::newRow("0,5 -> 0") << 0.5 << 0 << 0.0;
        QTest::newRow("1,5 -> 2") << 1.5 << 0 << 2.0;
        // Negative halves also go to the even neighbour: -2,5 becomes -2, not -3.
        QTest::newRow("-2,5 -> -2") << -2.5 << 0 << -2.0;
        QTest::newRow("0,125 -> 0,12") << 0.125 << 2 << 0.12;
        QTest::newRow("0,135 -> 0,14") << 0.135 << 2 << 0.14;
        // Only an exact half takes the even neighbour; anything beyond it rounds away from zero.
        QTest::newRow("beyond half rounds up: 0,1251 -> 0,13") << 0.1251 << 2 << 0.13;
        QTest::newRow("fewer places kept: 1,2 at 3") << 1.2 << 3 << 1.2;
        // The value is beyond the range where adding fractions could lose the whole part; it must
        // come back exact.
        QTest::newRow("large: 123456789012,5 -> ...12") << 123456789012.5 << 0 << 123456789012.0;
    }
    void roundingHalvesGoToTheEvenNeighbour()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, rounded);
        QCOMPARE(TLicenceTableModel::RoundHalfEven(value, decimals), rounded);
    }

    void refusedEntriesWriteNothing_data()
    {
        // Each case names the table, cell, typed text and the one message expected.
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString number = TLicenceTableModel::kRefusedNumber;
        QTest::newRow("dashes in geological works") << 4 << 0 << 1 << "---" << number;
        QTest::newRow("one dash in reserves") << 7 << 1 << 1 << "-" << number;
        QTest::newRow("dashes in production") << 6 << 0 << 2 << "--" << number;
        QTest::newRow("fraction where whole numbers go") << 5 << 0 << 2 << "1,5" << number;
        // Sixteen digits are refused while fifteen are taken, see acceptedEntries.
        QTest::newRow("16 digits in exploration works") << 5 << 0 << 1 << "1234567890123456" << number;
        // In production 14 whole digits are refused and 13 taken; in reserves 13 are already
        // refused.
        QTest::newRow("14 whole digits in production") << 6 << 0 << 1 << "12345678901234" << number;
        QTest::newRow("13 whole digits in reserves") << 7 << 1 << 4 << "1234567890123" << number;
        QTest::newRow("letters in production") << 6 << 0 << 1 << "12a" << number;
        QTest::newRow("two separators in reserves") << 7 << 1 << 1 << "1,2,3" << number;
        QTest::newRow("negative number") << 6 << 0 << 1 << "-5" << number;
        QTest::newRow("no such day") << 1 << 0 << 1 << "31.02.2015" << TLicenceTableModel::kBadDate;
        QTest::newRow("not a date") << 2 << 0 << 2 << "завтра" << TLicenceTableModel::kBadDate;
        // Dates are taken from 01.01.1950 to 31.12.2999; the first day outside either end is
        // refused with kDateOutOfRange.
        QTest::newRow("year 1949") << 1 << 1 << 2 << "31.12.1949" << TLicenceTableModel::kDateOutOfRange;
        QTest::newRow("year 3000") << 2 << 1 << 1 << "01.01.3000" << TLicenceTableModel::kDateOutOfRange;
        QTest::newRow("deposit date 1949")
            << 3 << 0 << 1 << "01.01.1949" << TLicenceTableModel::kDateOutOfRange;
        // A name of blanks only counts as empty.
        QTest::newRow("blank deposit name") << 3 << 0 << 0 << "   " << TDepositsTableModel::kEmptyName;
    }
    void refusedEntriesWriteNothing()
    {
        QFETCH(int, number);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TLicenceTablesHarness h(false);
        // One deposit is stored so that table 3 has a row to edit; Modified is then cleared so the
        // check below sees any change the refusal makes.
        h.dm->ExecSQL(
            QStringLiteral("INSERT INTO DepositInfo (ID_License, Name, DatePlan) VALUES (%1, 'Северное', "
                           "'2015-03-01')")
                .arg(h.licenceId));
        h.dm->Modified = false;
        h.Open(h.licenceId);
        TLicenceTableModel* model = h.Model(number);
        const QModelIndex cell = model->index(row, column);
        QVERIFY(model->flags(cell) & Qt::ItemIsEditable);
        const QString shownBefore = model->data(cell).toString();
        // The database text taken before the entry must come back unchanged even after posting, so
        // a refused value never reaches the database.
        const QString dump = Dump(h);
        h.messages.Expect(message);
        QVERIFY(!model->SetEntry(cell, text));
        QVERIFY(h.messages.AllAnswered());
        // The message checked is the last one shown, matching this case's text.
        QCOMPARE(h.messages.shown.last().text, message);
        QCOMPARE(model->data(cell).toString(), shownBefore);
        QVERIFY(!model->IsEditing());
        QVERIFY(!h.dm->Modified);
        QVERIFY(h.tables->PostAll());
        QCOMPARE(Dump(h), dump);
    }

    void acceptedEntries_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        // Table, cell, typed text, the text shown after entry, and the stored value read back as
        // text.
        QTest::newRow("15 digits in geological works") << 4 << 0 << 1 << "123456789012345"
                                                       << "123456789012345"
                                                       << "123456789012345.0";
        QTest::newRow("13 whole digits in production") << 6 << 0 << 2 << "1234567890123"
                                                       << "1234567890123"
                                                       << "1234567890123.0";
        // Blanks around a number are dropped.
        QTest::newRow("blanks around a number") << 4 << 1 << 2 << " 42 "
                                                << "42"
                                                << "42.0";
        QTest::newRow("first day of 1950") << 1 << 0 << 1 << "01.01.1950"
                                           << "01.01.1950"
                                           << "1950-01-01";
        QTest::newRow("last day of 2999") << 2 << 2 << 2 << "31.12.2999"
                                          << "31.12.2999"
                                          << "2999-12-31";
        QTest::newRow("leap day") << 1 << 1 << 2 << "29.02.2016"
                                  << "29.02.2016"
                                  << "2016-02-29";
    }
    void acceptedEntries()
    {
        QFETCH(int, number);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        TLicenceTablesHarness h;
        TLicenceTableModel* model = h.Model(number);
        const QModelIndex cell = model->index(row, column);
        QVERIFY(model->SetEntry(cell, text));
        QCOMPARE(model->data(cell).toString(), shown);
        QVERIFY(h.dm->Modified);
        QVERIFY(model->IsEditing());
        const QString id = model->Value(row, QStringLiteral("ID")).toString();
        // Tables 1 and 2 write ProjectsInfo; the others used here write GeolJob.
        const QString table = number <= 2 ? QStringLiteral("ProjectsInfo") : QStringLiteral("GeolJob");
        const QString field = model->Columns().at(column).field;
        // The cast to TEXT reads the stored form, so a number compares as 42.0 and a date as
        // 1950-01-01.
        const QString query =
            QStringLiteral("SELECT CAST([%1] AS TEXT) FROM %2 WHERE ID = %3").arg(field, table, id);
        // A fresh licence's row holds NULL in this column until PostAll writes the entry.
        QVERIFY(h.Stored(query).isNull()); // held until the table is posted
        QVERIFY(h.tables->PostAll());
        QVERIFY(!model->IsEditing());
        QCOMPARE(h.Stored(query).toString(), stored);
        // Deleting the text empties the value again.
        QVERIFY(model->SetEntry(cell, QString()));
        QVERIFY(h.tables->PostAll());
        QVERIFY(h.Stored(query).isNull());
        QCOMPARE(model->data(cell).toString(), QStringLiteral("---"));
    }

    void readOnlyAndSilverCells_data()
    {
        QTest::addColumn<bool>("dropFirstRows");
        QTest::newRow("complete licence") << false;
        QTest::newRow("licence missing its first rows") << true;
    }
    void readOnlyAndSilverCells()
    {
        QFETCH(bool, dropFirstRows);
        TLicenceTablesHarness h(false);
        // Rows of three job types and the job type 152 are removed, so the licence has rows
        // missing and the tables list fewer job types.
        if (dropFirstRows) {
            // Positions move away from job types: the silver cells stay where they were,
            // the closed cells follow the job types.
            h.dm->ExecSQL(QStringLiteral("DELETE FROM GeolJob WHERE ID_JobType IN (119, 127, 140)"));
            h.dm->ExecSQL(QStringLiteral("DELETE FROM JobTypes WHERE ID = 152"));
            h.dm->Modified = false;
        }
        h.Open(h.licenceId);
        // For one table and set of columns: the job types whose cells are closed, and the row
        // positions with silver background.
        struct Rule
        {
            int number;
            QList<int> columns;
            QList<int> closedTypes;
            QList<int> silverRows;
        };
        // Each table and column appears in at most one rule, so the loop below finds one match or
        // none.
        const QList<Rule> rules = {
            {4, {1, 3}, {122}, {3}},
            {5, {1, 3}, {130}, {3}},
            {6, {1, 2}, {146, 147, 150}, {3, 5, 9}},
            {6, {3, 4}, {138, 139, 142}, {4, 6, 10}},
            {7, {2}, {151}, {0}},
            {7, {3}, {151, 154, 155, 156}, {0, 3, 4, 5}},
        };
        int closedSeen = 0;
        for (int number = 4; number <= 7; ++number) {
            TLicenceTableModel* model = h.Model(number);
            for (int r = 0; r < model->rowCount(); ++r) {
                const int type = model->Value(r, QStringLiteral("ID_JobType")).toInt();
                // Column 0 holds the titles: neither enabled nor editable, with the title
                // background.
                QVERIFY(!(model->flags(model->index(r, 0)) & (Qt::ItemIsEnabled | Qt::ItemIsEditable)));
                QCOMPARE(model->data(model->index(r, 0), Qt::BackgroundRole).value<QBrush>().color(),
                         TLicenceTableModel::TitleBackground());
                for (int c = 1; c < model->columnCount(); ++c) {
                    bool closed = false;
                    bool silver = false;
                    for (const Rule& rule : rules) {
                        if (rule.number != number || !rule.columns.contains(c))
                            continue;
                        // Closed follows the row's job type and silver follows the row's position,
                        // so when rows are missing the two no longer fall on the same cells.
                        closed = rule.closedTypes.contains(type);
                        silver = rule.silverRows.contains(r);
                    }
                    const QModelIndex cell = model->index(r, c);
                    const QString where =
                        QStringLiteral("table %1 row %2 column %3").arg(number).arg(r).arg(c);
                    QVERIFY2(bool(model->flags(cell) & Qt::ItemIsEditable) == !closed, qPrintable(where));
                    // Closed cells stay enabled, unlike the titles.
                    QVERIFY2(bool(model->flags(cell) & Qt::ItemIsEnabled), qPrintable(where));
                    QVERIFY2((model->data(cell, Qt::BackgroundRole).value<QBrush>().color() ==
                              TLicenceTableModel::SilverBackground()) == silver,
                             qPrintable(where));
                    if (closed) {
                        ++closedSeen;
                        // A closed cell refuses setData too, not only the editor.
                        QVERIFY(!model->setData(cell, QStringLiteral("5")));
                    }
                }
            }
        }
        // A lower bound, so the loop cannot pass by meeting no closed cell.
        QVERIFY(closedSeen >= 14);
        QVERIFY(!h.dm->Modified);
    }

    void plannedValuesAndTheirSourceDocument_data()
    {
        // ruled marks the tables where an entered planned value is written at once and clearing it
        // drops the row's source document.
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("jobType");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ruled");
        QTest::newRow("exploration works, planned for the year") << 5 << 127 << 1 << true;
        QTest::newRow("exploration works, planned total") << 5 << 131 << 3 << true;
        QTest::newRow("production, planned for the year") << 6 << 140 << 1 << true;
        QTest::newRow("production, planned total") << 6 << 143 << 3 << true;
        QTest::newRow("geological works keep their document") << 4 << 120 << 1 << false;
    }
    void plannedValuesAndTheirSourceDocument()
    {
        QFETCH(int, number);
        QFETCH(int, jobType);
        QFETCH(int, column);
        QFETCH(bool, ruled);
        TLicenceTablesHarness h(false);
        const QString where =
            QStringLiteral(" WHERE ID_LicenseInfo = %1 AND ID_JobType = %2").arg(h.licenceId).arg(jobType);
        const QString row = QStringLiteral(" FROM GeolJob") + where;
        // The row starts with source document 7, a plan of 10 and a second plan of 20.
        h.dm->ExecSQL(QStringLiteral("UPDATE GeolJob SET ID_IshodDocument = 7, JobPlan = 10, JobPlan1 = 20") +
                      where);
        h.Open(h.licenceId);
        TLicenceTableModel* model = h.Model(number);
        const QModelIndex cell = model->index(h.RowOf(number, jobType), column);
        const QString field = model->Columns().at(column).field;

        // A value entered is written at once in the ruled tables, kept until posted elsewhere.
        QVERIFY(model->SetEntry(cell, QStringLiteral("15")));
        QCOMPARE(h.Stored(QStringLiteral("SELECT [") + field + QLatin1Char(']') + row).toDouble(),
                 ruled ? 15.0 : (column == 1 ? 10.0 : 20.0));
        QCOMPARE(model->IsEditing(), !ruled);
        QCOMPARE(model->data(cell).toString(), QStringLiteral("15"));

        // A value cleared takes the source document with it.
        QVERIFY(model->SetEntry(cell, QString()));
        QVERIFY(h.tables->PostAll());
        QVERIFY(h.Stored(QStringLiteral("SELECT [") + field + QLatin1Char(']') + row).isNull());
        // After clearing and posting, the value is NULL in every case; the source document is
        // cleared only in the ruled tables.
        QCOMPARE(h.Stored(QStringLiteral("SELECT ID_IshodDocument") + row).isNull(), ruled);
    }

    void depositsAreAddedNamedAndDeleted()
    {
        TLicenceTablesHarness h(false);
        h.dm->ExecSQL(QStringLiteral("INSERT INTO DepositInfo (ID_License, Name) VALUES (%1, 'Северное')")
                          .arg(h.licenceId));
        // A second licence with its own deposit makes sure nothing done here reaches other
        // licences' rows.
        const int other = h.AddLicence(QStringLiteral("54321"));
        h.dm->ExecSQL(
            QStringLiteral("INSERT INTO DepositInfo (ID_License, Name) VALUES (%1, 'Чужое')").arg(other));
        h.dm->Modified = false;
        h.Open(h.licenceId);
        auto* deposits = static_cast<TDepositsTableModel*>(h.Model(3));
        QCOMPARE(deposits->rowCount(), 1);

        // Added: last, not stored until named, and the data counts as changed at once.
        QVERIFY(deposits->AddDeposit());
        QCOMPARE(deposits->rowCount(), 2);
        QCOMPARE(deposits->InsertedRow(), 1);
        QVERIFY(h.dm->Modified);
        QVERIFY(deposits->SetEntry(deposits->index(1, TDepositsTableModel::ColDatePlan),
                                   QStringLiteral("01.06.2018")));
        // A deposit without name cannot be stored.
        h.messages.Expect(TDepositsTableModel::kEmptyName);
        // Posting fails on the unnamed deposit with kEmptyName, and the database still has only
        // the two deposits stored before.
        QVERIFY(!h.tables->PostAll());
        QVERIFY(h.messages.AllAnswered());
        QCOMPARE(h.Stored(QStringLiteral("SELECT COUNT(*) FROM DepositInfo")).toInt(), 2);
        // Named, trimmed, stored with the licence.
        QVERIFY(deposits->SetEntry(deposits->index(1, TDepositsTableModel::ColName),
                                   QStringLiteral("  Южное  ")));
        // The name is shown trimmed at once, and after posting it is stored with the licence's ID
        // and the date as 2018-06-01.
        QCOMPARE(deposits->data(deposits->index(1, 0)).toString(), QStringLiteral("Южное"));
        QVERIFY(h.tables->PostAll());
        QCOMPARE(
            h.Stored(QStringLiteral("SELECT Name || '|' || ID_License || '|' || DatePlan FROM DepositInfo "
                                    "ORDER BY ID DESC LIMIT 1"))
                .toString(),
            QStringLiteral("Южное|%1|2018-06-01").arg(h.licenceId));

        // A second addition while the first is pending is dropped by the delete button.
        QVERIFY(deposits->AddDeposit());
        QCOMPARE(deposits->rowCount(), 3);
        // With a row pending, the delete drops that row whatever row number it is given.
        QVERIFY(deposits->DeleteDeposit(0)); // the row being added goes, not row 0
        QCOMPARE(deposits->rowCount(), 2);
        QCOMPARE(deposits->data(deposits->index(0, 0)).toString(), QStringLiteral("Северное"));

        // Deleting a stored deposit removes only its own row, at once.
        h.dm->Modified = false;
        // A stored deposit is deleted from the database at once, without posting, and Modified is
        // set.
        QVERIFY(deposits->DeleteDeposit(0));
        QVERIFY(h.dm->Modified);
        QCOMPARE(h.Stored(QStringLiteral("SELECT GROUP_CONCAT(Name, ',') FROM DepositInfo")).toString(),
                 QStringLiteral("Чужое,Южное"));
        QVERIFY(deposits->DeleteDeposit(0));
        QCOMPARE(deposits->rowCount(), 0);
        // With no rows left the delete returns false.
        QVERIFY(!deposits->DeleteDeposit(0)); // nothing left to delete
        QCOMPARE(h.Stored(QStringLiteral("SELECT GROUP_CONCAT(Name, ',') FROM DepositInfo")).toString(),
                 QStringLiteral("Чужое"));
    }

    void reservesListEveryJobTypeAndCreateMissingRows()
    {
        TLicenceTablesHarness h(false);
        const int other = h.AddLicence(QStringLiteral("54321"));
        // Two of the licence's reserve rows are deleted; the model must still list six job types,
        // with no ID for the missing ones.
        h.dm->ExecSQL(
            QStringLiteral("DELETE FROM ZapasJob WHERE ID_LicenseInfo = %1 AND ID_JobType IN (152, 155)")
                .arg(h.licenceId));
        h.Open(h.licenceId);
        TLicenceTableModel* reserves = h.Model(7);
        QCOMPARE(reserves->rowCount(), 6);
        const int row = h.RowOf(7, 152);
        QCOMPARE(row, 1);
        QVERIFY(reserves->Value(row, QStringLiteral("ID")).isNull());
        // A missing row is titled from the job type, with its unit after a comma.
        QCOMPARE(reserves->data(reserves->index(row, 0)).toString(),
                 QStringLiteral("Извлекаемые запасы углеводородного сырья категорий А+В1+С1, млн т у.т."));

        const QString dump = Dump(h);
        QVERIFY(reserves->SetEntry(reserves->index(row, TReservesTableModel::ColJobFirstLic),
                                   QStringLiteral("12,34")));
        QVERIFY(h.tables->PostAll());
        // Posting the first edit of a missing row creates exactly one database row, with licence,
        // title, line number and unit from the job type, and the value rounded to one place: 12,34
        // becomes 12.3.
        const QStringList changed = ChangedLines(dump, Dump(h));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(
            h.Stored(QStringLiteral(
                         "SELECT ID_LicenseInfo || '|' || Title || '|' || LineNum || '|' || Unit || "
                         "'|' || JobFirstLic FROM ZapasJob WHERE ID_JobType = 152 AND ID_LicenseInfo = %1")
                         .arg(h.licenceId))
                .toString(),
            QStringLiteral("%1|Извлекаемые запасы углеводородного сырья категорий А+В1+С1|39|млн т у.т.|12.3")
                .arg(h.licenceId));
        // The other licence's six reserve rows are left as they were.
        QCOMPARE(
            h.Stored(QStringLiteral("SELECT COUNT(*) FROM ZapasJob WHERE ID_LicenseInfo = %1").arg(other))
                .toInt(),
            6);
        // The created row is the one edited from now on.
        QVERIFY(!reserves->Value(row, QStringLiteral("ID")).isNull());
        QVERIFY(reserves->SetEntry(reserves->index(row, TReservesTableModel::ColJobYearEnd),
                                   QStringLiteral("5")));
        QVERIFY(h.tables->PostAll());
        QCOMPARE(
            h.Stored(QStringLiteral(
                         "SELECT COUNT(*) || '|' || MAX(JobYearEnd) FROM ZapasJob WHERE ID_JobType = 152 "
                         "AND ID_LicenseInfo = %1")
                         .arg(h.licenceId))
                .toString(),
            QStringLiteral("1|5.0"));
    }

    void anEditWritesOnlyItsOwnRow_data()
    {
        // One cell per table, found by job type.
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("jobType");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("stage date") << 1 << 115 << 2 << "01.02.2015";
        QTest::newRow("exploration stage date") << 2 << 118 << 1 << "01.02.2016";
        QTest::newRow("geological works") << 4 << 121 << 2 << "3";
        QTest::newRow("production") << 6 << 141 << 4 << "1,25";
        QTest::newRow("reserves") << 7 << 153 << 4 << "7";
    }
    void anEditWritesOnlyItsOwnRow()
    {
        QFETCH(int, number);
        QFETCH(int, jobType);
        QFETCH(int, column);
        QFETCH(QString, text);
        TLicenceTablesHarness h(false);
        // A second licence holds rows of the same job types, so an edit written by job type alone
        // would show as a second changed line.
        h.AddLicence(QStringLiteral("54321"));
        h.Open(h.licenceId);
        const QString dump = Dump(h);
        TLicenceTableModel* model = h.Model(number);
        QVERIFY(model->SetEntry(model->index(h.RowOf(number, jobType), column), text));
        QVERIFY(h.tables->PostAll());
        const QStringList changed = ChangedLines(dump, Dump(h));
        QCOMPARE(changed.size(), 1);
        // The dump writes each field as name=value between blanks, so the blanks stop a match on
        // longer numbers, such as 11 inside 115.
        QVERIFY2(changed.first().contains(QStringLiteral(" ID_LicenseInfo=%1 ").arg(h.licenceId)) &&
                     changed.first().contains(QStringLiteral(" ID_JobType=%1 ").arg(jobType)),
                 qPrintable(changed.first()));
    }

    void textsAreStoredAndShownExactly_data()
    {
        QTest::addColumn<QString>("name");
        // Quotes, SQL-looking text, markup, mixed-case Cyrillic and a 100-character name must come
        // back exactly as typed.
        QTest::newRow("quotes") << QStringLiteral("Им. \"Губкина\" 'Старое'; DROP TABLE DepositInfo; --");
        QTest::newRow("markup") << QStringLiteral("<Tag>Северное</Tag> & <b>");
        QTest::newRow("Cyrillic mixed case") << QStringLiteral("ЮжНо-ПриОбСкОе ёЁ");
        QTest::newRow("100 characters") << QString(100, QChar(0x0416));
    }
    void textsAreStoredAndShownExactly()
    {
        QFETCH(QString, name);
        TLicenceTablesHarness h;
        auto* deposits = static_cast<TDepositsTableModel*>(h.Model(3));
        QVERIFY(deposits->AddDeposit());
        QVERIFY(deposits->SetEntry(deposits->index(0, 0), name));
        QVERIFY(h.tables->PostAll());
        QCOMPARE(h.Stored(QStringLiteral("SELECT Name FROM DepositInfo")).toString(), name);
        // Opening again reads the name back from the database; the shown text and the edit text
        // both match it.
        h.Open(h.licenceId);
        QCOMPARE(deposits->data(deposits->index(0, 0)).toString(), name);
        QCOMPARE(deposits->EditText(deposits->index(0, 0)), name);
    }

    void orphanAndNullRowsDoNotBreakTheTables()
    {
        TLicenceTablesHarness h(false);
        const QString id = QString::number(h.licenceId);
        // Rows the tables do not expect: a works row with no job type, one with an unknown job
        // type, a stage row with no job type, a reserve row with no licence, and a deposit with no
        // name and a date that is not a date.
        h.dm->ExecSQL(
            QStringLiteral(
                "INSERT INTO GeolJob (ID_LicenseInfo, ID_JobType, Title) VALUES (%1, NULL, 'без вида')")
                .arg(id));
        h.dm->ExecSQL(
            QStringLiteral(
                "INSERT INTO GeolJob (ID_LicenseInfo, ID_JobType, Title) VALUES (%1, 9999, 'чужой вид')")
                .arg(id));
        h.dm->ExecSQL(
            QStringLiteral("INSERT INTO ProjectsInfo (ID_LicenseInfo, ID_JobType) VALUES (%1, NULL)")
                .arg(id));
        h.dm->ExecSQL(QStringLiteral("INSERT INTO ZapasJob (ID_LicenseInfo, ID_JobType) VALUES (NULL, 151)"));
        h.dm->ExecSQL(
            QStringLiteral(
                "INSERT INTO DepositInfo (ID_License, Name, DatePlan) VALUES (%1, NULL, 'когда-то')")
                .arg(id));
        // The job type 119 row gets text where a number goes and loses its title and unit; every
        // stage date becomes an empty string.
        h.dm->ExecSQL(QStringLiteral("UPDATE GeolJob SET JobPlan = 'много', Title = NULL, Unit = NULL "
                                     "WHERE ID_LicenseInfo = %1 AND ID_JobType = 119")
                          .arg(id));
        h.dm->ExecSQL(
            QStringLiteral("UPDATE ProjectsInfo SET DatePlan = '' WHERE ID_LicenseInfo = %1").arg(id));
        h.Open(h.licenceId);
        // Table 4 still lists exactly the job types of category 11, so the rows without a job type
        // or with an unknown one are not shown.
        QCOMPARE(h.Model(4)->rowCount(),
                 h.Stored(QStringLiteral("SELECT COUNT(*) FROM JobTypes WHERE ID_JobCategory = 11")).toInt());
        // The stage row without a job type is left out, and the reserve row without a licence is
        // not shown among the six.
        QCOMPARE(h.Model(1)->rowCount(), 2);
        QCOMPARE(h.Model(7)->rowCount(), 6);
        // Row 0 of the reserves comes from the licence's stored rows, so it has an ID.
        QVERIFY(h.Model(7)->Value(0, QStringLiteral("ID")).isValid());
        TLicenceTableModel* works = h.Model(4);
        // Text stored in a number column is shown as stored; a NULL title shows as empty text, and
        // an empty date as dashes.
        QCOMPARE(works->data(works->index(0, 1)).toString(), QStringLiteral("много"));
        QCOMPARE(works->data(works->index(0, 0)).toString(), QString());
        QCOMPARE(h.Model(1)->data(h.Model(1)->index(0, 1)).toString(), QStringLiteral("---"));
        TLicenceTableModel* deposits = h.Model(3);
        QCOMPARE(deposits->rowCount(), 1);
        // A deposit with no name shows empty text, and its unreadable date shows as stored.
        QCOMPARE(deposits->data(deposits->index(0, 0)).toString(), QString());
        QCOMPARE(deposits->data(deposits->index(0, 1)).toString(), QStringLiteral("когда-то"));
        // The unreadable value can be replaced.
        QVERIFY(works->SetEntry(works->index(0, 1), QStringLiteral("4")));
        QVERIFY(h.tables->PostAll());
        QCOMPARE(h.Stored(QStringLiteral(
                              "SELECT JobPlan FROM GeolJob WHERE ID_LicenseInfo = %1 AND ID_JobType = 119")
                              .arg(id))
                     .toDouble(),
                 4.0);
        // No licence: nothing to show and nothing to write.
        h.tables->OpenTables(QVariant());
        for (int n = 1; n <= 7; ++n)
            QCOMPARE(h.Model(n)->rowCount(), 0);
        QVERIFY(h.tables->PostAll());
    }
};

QTEST_MAIN(TestLicenceTableModels)
#include "TestLicenceTableModels.moc"
