/*
 * Tests the import's multi-row insert batch and its background row writer. The helpers at the top
 * build values of each kind and numbered rows. The batch tests insert the same rows once through
 * batched statements and once row by row into one table, then compare the two copies by value and
 * storage type. The writer tests post numbered rows in jobs through a write callback. They check
 * the write order, how a record's error (a returned index plus a message) reaches the posting
 * thread, and how a thrown exception ends the writing.
 */
#include "data/Connection.h"
#include "exchange/ImportRowBatch.h"
#include "exchange/ImportRowWriter.h"
#include "exchange/ImportStatements.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using Value = TImportStatements::Value;

Value Text(const char* text)
{
    Value value;
    value.kind = Value::Kind::Text;
    value.text = text;
    return value;
}

Value Whole(qint64 number)
{
    Value value;
    value.kind = Value::Kind::Integer;
    value.integer = number;
    return value;
}

// A decimal keeps its digits as text under the Real kind, so the number travels exactly as written
// rather than as a double.
Value Decimal(const char* digits)
{
    Value value;
    value.kind = Value::Kind::Real;
    value.text = digits;
    return value;
}

// The insert split around its three values; a batch compares these pieces to decide whether a row
// belongs to its statement, so changing only the table name in part 0 is enough to be refused.
const QStringList kParts = {QStringLiteral("INSERT INTO T ([A], [B], [C]) VALUES ("), QStringLiteral(", "),
                            QStringLiteral(", "), QStringLiteral(")")};

// A row of the writer tests: its number is its only value.
TImportRow NumberedRow(int number)
{
    TImportRow row;
    row.values = {Whole(number)};
    return row;
}

int Number(const TImportRow& row)
{
    // Reads back the single whole value; only meaningful for rows built by NumberedRow.
    return static_cast<int>(row.values.at(0).integer);
}

// Posts ten jobs of ten rows numbered 0 to 99.
void PostHundredRows(TImportRowWriter& writer)
{
    // Row numbers are job * 10 + r, so they rise in posting order: job 1, r 3 gives 13.
    for (int job = 0; job < 10; ++job) {
        TImportRowWriter::Rows rows;
        for (int r = 0; r < 10; ++r)
            rows.push_back(NumberedRow(job * 10 + r));
        writer.Post(std::move(rows));
    }
}

} // namespace

// Rows of the import inserted several in one statement, on a thread of their own.
class TestImportRows : public QObject
{
    Q_OBJECT

private slots:
    // The statement of several rows stores what the one-row statements store, whatever the
    // kinds in a column (an empty value beside a decimal or a text).
    void batchStoresWhatSingleRowsStore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rows.db"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        TConnection db;
        QVERIFY(db.Open(path));
        // ID numbers the five batched rows 1 to 5 and their one-row copies 6 to 10, which the
        // final join pairs by ID + 5; A has no declared type while B and C do, so storage types
        // can differ per column.
        db.Execute(
            QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, A, B DOUBLE, C TEXT)"));
        TImportStatements statements;
        QVERIFY(statements.Attach(db.Database()));

        // Column A holds whole numbers, empty values and a text; columns B and C mix decimals or
        // texts with empty values.
        const QVector<QVector<Value>> rows = {
            {Whole(1), Decimal("12.5"), Text("Югра")},
            {Value(), Value(), Value()},
            {Text("007"), Decimal("1.5E-5"), Text("O'Brien")},
            {Whole(-3), Value(), Text("")},
            {Value(), Decimal("100"), Value()},
        };
        TImportRowBatch batch;
        for (const QVector<Value>& row : rows) {
            // Every row must be accepted, including column A going from whole numbers to a text.
            QVERIFY(batch.Accepts(kParts, row));
            batch.Add(kParts, QByteArray(), row);
        }
        QCOMPARE(batch.Size(), 5);
        // 4 rows at once, then the last alone, as a flush of five rows goes.
        QCOMPARE(TImportRowBatch::ChunkSize(5), 4);
        // Statement(n) is the text for n rows and Values(start, n) their values; Execute returns
        // the number of rows inserted.
        QCOMPARE(statements.Execute(batch.Statement(4), batch.Values(0, 4)), 4);
        QCOMPARE(statements.Execute(batch.Statement(1), batch.Values(4, 1)), 1);
        // The same rows again, one statement each with one placeholder per value, become IDs 6 to
        // 10.
        for (const QVector<Value>& row : rows) {
            QStringList placeholders;
            for (const Value& value : row)
                placeholders.append(TImportStatements::Placeholder(value));
            statements.Execute(
                QStringLiteral("INSERT INTO T (A, B, C) VALUES (%1)").arg(placeholders.join(", ")), row);
        }
        statements.Clear();
        QSqlQuery query(db.Database());
        // IS treats two NULLs as equal, and typeof catches a value stored under another type; a
        // count of 5 means every batched row matches its one-row copy in all three columns.
        QVERIFY(query.exec(QStringLiteral(
            "SELECT COUNT(*) FROM T x JOIN T y ON y.ID = x.ID + 5 WHERE x.ID <= 5 AND "
            "x.A IS y.A AND typeof(x.A) = typeof(y.A) AND x.B IS y.B AND typeof(x.B) = typeof(y.B) AND "
            "x.C IS y.C AND typeof(x.C) = typeof(y.C)")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 5);
        query.finish();
        db.Close();
    }

    void batchTakesOnlyRowsOfItsStatementAndKinds_data()
    {
        QTest::addColumn<QVector<Value>>("first");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QVector<Value>>("second");
        QTest::addColumn<bool>("accepted");
        // The first row fixes what the batch holds; the second is the one tested.
        QTest::newRow("empty values fit any column")
            << QVector<Value>{Decimal("1.5"), Whole(1), Text("a")} << kParts
            << QVector<Value>{Value(), Value(), Value()} << true;
        QTest::newRow("a decimal after empty values")
            << QVector<Value>{Value(), Whole(1), Text("a")} << kParts
            << QVector<Value>{Decimal("2"), Whole(2), Text("b")} << true;
        QTest::newRow("a decimal where a whole number was")
            << QVector<Value>{Whole(1), Whole(1), Text("a")} << kParts
            << QVector<Value>{Decimal("2.5"), Whole(2), Text("b")} << false;
        QTest::newRow("a text where a decimal was")
            << QVector<Value>{Decimal("1.5"), Whole(1), Text("a")} << kParts
            << QVector<Value>{Text("x"), Whole(2), Text("b")} << false;
        QStringList otherTable = kParts;
        otherTable[0] = QStringLiteral("INSERT INTO U ([A], [B], [C]) VALUES (");
        QTest::newRow("another statement") << QVector<Value>{Whole(1), Whole(1), Text("a")} << otherTable
                                           << QVector<Value>{Whole(2), Whole(2), Text("b")} << false;
    }
    void batchTakesOnlyRowsOfItsStatementAndKinds()
    {
        QFETCH(QVector<Value>, first);
        QFETCH(QStringList, parts);
        QFETCH(QVector<Value>, second);
        QFETCH(bool, accepted);
        TImportRowBatch batch;
        // The batch always starts from kParts, so only the "another statement" row offers
        // different parts.
        batch.Add(kParts, QByteArray(), first);
        QCOMPARE(batch.Accepts(parts, second), accepted);
        // A statement that is not a plain insert of one row's values never waits.
        TImportRowBatch empty;
        // An update split into two parts is refused even by a batch holding nothing.
        QVERIFY(!empty.Accepts({QStringLiteral("UPDATE T SET A = "), QString()}, {Whole(1)}));
    }

    void chunksArePowersOfTwo_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<int>("chunk");
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("three") << 3 << 2;
        QTest::newRow("thirty-one") << 31 << 16;
        // 100 is above the cap, so the chunk is kMaxRows; below it the chunk is the largest power
        // of two not above the count, e.g. 31 gives 16.
        QTest::newRow("a hundred") << 100 << TImportRowBatch::kMaxRows;
    }
    void chunksArePowersOfTwo()
    {
        QFETCH(int, remaining);
        QFETCH(int, chunk);
        QCOMPARE(TImportRowBatch::ChunkSize(remaining), chunk);
    }

    // Rows handed over in many jobs are written in the order they were posted.
    void writerKeepsTheOrder()
    {
        std::vector<int> written;
        // The write callback gets the rows of a job and the index to start at, and returns -1 once
        // it has written them all; the error callback must not be reached here.
        TImportRowWriter writer(
            [&](const TImportRowWriter::Rows& rows, int first, QString*) {
                for (size_t r = size_t(first); r < rows.size(); ++r)
                    written.push_back(Number(rows[r]));
                return -1;
            },
            [](const QString& error) { QFAIL(qPrintable(error)); });
        std::vector<int> expected;
        // 50 jobs of 7 rows, numbered 0 to 349.
        for (int job = 0; job < 50; ++job) {
            TImportRowWriter::Rows rows;
            for (int r = 0; r < 7; ++r) {
                rows.push_back(NumberedRow(job * 7 + r));
                expected.push_back(job * 7 + r);
            }
            writer.Post(std::move(rows));
        }
        // The comparison relies on Finish having written every posted job.
        writer.Finish();
        QCOMPARE(written, expected);
    }

    // A record's error is shown on the thread that posts, while the writer waits: nothing
    // after the failed row is written before the message, and everything after it is written
    // afterwards.
    void recordErrorIsShownBeforeTheRowsAfterIt()
    {
        std::vector<int> written;
        // Atomic because the writer's thread counts rows while the error callback reads the count
        // on the posting thread.
        std::atomic<int> writtenCount{0};
        struct Shown
        {
            QString error;
            int writtenBefore;
            bool onPostingThread;
        };
        std::vector<Shown> shown;
        const std::thread::id posting = std::this_thread::get_id();
        TImportRowWriter writer(
            [&](const TImportRowWriter::Rows& rows, int first, QString* error) {
                for (int r = first; r < static_cast<int>(rows.size()); ++r) {
                    const int number = Number(rows[size_t(r)]);
                    // On rows 13 and 57 the callback fills the message and returns the failed
                    // row's index; the test expects writing to go on after that row.
                    if (number == 13 || number == 57) {
                        *error = QStringLiteral("row %1").arg(number);
                        return r;
                    }
                    written.push_back(number);
                    ++writtenCount;
                }
                return -1;
            },
            [&](const QString& error) {
                // Give a writer that does not wait the time to get ahead.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // A writer that kept going during the sleep would raise writtenCount above the
                // expected counts.
                shown.push_back({error, writtenCount.load(), std::this_thread::get_id() == posting});
            });
        PostHundredRows(writer);
        writer.Finish();
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[0].error, QStringLiteral("row 13"));
        // Rows 0 to 12 are written before row 13's error.
        QCOMPARE(shown[0].writtenBefore, 13);
        QCOMPARE(shown[1].error, QStringLiteral("row 57"));
        // Rows 0 to 56, less the failed row 13, make 56.
        QCOMPARE(shown[1].writtenBefore, 56);
        QVERIFY(shown[0].onPostingThread && shown[1].onPostingThread);
        // 100 rows less the two failed ones, still in posting order.
        QCOMPARE(written.size(), size_t(98));
        QVERIFY(std::is_sorted(written.begin(), written.end()));
    }

    // Any other failure ends the writing for good: it comes out of the next Post or Finish as
    // a failure of the writer (never as a record's error), and the rows after it are dropped.
    void failureComesOutAndEndsTheWriting()
    {
        std::vector<int> written;
        TImportRowWriter writer(
            [&](const TImportRowWriter::Rows& rows, int first, QString*) {
                // Throws on row 20, so only rows 0 to 19 get written.
                for (size_t r = size_t(first); r < rows.size(); ++r) {
                    if (Number(rows[r]) == 20)
                        throw std::runtime_error("disk full");
                    written.push_back(Number(rows[r]));
                }
                return -1;
            },
            [](const QString& error) { QFAIL(qPrintable(error)); });
        QString raised;
        // The exception may come out of any Post or of Finish, so all of them are inside the try.
        try {
            PostHundredRows(writer);
            writer.Finish();
        } catch (const EImportWriteFailed& e) {
            raised = e.message();
        }
        QCOMPARE(raised, QStringLiteral("disk full"));
        QCOMPARE(written.size(), size_t(20));
        // Once failed, later calls throw again and write nothing, leaving the count at 20.
        QVERIFY_THROWS_EXCEPTION(EImportWriteFailed, writer.Post({NumberedRow(100)}));
        QVERIFY_THROWS_EXCEPTION(EImportWriteFailed, writer.Finish());
        QCOMPARE(written.size(), size_t(20));
    }
};

QTEST_GUILESS_MAIN(TestImportRows)
#include "TestImportRows.moc"
