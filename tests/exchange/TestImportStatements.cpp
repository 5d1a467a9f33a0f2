/*
 * Tests that values bound through TImportStatements store exactly what the literal insert stores.
 * Before each test, init makes a fresh database file with table T and attaches the statements to
 * it. Afterwards, cleanup clears the statements before closing the connection. The main test turns
 * a QVariant into a literal with SqlValue, parses it back with FromLiteral and inserts both forms,
 * then compares storage type and quoted value per column. Other tests cover running a statement
 * again, engine errors, and literals that must be rejected.
 */
#include "data/Connection.h"
#include "data/SqlLiterals.h"
#include "exchange/ImportStatements.h"
#include "foundation/Errors.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

// The import binds the literals of its statements instead of compiling a text per row;
// a row must come out exactly as the literal statement writes it, in every column kind.
class TestImportStatements : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("statements.db"));
        // The directory lives for the whole test object, so the old file is removed for each test
        // to start from an empty table.
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(m_db.Open(path));
        // The declared types give text, date, integer, real and no affinity, so each value is
        // tried under each; Code is UNIQUE for the failure test.
        m_db.Execute(QStringLiteral("CREATE TABLE T (Txt VARCHAR(50), Num DATETIME, Whole INTEGER, "
                                    "Real DOUBLE, Bare, Code VARCHAR(5) UNIQUE)"));
        QVERIFY(m_statements.Attach(m_db.Database()));
    }

    void cleanup()
    {
        // Cleared first, while the database the statements were attached to is still open.
        m_statements.Clear();
        m_db.Close();
    }

    void boundRowEqualsLiteralRow_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("direct"); // made without writing the literal
        QTest::newRow("text with quotes") << QVariant(QStringLiteral("O'Brien ''x'")) << true;
        QTest::newRow("text trimmed") << QVariant(QStringLiteral("  Югра  ")) << true;
        QTest::newRow("empty text is NULL") << QVariant(QString()) << true;
        QTest::newRow("null") << QVariant() << true;
        QTest::newRow("digits as text") << QVariant(QStringLiteral("00871")) << true;
        QTest::newRow("whole number") << QVariant(42) << true;
        QTest::newRow("negative number") << QVariant(-7) << true;
        // Rows marked false must still pass through the literal path, even though FromVariant
        // refuses them.
        QTest::newRow("smallest integer") << QVariant(std::numeric_limits<qlonglong>::min()) << false;
        QTest::newRow("beyond 64 bits") << QVariant(std::numeric_limits<qulonglong>::max()) << false;
        QTest::newRow("decimal") << QVariant(12.5) << false;
        QTest::newRow("decimal without fraction") << QVariant(100.0) << false;
        QTest::newRow("negative decimal") << QVariant(-0.1) << false;
        QTest::newRow("small exponent") << QVariant(1.5e-5) << false;
        QTest::newRow("large exponent") << QVariant(1e20) << false;
        QTest::newRow("date") << QVariant(QDate(2015, 3, 1)) << false;
        QTest::newRow("boolean") << QVariant(true) << false;
        QTest::newRow("blanks only are NULL") << QVariant(QStringLiteral(" \t ")) << true;
        QTest::newRow("largest int") << QVariant(std::numeric_limits<int>::max()) << true;
        QTest::newRow("smallest int") << QVariant(std::numeric_limits<int>::min()) << true;
    }

    void boundRowEqualsLiteralRow()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, direct);
        const QString literal = SqlValue(value);
        TImportStatements::Value bound;
        // Every literal that SqlValue writes must parse; the literal is printed on failure.
        QVERIFY2(TImportStatements::FromLiteral(literal, &bound), qPrintable(literal));
        // A value made straight from the variant is the value its literal stands for.
        TImportStatements::Value made;
        // FromVariant's answer must match direct, and only a value it makes is compared field by
        // field with the parsed one.
        QCOMPARE(TImportStatements::FromVariant(value, &made), direct);
        if (direct) {
            QCOMPARE(made.kind, bound.kind);
            QCOMPARE(made.integer, bound.integer);
            QCOMPARE(made.text, bound.text);
        }
        const QString columns = QStringLiteral("INSERT INTO T (Txt, Num, Whole, Real, Bare) VALUES (");
        // The literal row becomes rowid 1 in all five columns, so the bound row that follows has
        // insert id 2.
        m_db.Execute(columns + QStringList(5, literal).join(QStringLiteral(", ")) + QLatin1Char(')'));
        const QString placeholder = TImportStatements::Placeholder(bound);
        const QString sql =
            columns + QStringList(5, placeholder).join(QStringLiteral(", ")) + QLatin1Char(')');
        QCOMPARE(m_statements.Execute(sql, QVector<TImportStatements::Value>(5, bound)), 1);
        QCOMPARE(m_statements.LastInsertId(), 2);

        // typeof and quote per column give ten strings per row, catching both a different value
        // and the same value under another storage type.
        QSqlQuery rows = m_db.Select(QStringLiteral(
            "SELECT typeof(Txt), quote(Txt), typeof(Num), quote(Num), typeof(Whole), quote(Whole), "
            "typeof(Real), quote(Real), typeof(Bare), quote(Bare) FROM T ORDER BY rowid"));
        QVERIFY(rows.next());
        QStringList fromLiteral;
        for (int i = 0; i < 10; ++i)
            fromLiteral << rows.value(i).toString();
        QVERIFY(rows.next());
        QStringList fromBinding;
        for (int i = 0; i < 10; ++i)
            fromBinding << rows.value(i).toString();
        QCOMPARE(fromBinding, fromLiteral);
    }

    void statementRunsAgainWithNewValues()
    {
        const QString sql = QStringLiteral("INSERT INTO T (Txt, Whole) VALUES (?, ?)");
        // The same statement text runs three times with new values each time.
        for (int i = 0; i < 3; ++i) {
            TImportStatements::Value text, whole;
            QVERIFY(TImportStatements::FromLiteral(SqlValue(QStringLiteral("строка %1").arg(i)), &text));
            QVERIFY(TImportStatements::FromLiteral(SqlValue(i), &whole));
            QCOMPARE(m_statements.Execute(sql, {text, whole}), 1);
        }
        QSqlQuery rows = m_db.Select(QStringLiteral("SELECT Txt, Whole FROM T ORDER BY rowid"));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(rows.next());
            QCOMPARE(rows.value(0).toString(), QStringLiteral("строка %1").arg(i));
            QCOMPARE(rows.value(1).toInt(), i);
        }
        QVERIFY(!rows.next());
    }

    void failuresCarryTheEnginesText()
    {
        TImportStatements::Value code;
        QVERIFY(TImportStatements::FromLiteral(QStringLiteral("'A1'"), &code));
        const QString sql = QStringLiteral("INSERT INTO T (Code) VALUES (?)");
        QCOMPARE(m_statements.Execute(sql, {code}), 1);
        try {
            // A second 'A1' breaks the UNIQUE constraint on Code; the message must carry the
            // engine's own text.
            m_statements.Execute(sql, {code});
            QFAIL("a duplicate key was inserted");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("UNIQUE constraint failed")),
                     qPrintable(e.message()));
        }
        // The statement is usable again after its failure.
        QVERIFY(TImportStatements::FromLiteral(QStringLiteral("'A2'"), &code));
        QCOMPARE(m_statements.Execute(sql, {code}), 1);
        // An unknown table fails as an EDatabaseError as well.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError, m_statements.Execute(QStringLiteral("INSERT INTO Nowhere VALUES (?)"), {code}));
    }

    void literalsThatAreNoValue_data()
    {
        QTest::addColumn<QString>("literal");
        // Each of these must be rejected by FromLiteral, e.g. "1." because it has no digits after
        // the point.
        QTest::newRow("infinity") << QStringLiteral("inf");
        QTest::newRow("unpaired quote inside") << QStringLiteral("'a'b'");
        QTest::newRow("expression") << QStringLiteral("1+1");
        QTest::newRow("decimal without digits after the point") << QStringLiteral("1.");
    }

    void literalsThatAreNoValue()
    {
        QFETCH(QString, literal);
        TImportStatements::Value value;
        QVERIFY(!TImportStatements::FromLiteral(literal, &value));
    }

private:
    QTemporaryDir m_dir;
    TConnection m_db;
    TImportStatements m_statements;
};

QTEST_GUILESS_MAIN(TestImportStatements)
#include "TestImportStatements.moc"
