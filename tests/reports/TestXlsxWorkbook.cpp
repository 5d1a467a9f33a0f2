// The workbook engine on a small fixture (tests/reports/data/engine, packed with zip):
// cell values, row insertion and deletion with everything that refers to rows, sheet
// copies, names and visibility; every case reads the saved file back.
#include "reports/XlsxFormula.h"
#include "reports/XlsxWorkbook.h"
#include "support/TestEnvironment.h"

#include "foundation/Errors.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

namespace {

// The process's peak resident memory so far.
long PeakMemoryKb()
{
    // ru_maxrss is a high-water mark, so it never goes down. On Linux it is counted in kilobytes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// Every case opens the fixture zipped in initTestCase and writes only into m_dir, so the fixture
// itself is never changed and the cases can run in any order.
class TestXlsxWorkbook : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_fixture;

    // Saves, reopens and selects the sheet again: what a reader of the file sees.
    void Reload(TXlsxWorkbook& book, int sheet = 1)
    {
        const QString path = m_dir.filePath(QStringLiteral("saved.xlsx"));
        book.Save(path);
        book.Close();
        book.Open(path);
        book.SetActiveSheet(sheet);
    }

    // Every part of a saved workbook by name, unzipped.
    static QMap<QString, QByteArray> Parts(const QString& path)
    {
        // Uses the unzip tool rather than the workbook engine, so the checks see the bytes that
        // were written and not the engine's own reading of them.
        QMap<QString, QByteArray> parts;
        QProcess list;
        // -Z1 lists one entry name per line. The blank line after the last name is skipped below.
        list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
        list.waitForFinished();
        for (const QByteArray& name : list.readAllStandardOutput().split('\n')) {
            if (name.isEmpty())
                continue;
            QProcess part;
            // -p writes the entry's uncompressed content to standard output.
            part.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QString::fromUtf8(name)});
            part.waitForFinished();
            parts.insert(QString::fromUtf8(name), part.readAllStandardOutput());
        }
        return parts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fixture = m_dir.filePath(QStringLiteral("engine.xlsx"));
        QProcess zip;
        zip.setWorkingDirectory(SourceFixture(QStringLiteral("reports/data/engine")));
        // -r packs the folders recursively and -X leaves out extra file attributes. Only the three
        // named top-level entries are packed, so nothing else in the fixture folder gets in.
        zip.start(QStringLiteral("zip"),
                  {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X"), m_fixture,
                   QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels"), QStringLiteral("xl")});
        QVERIFY(zip.waitForFinished());
        QCOMPARE(zip.exitCode(), 0);
    }

    void formulaReferences_data()
    {
        QTest::addColumn<QString>("formula");
        // insert:AT:N inserts N rows at row AT and delete:AT:N removes N rows starting at AT.
        // copy:ROWS moves a formula down ROWS rows, as a copy does.
        QTest::addColumn<QString>("operation"); // insert:AT:N, delete:AT:N, copy:ROWS
        QTest::addColumn<QString>("expected");
        // Rows at or below the insertion row shift: A5 becomes A7, while B4 lies above row 5 and
        // stays.
        QTest::newRow("cell below the insertion moves") << "A5+B4"
                                                        << "insert:5:2"
                                                        << "A7+B4";
        // The range start, row 3, lies above row 5 and stays; the end, row 8, shifts by three to
        // 11.
        QTest::newRow("range across the insertion grows") << "SUM(C3:C8)"
                                                          << "insert:5:3"
                                                          << "SUM(C3:C11)";
        QTest::newRow("absolute rows move on insertion") << "$B$10*2"
                                                         << "insert:10:1"
                                                         << "$B$11*2";
        QTest::newRow("quoted Cyrillic sheet kept") << "'Лист 1'!A9"
                                                    << "insert:2:1"
                                                    << "'Лист 1'!A10";
        // The quoted "A5" is text and LOG10 is a function name, so neither is shifted, even though
        // both look like cell addresses.
        QTest::newRow("texts and functions untouched") << "IF(A1>0,\"A5\",LOG10(B2))"
                                                       << "insert:1:1"
                                                       << "IF(A2>0,\"A5\",LOG10(B3))";
        QTest::newRow("whole rows move") << "SUM(4:6)"
                                         << "insert:4:1"
                                         << "SUM(5:7)";
        // Deleting rows 5 and 6 removes A5, which becomes #REF!, while A9 moves up two rows to A7.
        QTest::newRow("deleted cell becomes #REF!") << "A5+A9"
                                                    << "delete:5:2"
                                                    << "#REF!+A7";
        QTest::newRow("range loses deleted rows") << "SUM(A3:A9)"
                                                  << "delete:4:2"
                                                  << "SUM(A3:A7)";
        // A dollar sign before the row fixes it. A5 and $A5 move by three to A8 and $A8; $A$5 and
        // A$5 stay.
        QTest::newRow("copy moves relative rows only") << "A5*$A$5+A$5+$A5"
                                                       << "copy:3"
                                                       << "A8*$A$5+A$5+$A8";
    }
    void formulaReferences()
    {
        QFETCH(QString, formula);
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        const QStringList op = operation.split(QLatin1Char(':'));
        // The string passed to the callback is left untouched, so sheet names come through as
        // written. The callback's bool goes back to TransformFormula for each reference; insert
        // always returns true.
        const std::string result =
            xlsx::TransformFormula(formula.toStdString(), [&](std::string&, xlsx::Ref& ref) {
                if (op[0] == QLatin1String("insert")) {
                    xlsx::ShiftForInsert(ref, op[1].toInt(), op[2].toInt());
                    return true;
                }
                if (op[0] == QLatin1String("delete"))
                    return xlsx::ShiftForDelete(ref, op[1].toInt(), op[2].toInt());
                // Copying shifts rows by op[1] and columns by 0.
                return xlsx::ShiftForCopy(ref, op[1].toInt(), 0);
            });
        QCOMPARE(QString::fromStdString(result), expected);
    }

    void cellValues_data()
    {
        QTest::addColumn<QVariant>("written");
        // When detect is true the text goes through SetCellFromString, which decides the value's
        // type from the text itself.
        QTest::addColumn<bool>("detect");
        QTest::addColumn<QVariant>("read");
        QTest::newRow("text with markup characters") << QVariant(QStringLiteral("a <b> & \"c\" ё")) << false
                                                     << QVariant(QStringLiteral("a <b> & \"c\" ё"));
        QTest::newRow("leading blanks kept")
            << QVariant(QStringLiteral("   x   ")) << false << QVariant(QStringLiteral("   x   "));
        QTest::newRow("number") << QVariant(1234.5678) << false << QVariant(1234.5678);
        QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << false << QVariant(QDate(2024, 2, 29));
        QTest::newRow("boolean") << QVariant(true) << false << QVariant(true);
        QTest::newRow("null empties") << QVariant() << false << QVariant();
        // The comma is read as the decimal separator, so "12,5" becomes 12.5.
        QTest::newRow("detected decimal comma") << QVariant(QStringLiteral("12,5")) << true << QVariant(12.5);
        // The date is read day first: 01.02.2023 is 1 February 2023.
        QTest::newRow("detected date")
            << QVariant(QStringLiteral("01.02.2023")) << true << QVariant(QDate(2023, 2, 1));
        QTest::newRow("detected boolean any case")
            << QVariant(QStringLiteral("fAlSe")) << true << QVariant(false);
        QTest::newRow("dashes stay text")
            << QVariant(QStringLiteral("---")) << true << QVariant(QStringLiteral("---"));
        // A word followed by a number is not read as a number; the whole text stays text.
        QTest::newRow("words with a number stay text")
            << QVariant(QStringLiteral("Строка 5")) << true << QVariant(QStringLiteral("Строка 5"));
    }
    void cellValues()
    {
        QFETCH(QVariant, written);
        QFETCH(bool, detect);
        QFETCH(QVariant, read);
        TXlsxWorkbook book;
        book.Open(m_fixture);
        // Cells are addressed row first, then column, so (5, 1) is A5.
        const int style = book.GetCellStyle(5, 1);
        if (detect)
            book.SetCellFromString(5, 1, written.toString());
        else
            book.SetCellValue(5, 1, written);
        Reload(book);
        QCOMPARE(book.GetCellValue(5, 1), read);
        // A date reads back as a QDate only when its cell has a date style, so here the style may
        // change. Every other kind of value must keep the cell's original style.
        if (read.metaType().id() != QMetaType::QDate)
            QCOMPARE(book.GetCellStyle(5, 1), style); // the cell keeps its format
        else
            QVERIFY(book.IsDateStyle(book.GetCellStyle(5, 1)));
    }

    // Numbers are written as the shortest text that reads back as the same double, in the
    // fixed or the exponent form, whichever is shorter (what spreadsheet programs read).
    void numbersAsWritten_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        // The rows below show fixed against exponent form. 0.01 is four characters against five
        // for 1e-02, and 10000 ties with 1e+04 at five, so both stay fixed. 100000 is six against
        // five and takes 1e+05.
        QTest::newRow("hundredths") << 217.95 << "217.95";
        QTest::newRow("one decimal") << 0.5 << "0.5";
        QTest::newRow("negative hundredths") << -1234.05 << "-1234.05";
        QTest::newRow("one hundredth") << 0.01 << "0.01";
        QTest::newRow("whole number") << 42.0 << "42";
        QTest::newRow("ten thousand stays plain") << 10000.0 << "10000";
        QTest::newRow("round hundred thousand takes the exponent") << 100000.0 << "1e+05";
        QTest::newRow("fifteen digits") << 1234567890123.45 << "1234567890123.45";
        // 0.1 + 0.2 is not the same double as 0.3, so seventeen significant digits are needed to
        // read it back exactly.
        QTest::newRow("more digits than hundredths") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("thousandths") << 1.005 << "1.005";
        // The sign of negative zero is kept in the text.
        QTest::newRow("negative zero") << -0.0 << "-0";
        QTest::newRow("very large") << 1e15 << "1e+15";
        QTest::newRow("very small") << 0.00001 << "1e-05";
    }
    void numbersAsWritten()
    {
        QFETCH(double, number);
        QFETCH(QString, text);
        TXlsxWorkbook book;
        book.Open(m_fixture);
        book.SetCellValue(5, 1, number);
        const QString path = m_dir.filePath(QStringLiteral("number.xlsx"));
        book.Save(path);
        const QString sheet =
            QString::fromUtf8(Parts(path).value(QStringLiteral("xl/worksheets/sheet1.xml")));
        // [^>]* lets the style and type attributes pass, and the group captures exactly the text
        // stored in <v>.
        const QRegularExpression cell(QStringLiteral("<c r=\"A5\"[^>]*><v>([^<]*)</v></c>"));
        QCOMPARE(cell.match(sheet).captured(1), text);
        book.Close();
        book.Open(path);
        // The comparison is exact, so the written text must read back as the very same double.
        QCOMPARE(book.GetCellValue(5, 1).toDouble(), number);
    }

    // A sheet large enough to be deflated in pieces (one per core) comes back whole, and an
    // independent reader finds every entry's checksum right.
    void largeSheetSavesWhole()
    {
        TXlsxWorkbook book;
        book.Open(m_fixture);
        // 600 × 150 gives 90,000 cells, written from row 21 so they stay below the fixture's nine
        // rows. Each holds (r·1000 + c)/100, from 10.01 at r=1, c=1 up to 6001.5 at r=600, c=150.
        const int rows = 600, cols = 150;
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c)
                book.SetCellValue(20 + r, c, (r * 1000 + c) / 100.0);
        const QString path = m_dir.filePath(QStringLiteral("large.xlsx"));
        book.Save(path);
        QProcess test;
        // -t tests every entry against its stored checksum, and -q keeps the output short. A bad
        // checksum gives a non-zero exit code.
        test.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), path});
        QVERIFY(test.waitForFinished());
        QCOMPARE(test.exitCode(), 0);
        // The sheet part must exceed 2 MB, so that it really is large enough to be deflated in
        // pieces.
        QVERIFY(Parts(path).value(QStringLiteral("xl/worksheets/sheet1.xml")).size() > 2 * 1024 * 1024);
        book.Close();
        book.Open(path);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c)
                QCOMPARE(book.GetCellValue(20 + r, c).toDouble(), (r * 1000 + c) / 100.0);
        // Row 9 of the fixture lies above the written block and must come through unchanged.
        QCOMPARE(book.GetCellValue(9, 1), QVariant(QStringLiteral("Конец")));
    }

    void readsTemplateCells()
    {
        TXlsxWorkbook book;
        book.Open(m_fixture);
        QCOMPARE(book.SheetCount(), 2);
        QCOMPARE(book.RowCount(), 9);
        QCOMPARE(book.ColCount(), 4);
        QCOMPARE(book.GetCellValue(2, 2), QVariant(5.0));
        QCOMPARE(book.GetCellValue(2, 3), QVariant(QDate(2023, 3, 15)));
        QCOMPARE(book.GetCellValue(2, 4), QVariant(true));
        QCOMPARE(book.GetCellValue(4, 1), QVariant());
        QCOMPARE(book.GetCellFormula(8, 3), QStringLiteral("SUM(C5:C6)"));
    }

    void insertCopiesOfRows()
    {
        TXlsxWorkbook book;
        book.Open(m_fixture);
        // Rows 5 and 6 are copied twice at row 7, which adds four rows, 7 to 10. Old rows 7 to 9
        // move to 11 to 13, and the row count goes from 9 to 13.
        book.InsertAndCopyRows(5, 6, 7, 2); // the block 5-6 twice below itself
        Reload(book);
        QCOMPARE(book.RowCount(), 13);
        QCOMPARE(book.GetCellValue(7, 1), QVariant(QStringLiteral("<Title>")));
        QCOMPARE(book.GetCellValue(10, 1), QVariant(QStringLiteral("<Amount>")));
        QCOMPARE(book.RowHeight(9), 30.0);
        // Copied formulas follow their rows; absolute parts stay.
        QCOMPARE(book.GetCellFormula(7, 4), QStringLiteral("C8*2"));
        // Row 10 is the second copy of row 6, shifted by four: the relative C6 becomes C10, while
        // the absolute $C$2 stays.
        QCOMPARE(book.GetCellFormula(10, 4), QStringLiteral("$C$2+C10"));
        // What lay below moved by four rows, and references to it with it.
        QCOMPARE(book.GetCellValue(12, 1), QVariant(QStringLiteral("Итого")));
        // This range lies wholly above the insertion row, 7, so it is not shifted.
        QCOMPARE(book.GetCellFormula(12, 3), QStringLiteral("SUM(C5:C6)"));
        QCOMPARE(book.GetCellFormula(12, 4), QStringLiteral("C6+C13"));
        // The original merges, A5:B5 and old A8:B9 now at rows 12 and 13, come first; the copies
        // of A5:B5, at rows 7 and 9, follow.
        QCOMPARE(book.MergedRanges(), QStringList({QStringLiteral("A5:B5"), QStringLiteral("A12:B13"),
                                                   QStringLiteral("A7:B7"), QStringLiteral("A9:B9")}));
        QCOMPARE(book.ConditionalFormatRanges(), QStringList({QStringLiteral("C5:C6 C7:C8 C9:C10")}));
        // Row 9, though fixed with a dollar sign, is still moved by the insertion, to 13. Fixed
        // rows are kept only when a formula is copied.
        QCOMPARE(book.ConditionalFormatFormulas(), QStringList({QStringLiteral("C5>C$13")}));
        QCOMPARE(book.DataValidationRanges(), QStringList({QStringLiteral("C5:C6 C7:C8 C9:C10")}));
        QCOMPARE(book.DefinedName(QStringLiteral("_xlnm.Print_Area"), true),
                 QStringLiteral("'Данные'!$A$1:$D$13"));
        // The break after row 6 lies above the insertion and stays.
        QCOMPARE(book.RowBreaks(), QList<int>({6}));
        QCOMPARE(book.PageSetupAttribute(QStringLiteral("orientation")), QStringLiteral("landscape"));
        book.SetActiveSheet(2);
        // One reference has a quoted sheet name and one does not; each keeps its own form while
        // its row moves.
        QCOMPARE(book.GetCellFormula(1, 1), QStringLiteral("'Данные'!C6+Данные!C13"));
        QCOMPARE(book.GetCellFormula(1, 2), QStringLiteral("SUM('Данные'!C5:C13)"));
    }

    void deleteRows()
    {
        TXlsxWorkbook book;
        book.Open(m_fixture);
        // Removes rows 5 and 6, so what lay in rows 7 to 9 moves up by two.
        book.DeleteRows(5, 2);
        Reload(book);
        QCOMPARE(book.RowCount(), 7);
        QCOMPARE(book.GetCellValue(6, 1), QVariant(QStringLiteral("Итого")));
        // The whole range C5:C6 was deleted, so nothing of it is left but #REF!.
        QCOMPARE(book.GetCellFormula(6, 3), QStringLiteral("SUM(#REF!)"));
        QCOMPARE(book.GetCellFormula(6, 4), QStringLiteral("#REF!+C7"));
        // A5:B5 lay in the deleted rows and is gone. A8:B9 moves up to A6:B7.
        QCOMPARE(book.MergedRanges(), QStringList({QStringLiteral("A6:B7")}));
        QVERIFY(book.ConditionalFormatRanges().isEmpty());
        QVERIFY(book.DataValidationRanges().isEmpty());
        QVERIFY(book.RowBreaks().isEmpty());
        QCOMPARE(book.DefinedName(QStringLiteral("_xlnm.Print_Area"), true),
                 QStringLiteral("'Данные'!$A$1:$D$7"));
        // This name is expected to come out as #REF! once rows 5 and 6 are gone.
        QCOMPARE(book.DefinedName(QStringLiteral("Блок"), false), QStringLiteral("#REF!"));
        book.SetActiveSheet(2);
        QCOMPARE(book.GetCellFormula(1, 2), QStringLiteral("SUM('Данные'!C5:C7)"));
    }

    void deletePartOfMergeShrinksIt()
    {
        TXlsxWorkbook book;
        book.Open(m_fixture);
        // Row 9 is the lower half of A8:B9, so the merge shrinks to the single row 8 rather than
        // vanishing.
        book.DeleteRows(9, 1);
        Reload(book);
        QCOMPARE(book.MergedRanges(), QStringList({QStringLiteral("A5:B5"), QStringLiteral("A8:B8")}));
    }

    void copiesOfSheets()
    {
        TXlsxWorkbook book;
        book.Open(m_fixture);
        // Sheet 1 is copied twice at position 3. With two sheets to begin with, that makes four,
        // and the copy at 3 gets the next free name with a number.
        book.InsertSheetCopies(1, 3, 2);
        QCOMPARE(book.SheetCount(), 4);
        book.SetActiveSheet(3);
        QCOMPARE(book.SheetName(), QStringLiteral("Данные (2)"));
        book.SetSheetName(QStringLiteral("Копия"));
        book.SetActiveSheet(1);
        // Sheet 1 is made very hidden here, and this must survive the reload.
        book.SetSheetVisibility(TXlsxWorkbook::Visibility::VeryHidden);
        Reload(book, 3);
        QCOMPARE(book.SheetName(), QStringLiteral("Копия"));
        QCOMPARE(book.GetCellValue(2, 3), QVariant(QDate(2023, 3, 15)));
        QCOMPARE(book.GetCellFormula(8, 3), QStringLiteral("SUM(C5:C6)"));
        QCOMPARE(book.MergedRanges().size(), 2);
        QCOMPARE(book.ColumnWidth(1), 30.0);
        QCOMPARE(book.PageSetupAttribute(QStringLiteral("orientation")), QStringLiteral("landscape"));
        // Each copy gets its own print area, pointing at itself under its new name, while the
        // original keeps its own.
        QCOMPARE(book.DefinedName(QStringLiteral("_xlnm.Print_Area"), true),
                 QStringLiteral("'Копия'!$A$1:$D$9"));
        book.SetActiveSheet(1);
        QCOMPARE(book.SheetVisibility(), TXlsxWorkbook::Visibility::VeryHidden);
        QCOMPARE(book.DefinedName(QStringLiteral("_xlnm.Print_Area"), true),
                 QStringLiteral("'Данные'!$A$1:$D$9"));
    }

    void renameFollowsReferences()
    {
        TXlsxWorkbook book;
        book.Open(m_fixture);
        book.SetSheetName(QStringLiteral("Новое имя"));
        Reload(book, 2);
        // The new name holds a space, so the references on sheet 2 come out quoted, including one
        // that had no quotes before.
        QCOMPARE(book.GetCellFormula(1, 1), QStringLiteral("'Новое имя'!C6+'Новое имя'!C9"));
    }

    // A finished sheet is written out and its cells dropped; whatever happens to the workbook
    // afterwards, what is saved is what the same steps save without finishing any sheet.
    void finishedSheetsSaveTheSame_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("copies finished one by one") << "copies";
        QTest::newRow("more copies finished than wait to be compressed") << "many";
        QTest::newRow("an earlier sheet gains texts after a later one finished") << "earlier";
        QTest::newRow("a finished sheet read and changed again") << "again";
        QTest::newRow("the sheet its formulas refer to renamed and given rows") << "referenced";
        QTest::newRow("a finished sheet selected when saved") << "selected";
        QTest::newRow("a finished sheet copied") << "copied";
    }
    void finishedSheetsSaveTheSame()
    {
        QFETCH(QString, steps);
        // Runs the same steps twice, once finishing sheets and once not. Only finish differs
        // between the two runs, so any difference in the saved parts comes from FinishSheet.
        auto build = [&](bool finish, const QString& path) {
            TXlsxWorkbook book;
            book.Open(m_fixture);
            auto done = [&book, finish]() {
                if (finish)
                    book.FinishSheet();
            };
            if (steps == QLatin1String("copies") || steps == QLatin1String("earlier") ||
                steps == QLatin1String("many")) {
                const int copies = steps == QLatin1String("many") ? 24 : 3;
                for (int k = 0; k < copies; ++k) {
                    // Each copy is added after the last sheet and then selected, so each is the
                    // active sheet while it is renamed, filled and finished.
                    book.InsertSheetCopies(1, book.SheetCount() + 1, 1);
                    book.SetActiveSheet(book.SheetCount());
                    book.SetSheetName(QStringLiteral("Копия %1").arg(k));
                    book.SetCellValue(2, 1, QStringLiteral("Текст копии %1").arg(k));
                    book.SetCellValue(3, 1, QStringLiteral("Общий текст"));
                    book.InsertAndCopyRows(5, 6, 7, 2);
                    done();
                }
                book.SetActiveSheet(1);
                if (steps == QLatin1String("earlier"))
                    book.SetCellValue(1, 1, QStringLiteral("Текст, которого раньше не было"));
            } else if (steps == QLatin1String("again")) {
                book.InsertSheetCopies(1, 3, 1);
                book.SetActiveSheet(3);
                book.SetCellValue(2, 1, QStringLiteral("Первый текст"));
                done();
                book.SetActiveSheet(1);
                book.SetActiveSheet(3);
                // A QVERIFY here would leave only the lambda. The exception ends the whole test
                // case instead.
                if (book.GetCellValue(2, 1) != QVariant(QStringLiteral("Первый текст")) ||
                    book.GetCellFormula(8, 3) != QStringLiteral("SUM(C5:C6)"))
                    throw std::runtime_error("the finished sheet came back changed");
                book.SetCellValue(2, 2, QStringLiteral("Второй текст"));
                book.DeleteRows(5, 1);
            } else if (steps == QLatin1String("referenced")) {
                book.SetActiveSheet(2);
                done();
                book.SetActiveSheet(1);
                book.SetSheetName(QStringLiteral("Новое имя"));
                // Inserts three copies of row 5 at row 6, so rows 6 and below on sheet 1 move down
                // by three.
                book.InsertAndCopyRows(5, 5, 6, 3);
            } else if (steps == QLatin1String("selected")) {
                book.SetActiveSheet(2);
                done();
            } else {
                done();
                book.InsertSheetCopies(1, 3, 1);
                book.SetActiveSheet(2);
            }
            book.Save(path);
        };
        const QString finished = m_dir.filePath(QStringLiteral("finished.xlsx"));
        const QString live = m_dir.filePath(QStringLiteral("live.xlsx"));
        build(true, finished);
        build(false, live);
        const QMap<QString, QByteArray> a = Parts(finished), b = Parts(live);
        // Parts returns an empty map when unzip fails, and two empty maps would compare equal, so
        // there must be more than three parts.
        QVERIFY(a.size() > 3);
        QCOMPARE(a.keys(), b.keys());
        for (auto it = a.cbegin(); it != a.cend(); ++it)
            QVERIFY2(it.value() == b.value(it.key()), qPrintable(it.key()));
        if (steps == QLatin1String("referenced")) {
            TXlsxWorkbook book;
            book.Open(finished);
            book.SetActiveSheet(2);
            // The C6 and C9 on sheet 2 moved by three, to C9 and C12, under the new name, although
            // sheet 2 was finished before either change.
            QCOMPARE(book.GetCellFormula(1, 1), QStringLiteral("'Новое имя'!C9+'Новое имя'!C12"));
        }
    }

    // Texts are kept once in the shared strings, whatever their number, and each cell keeps
    // its own; among them a text that was in the file already.
    void manyTextsSharedOnce()
    {
        TXlsxWorkbook book;
        book.Open(m_fixture);
        book.SetActiveSheet(1);
        const QVariant before = book.GetCellValue(8, 1);
        QCOMPARE(before, QVariant(QStringLiteral("Итого")));
        const int distinct = 5000;
        // Writes 10,000 cells in column B from row 20, with 5,000 distinct texts, each text used
        // twice.
        for (int i = 0; i < 2 * distinct; ++i)
            book.SetCellValue(20 + i, 2, QStringLiteral("Текст %1").arg(i % distinct));
        // Puts a text that the fixture already held into another cell, so it must reuse the
        // existing shared entry rather than add a second one.
        book.SetCellValue(20, 3, before);
        Reload(book);
        // Every seventh row is read back, which covers both uses of many texts.
        for (int i = 0; i < 2 * distinct; i += 7)
            QCOMPARE(book.GetCellValue(20 + i, 2), QVariant(QStringLiteral("Текст %1").arg(i % distinct)));
        QCOMPARE(book.GetCellValue(20, 3), before);
        QCOMPARE(book.GetCellValue(8, 1), before);
        const QByteArray strings =
            Parts(m_dir.filePath(QStringLiteral("saved.xlsx"))).value(QStringLiteral("xl/sharedStrings.xml"));
        // Each distinct text appears in the shared strings exactly once, although two cells use
        // it.
        QCOMPARE(strings.count(QStringLiteral("<t>Текст ").toUtf8()), distinct);
        QCOMPARE(strings.count(QStringLiteral("<t>Итого</t>").toUtf8()), 1);
    }

    void refusedOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("sheet name with a colon") << "rename:a:b";
        QTest::newRow("sheet name taken in other case") << "rename:итоги";
        // The name is 32 characters long, one more than the 31 a sheet name may have.
        QTest::newRow("sheet name too long") << "rename:12345678901234567890123456789012";
        // The fixture has only two sheets.
        QTest::newRow("sheet that does not exist") << "select:3";
        QTest::newRow("block into itself") << "copy";
    }
    void refusedOperations()
    {
        QFETCH(QString, operation);
        TXlsxWorkbook book;
        book.Open(m_fixture);
        try {
            if (operation.startsWith(QLatin1String("rename:")))
                book.SetSheetName(operation.mid(7));
            else if (operation.startsWith(QLatin1String("select:")))
                book.SetActiveSheet(operation.mid(7).toInt());
            else
                book.InsertAndCopyRows(5, 8, 6, 1);
            QFAIL("the operation was not refused");
        } catch (const EProgramError&) {
        }
    }

    // The fixture with every part claiming size bytes, in its local and its central header.
    QByteArray WithClaimedSizes(quint32 size) const
    {
        QFile file(m_fixture);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        QByteArray data = file.readAll();
        const auto patch = [&data, size](const QByteArray& signature, int offset) {
            // Each search resumes four bytes past the last signature found. The size is written
            // little-endian, one byte at a time.
            for (qsizetype at = data.indexOf(signature); at >= 0; at = data.indexOf(signature, at + 4))
                for (int i = 0; i < 4; ++i)
                    data[at + offset + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        };
        // In a local file header the uncompressed size sits at offset 22. In a central directory
        // entry it sits at offset 24.
        patch(QByteArray("PK\x03\x04", 4), 22);
        patch(QByteArray("PK\x01\x02", 4), 24);
        return data;
    }

    // Cell addresses of a sheet: the last column is read, anything past it refused.
    void cellAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("read");
        // In column letters, XFD is 24·676 + 6·26 + 4 = 16384, the last column. XFE is 16385.
        QTest::newRow("last column XFD") << "XFD1" << true;
        QTest::newRow("one past the last column") << "XFE1" << false;
        // With 120 letters the column number overflows an int, and such an address must be refused
        // rather than wrap around.
        QTest::newRow("more letters than an int holds")
            << "D" + QString(120, QLatin1Char('V')) + "1" << false;
    }
    void cellAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, read);
        QTemporaryDir parts;
        const QString source = SourceFixture(QStringLiteral("reports/data/engine"));
        QProcess copy;
        // Copying source/. takes the folder's whole content, hidden files included, into the
        // temporary folder.
        copy.start(QStringLiteral("cp"), {QStringLiteral("-r"), source + QStringLiteral("/."), parts.path()});
        QVERIFY(copy.waitForFinished() && copy.exitCode() == 0);
        QFile sheet(parts.filePath(QStringLiteral("xl/worksheets/sheet1.xml")));
        QVERIFY(sheet.open(QIODevice::ReadWrite));
        QByteArray xml = sheet.readAll();
        QVERIFY(xml.contains("<c r=\"A1\""));
        // The fixture's A1 cell takes the address under test, so its text must be found at row 1,
        // column 16384.
        xml.replace("<c r=\"A1\"", "<c r=\"" + address.toLatin1() + '"');
        QVERIFY(sheet.resize(0) && sheet.write(xml) == xml.size());
        sheet.close();
        const QString path = m_dir.filePath(QStringLiteral("addresses.xlsx"));
        // zip adds to an archive that is already there, so the one left by the previous row is
        // removed first.
        QFile::remove(path);
        QProcess zip;
        zip.setWorkingDirectory(parts.path());
        zip.start(QStringLiteral("zip"),
                  {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X"), path,
                   QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels"), QStringLiteral("xl")});
        QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);

        TXlsxWorkbook book;
        if (!read) {
            QVERIFY_THROWS_EXCEPTION(EInOutError, book.Open(path));
            return;
        }
        book.Open(path);
        book.SetActiveSheet(1);
        QCOMPARE(book.GetCellValue(1, 16384).toString(), QStringLiteral("Отчёт за <YearInfo> год"));
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a zip") << QByteArray("plain text, not a workbook");
        QTest::newRow("empty file") << QByteArray();
        // Refused before anything is allocated, not after taking the claimed memory.
        QTest::newRow("parts claiming more than they hold") << WithClaimedSizes(1500000000u);
        // 0xF0000000 is 4,026,531,840 bytes per part, just below the 32-bit limit.
        QTest::newRow("parts claiming four gigabytes each") << WithClaimedSizes(0xF0000000u);
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath(QStringLiteral("damaged.xlsx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        TXlsxWorkbook book;
        const long peakBefore = PeakMemoryKb();
        QVERIFY_THROWS_EXCEPTION(EInOutError, book.Open(path));
        // What a file claims is no reason to take memory: the peak stays where it was.
        QVERIFY2(PeakMemoryKb() - peakBefore < 256 * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 MB").arg((PeakMemoryKb() - peakBefore) / 1024)));
        // A file that does not exist is refused the same way, and the workbook stays closed after
        // the failed opens.
        QVERIFY_THROWS_EXCEPTION(EInOutError, book.Open(m_dir.filePath(QStringLiteral("missing.xlsx"))));
        QVERIFY(!book.IsOpen());
    }
};

QTEST_GUILESS_MAIN(TestXlsxWorkbook)
#include "TestXlsxWorkbook.moc"
