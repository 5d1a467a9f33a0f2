#include "reports/ExcelReport.h"
#include "reports/XlsxWorkbook.h"

#include <QtTest>

#include <charconv>

// What a printed workbook shows: rounded numbers as short as they read, and the licence
// sheet's pages beginning at its sections.
class TestPrintedWorkbooks : public QObject
{
    Q_OBJECT
private slots:
    void roundedNumbersAreTheirShortDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("217.954 is 217.95") << 217.954 << "217.95";
        QTest::newRow("a sum with binary noise") << 0.1 + 0.2 << "0.3";
        QTest::newRow("half a hundredth to even, down") << 0.125 << "0.12";
        QTest::newRow("large value") << 1234567.891 << "1234567.89";
        QTest::newRow("negative") << -45.678 << "-45.68";
        QTest::newRow("whole number") << 12.0 << "12";
    }
    void roundedNumbersAreTheirShortDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, written);
        const double rounded = TExcelReport::RoundedFieldValue(value).toDouble();
        // The workbook writes the shortest text that reads back as the same double.
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, rounded).ptr;
        QCOMPARE(QString::fromLatin1(text, static_cast<int>(end - text)), written);
        QVERIFY(rounded == written.toDouble()); // exactly the double of the decimal text
    }

    void licencePagesBeginAtSections()
    {
        TXlsxWorkbook book;
        book.Open(QString::fromUtf8(STAT3ZK_PROGRAM_DIR) + QStringLiteral("/templates/Форма № 3-ЖК.xdt"));
        book.SetActiveSheet(2);
        const QList<int> breaks = book.RowBreaks();
        QCOMPARE(breaks.size(), 2);
        // A break's number is the last row of its page; the next page opens with a section.
        QVERIFY(book.GetCellValue(breaks.at(0) + 1, 1).toString().startsWith(QStringLiteral("Раздел 4.")));
        QVERIFY(book.GetCellValue(breaks.at(1) + 1, 1).toString().startsWith(QStringLiteral("Раздел 6.")));
        book.Close();
    }
};

QTEST_GUILESS_MAIN(TestPrintedWorkbooks)
#include "TestPrintedWorkbooks.moc"
