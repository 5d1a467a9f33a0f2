/*
 * Checks the helpers that turn values into SQL literal text and read user or stored text back into
 * values, under the run's own formats (comma decimals, day.month.year dates). initTestCase forces
 * an English default locale and only then installs RunFormats, so every later case shows the run's
 * formats winning over the user's own. Each data-driven pair feeds its rows through QFETCH into a
 * single call and compares the result. The stored-date case also opens a SQLite database, so the
 * STOREDDATE function used in statements is held to the same reading as the C++ one. The remaining
 * slots cover the key-value collection that builds field and value lists, file-name cleaning and
 * the shape of new GUIDs.
 */
#include "data/Connection.h"
#include "data/FileNames.h"
#include "data/KeyValCollection.h"
#include "data/RunFormats.h"
#include "data/SqlLiterals.h"
#include "foundation/Errors.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestSqlLiterals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A user whose own settings write numbers with a point must still get the run's comma.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Install runs after setDefault: runFormats expects QLocale().toString(0.5) to give "0,5",
        // so the run's formats must be the default locale from here on. With the two calls
        // swapped, the English locale would be the one left in place.
        RunFormats::Install();
    }

    // The rows fix the literal rules. Trailing blanks are trimmed, so "O'Brien " becomes
    // 'O''Brien'. Empty, blank and null text give NULL. Doubles use a point and drop a whole ".0"
    // (3.0 becomes 3). Small doubles keep an upper-case exponent, booleans give 1 and 0, and a
    // date-time at midnight is written as a plain date.
    void sqlValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("literal");
        QTest::newRow("quote doubled, trailing blank trimmed")
            << QVariant(QStringLiteral("O'Brien ")) << "'O''Brien'";
        QTest::newRow("empty text is NULL") << QVariant(QString("")) << "NULL";
        QTest::newRow("blank text is NULL") << QVariant(QStringLiteral("   ")) << "NULL";
        QTest::newRow("null is NULL") << QVariant() << "NULL";
        QTest::newRow("null text is NULL") << QVariant(QMetaType(QMetaType::QString)) << "NULL";
        QTest::newRow("double with decimal point") << QVariant(12.5) << "12.5";
        QTest::newRow("whole double") << QVariant(3.0) << "3";
        QTest::newRow("small double keeps exponent") << QVariant(1.5e-5) << "1.5E-5";
        QTest::newRow("negative double") << QVariant(-0.25) << "-0.25";
        QTest::newRow("true") << QVariant(true) << "1";
        QTest::newRow("false") << QVariant(false) << "0";
        QTest::newRow("integer") << QVariant(2015) << "2015";
        QTest::newRow("long integer") << QVariant(qlonglong(-7)) << "-7";
        QTest::newRow("date") << QVariant(QDate(2016, 3, 10)) << "'2016-03-10'";
        QTest::newRow("date and time")
            << QVariant(QDateTime(QDate(2016, 3, 10), QTime(14, 5, 9))) << "'2016-03-10 14:05:09'";
        QTest::newRow("midnight is a plain date")
            << QVariant(QDateTime(QDate(2016, 3, 10), QTime(0, 0))) << "'2016-03-10'";
        // Doubling the quote keeps the whole input inside one literal: x'); … is written as 'x'');
        // …' so the text after the quote remains part of the value.
        QTest::newRow("statement in a text stays text")
            << QVariant(QStringLiteral("x'); DROP TABLE Companys; --")) << "'x''); DROP TABLE Companys; --'";
        QTest::newRow("Cyrillic text") << QVariant(QStringLiteral("ООО «Нефть»")) << "'ООО «Нефть»'";
    }

    void sqlValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, literal);
        // SqlValue is expected to write a point even though FormatFloat(12.5) gives "12,5" in this
        // run, so literals do not follow the display format.
        QCOMPARE(SqlValue(value), literal);
    }

    // TextToVariant gives a null variant for text made only of dashes and blanks, or for empty
    // text. Any other text comes back trimmed, and a dash between other characters ("1-2") keeps
    // the text.
    void textToVariant_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("dash with blanks") << " - " << QVariant();
        QTest::newRow("three dashes") << "---" << QVariant();
        QTest::newRow("empty") << "" << QVariant();
        QTest::newRow("number text trimmed") << " 12 " << QVariant(QStringLiteral("12"));
        QTest::newRow("dash inside keeps text") << "1-2" << QVariant(QStringLiteral("1-2"));
    }

    void textToVariant()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        const QVariant result = TextToVariant(text);
        // Nullness is compared on its own, and the text only when a value is expected, so the
        // check does not rest on the variant's type.
        QCOMPARE(result.isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(result.toString(), expected.toString());
    }

    // Either a point or a comma is taken as the decimal separator, blanks around the number are
    // trimmed and an exponent is read. Two separators ("1,2,3") or a point mixed with a comma
    // ("1.5,2") give null, as letters and empty text do.
    void textToFloatVariant_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<double>("number");
        QTest::newRow("point") << "3.75" << false << 3.75;
        QTest::newRow("comma") << "3,75" << false << 3.75;
        QTest::newRow("blanks around") << "  -2,5 " << false << -2.5;
        QTest::newRow("letters") << "abc" << true << 0.0;
        QTest::newRow("empty") << "" << true << 0.0;
        QTest::newRow("two separators") << "1,2,3" << true << 0.0;
        // The parsed number is compared as a double, so the long literal must land on the same
        // nearest double the compiler picks for the expected value.
        QTest::newRow("point, many digits") << "-123456789.123456789" << false << -123456789.123456789;
        QTest::newRow("point and comma") << "1.5,2" << true << 0.0;
        QTest::newRow("exponent") << "1.5e3" << false << 1500.0;
    }

    void textToFloatVariant()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNull);
        QFETCH(double, number);
        const QVariant result = TextToFloatVariant(text);
        // The number column is read only for rows that expect a value.
        QCOMPARE(result.isNull(), isNull);
        if (!isNull)
            QCOMPARE(result.toDouble(), number);
    }

    // The second argument of VariantToIntDef (-1 here) is returned for null or non-numeric input,
    // and text is trimmed before reading, so " 17 " gives 17.
    void variantToIntDef_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("null gives default") << QVariant() << -1;
        QTest::newRow("integer") << QVariant(42) << 42;
        QTest::newRow("number text") << QVariant(QStringLiteral(" 17 ")) << 17;
        QTest::newRow("letters give default") << QVariant(QStringLiteral("abc")) << -1;
    }

    void variantToIntDef()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        QCOMPARE(VariantToIntDef(value, -1), expected);
    }

    // Display formats: a comma decimal, an exponent for large values (1e20 gives "1E20") and
    // day.month.year dates. ParseDate refuses 31.02 instead of rolling it over into March. The
    // long date carries the Russian genitive month and "г.". VariantToDate reads ISO text and
    // gives an invalid date for junk.
    void runFormats()
    {
        QCOMPARE(RunFormats::FormatFloat(12.5), QStringLiteral("12,5"));
        QCOMPARE(RunFormats::FormatFloat(1e20), QStringLiteral("1E20"));
        QCOMPARE(QLocale().toString(0.5), QStringLiteral("0,5"));
        QCOMPARE(RunFormats::FormatDate(QDate(2016, 3, 1)), QStringLiteral("01.03.2016"));
        QCOMPARE(RunFormats::ParseDate(QStringLiteral("31.12.2015")), QDate(2015, 12, 31));
        QVERIFY(!RunFormats::ParseDate(QStringLiteral("31.02.2015")).isValid());
        QCOMPARE(RunFormats::FormatLongDate(QDate(2026, 12, 12)), QStringLiteral("12 декабря 2026 г."));
        QCOMPARE(RunFormats::VariantToDate(QStringLiteral("2016-03-10")), QDate(2016, 3, 10));
        QVERIFY(!RunFormats::VariantToDate(QStringLiteral("junk")).isValid());
    }

    // Stored dates: the program's texts are dates, anything else (numbers that SQLite's date
    // functions would read as Julian days included) is none, and statements agree.
    void storedDates_data()
    {
        // Accepted forms are ISO dates with blanks trimmed, an optional time after a blank or "T"
        // with seconds optional, the older dd.MM.yyyy text and QDate values. Years before 1900 are
        // refused, so 0001-01-01 and 1899-12-31 give none, and so do impossible days, months and
        // hours.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDateTime>("expected");
        // A default QDateTime is invalid, and its date() is an invalid QDate, so `none` rows check
        // VariantToDate as well as VariantToDateTime.
        const QDateTime none;
        const QDateTime day(QDate(2024, 1, 2), QTime(0, 0));
        QTest::newRow("ISO date") << QVariant(QStringLiteral("2024-01-02")) << day;
        QTest::newRow("ISO date with blanks") << QVariant(QStringLiteral(" 2024-01-02 ")) << day;
        QTest::newRow("ISO date and time") << QVariant(QStringLiteral("2024-01-02 10:11:12"))
                                           << QDateTime(QDate(2024, 1, 2), QTime(10, 11, 12));
        QTest::newRow("ISO date and time with T, no seconds")
            << QVariant(QStringLiteral("2024-01-02T10:11")) << QDateTime(QDate(2024, 1, 2), QTime(10, 11));
        QTest::newRow("first year of the calendar")
            << QVariant(QStringLiteral("1900-01-01")) << QDateTime(QDate(1900, 1, 1), QTime(0, 0));
        QTest::newRow("29 February of a leap year")
            << QVariant(QStringLiteral("2024-02-29")) << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
        QTest::newRow("29 February of another year") << QVariant(QStringLiteral("2023-02-29")) << none;
        QTest::newRow("digit missing") << QVariant(QStringLiteral("2024-1-022")) << none;
        QTest::newRow("older versions' text") << QVariant(QStringLiteral("02.01.2024")) << day;
        QTest::newRow("date value") << QVariant(QDate(2024, 1, 2)) << day;
        QTest::newRow("integer 20240102") << QVariant(qint64(20240102)) << none;
        QTest::newRow("Julian day") << QVariant(2460000.5) << none;
        QTest::newRow("digits as text") << QVariant(QStringLiteral("20240102")) << none;
        QTest::newRow("now") << QVariant(QStringLiteral("now")) << none;
        QTest::newRow("month 13") << QVariant(QStringLiteral("2024-13-02")) << none;
        QTest::newRow("30 February") << QVariant(QStringLiteral("2024-02-30")) << none;
        QTest::newRow("trailing junk") << QVariant(QStringLiteral("2024-01-02junk")) << none;
        QTest::newRow("hour 25") << QVariant(QStringLiteral("2024-01-02 25:00:00")) << none;
        QTest::newRow("year 1") << QVariant(QStringLiteral("0001-01-01")) << none;
        QTest::newRow("before a spreadsheet's calendar") << QVariant(QStringLiteral("1899-12-31")) << none;
        QTest::newRow("five-digit year") << QVariant(QStringLiteral("+12345-01-01")) << none;
        QTest::newRow("boolean") << QVariant(true) << none;
    }
    void storedDates()
    {
        QFETCH(QVariant, stored);
        QFETCH(QDateTime, expected);
        QCOMPARE(RunFormats::VariantToDateTime(stored), expected);
        QCOMPARE(RunFormats::VariantToDate(stored), expected.date());
        // As a report keeps it: the day alone at midnight.
        const QVariant kept = !expected.isValid()              ? QVariant()
                              : expected.time() == QTime(0, 0) ? QVariant(expected.date())
                                                               : QVariant(expected);
        // The kept value follows the rule built above. "2024-01-02" gives QDate(2024, 1, 2),
        // "2024-01-02T10:11" gives a QDateTime at 10:11, and a refused value gives a null variant.
        QCOMPARE(RunFormats::VariantToStoredDate(stored), kept);
        // The statements' STOREDDATE reads the stored value alike.
        if (stored.metaType().id() == QMetaType::QDate)
            return;
        // Every remaining row gets its own database file in a fresh temporary folder, so no row
        // sees another's data. The connection has to provide STOREDDATE, since the prepared query
        // names it.
        QTemporaryDir dir;
        TConnection db;
        const QString path = dir.filePath(QStringLiteral("dates.db"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly)); // an empty file is an empty database
        }
        QVERIFY(db.Open(path));
        QSqlQuery query(db.Database());
        QVERIFY(query.prepare(QStringLiteral("SELECT STOREDDATE(?)")));
        // A boolean is bound as its integer (true as 1), so the "boolean" row checks that
        // STOREDDATE(1) gives NULL.
        query.addBindValue(stored.metaType().id() == QMetaType::Bool ? QVariant(stored.toInt()) : stored);
        QVERIFY(query.exec() && query.next());
        const QVariant read = query.value(0);
        // The SQL function must give NULL exactly where the C++ reading gives none; otherwise it
        // must give the same text DateTimeToIso makes from the expected value.
        QCOMPARE(read.isNull(), !expected.isValid());
        if (expected.isValid())
            QCOMPARE(read.toString(), RunFormats::DateTimeToIso(expected));
    }

    // Keys are upper-cased, so setting "name" after "Name" replaces the value in place and the
    // count stays 2. FieldList wraps each key in brackets, and ValueList writes SqlValue-style
    // literals ('Б', 2015). Delete(0) moves later entries down by one.
    void collectionKeepsOrderAndReplaces()
    {
        TKeyValCollection values;
        values.SetValue(QStringLiteral("Name"), QStringLiteral("А"));
        values.SetValue(QStringLiteral("YearInfo"), 2015);
        values.SetValue(QStringLiteral("name"), QStringLiteral("Б"));
        QCOMPARE(values.Count(), 2);
        QCOMPARE(values.FieldList(), QStringLiteral("[NAME], [YEARINFO]"));
        QCOMPARE(values.ValueList(), QStringLiteral("'Б', 2015"));
        QCOMPARE(values.GetValue(QStringLiteral("yearinfo")).toInt(), 2015);
        values.SetValue(QStringLiteral("поле"), 1);
        QCOMPARE(values.Name(2), QStringLiteral("ПОЛЕ"));
        QVERIFY(values.Contains(QStringLiteral("ПоЛе")));
        values.Delete(0);
        QCOMPARE(values.FieldList(), QStringLiteral("[YEARINFO], [ПОЛЕ]"));
        values.Clear();
        QCOMPARE(values.FieldList(), QString());
    }

    // Names are kept as Unicode upper-cases them, however often the same name comes.
    void collectionKeysAreUnicodeUpperCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ASCII, mixed case") << "ID_Deposit";
        QTest::newRow("ASCII, upper case already") << "ID_JOBTYPE";
        QTest::newRow("Cyrillic with Ё") << "Ёмкость_поля";
        QTest::newRow("sharp s becomes two letters") << "Straße";
        QTest::newRow("ligature after ASCII") << "pro\uFB01t";
        QTest::newRow("long name") << QString(100, u'x') + QStringLiteral("ё");
    }
    void collectionKeysAreUnicodeUpperCase()
    {
        QFETCH(QString, name);
        // The same name goes through two fresh collections, so a key that came out differently on
        // a repeated call would show. Key matches QString::toUpper, so "Straße" becomes "STRASSE"
        // and grows by one character. Lookup by the lower-case form must still find it.
        for (int time = 0; time < 2; ++time) {
            QCOMPARE(TKeyValCollection::Key(name), name.toUpper());
            TKeyValCollection values;
            values.SetValue(name, time);
            QCOMPARE(values.Name(0), name.toUpper());
            QVERIFY(values.Contains(name.toLower()));
        }
    }

    // Asking for an absent name or deleting past the end (index 5 of 1 entry) throws EListError
    // instead of returning an empty value.
    void collectionGetAbsentNameFails()
    {
        TKeyValCollection values;
        values.SetValue(QStringLiteral("GUID"), QStringLiteral("{G}"));
        QVERIFY_THROWS_EXCEPTION(EListError, values.GetValue(QStringLiteral("ID")));
        QVERIFY_THROWS_EXCEPTION(EListError, values.Delete(5));
    }

    void sanitizeFileName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colon and slash") << "ООО Нефть: 2015/16"
                                         << "ООО Нефть_ 2015_16";
        QTest::newRow("all nine forbidden") << "a\"*/:<>?\\|b"
                                            << "a_________b";
        QTest::newRow("control characters stay") << "a\tb"
                                                 << "a\tb";
    }

    void sanitizeFileName()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SanitizeFileName(text), expected);
    }

    // A new GUID is braced upper-case hex in 8-4-4-4-12 groups, and a second call must give a
    // different string.
    void guidShape()
    {
        const QString guid = NewGuidString();
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                     .match(guid)
                     .hasMatch(),
                 qPrintable(guid));
        QVERIFY(NewGuidString() != guid);
    }
};

QTEST_GUILESS_MAIN(TestSqlLiterals)
#include "TestSqlLiterals.moc"
