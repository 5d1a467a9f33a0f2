// The tag operations of the report object and the two reports on generated data: each
// workbook is read back from the saved file.
#include "../../bench/SampleData.h"
#include "reports/DM_Form3ZK.h"
#include "reports/DM_Report.h"
#include "reports/ExcelReport.h"
#include "reports/ReportCommon.h"
#include "support/TestEnvironment.h"

#include "data/DM.h"
#include "data/RunFormats.h"
#include "foundation/Errors.h"
#include "foundation/PlatformServices.h"
#include "foundation/Progress.h"

#include <QDate>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A progress display whose user presses "Отмена" before the given step.
class CancellingProgress : public SilentProgress
{
public:
    explicit CancellingProgress(int cancelAt) : m_cancelAt(cancelAt) {}
    // The base Step runs first, since && evaluates its left side first, so the comparison reads
    // m_position after that step; Step returns false, which is the cancel, once the position
    // reaches m_cancelAt.
    bool Step() override { return SilentProgress::Step() && m_position < m_cancelAt; }

private:
    // Position at which this display's Step starts returning false.
    int m_cancelAt;
};

// Progress factory whose displays cancel at a fixed step, installed with SetProgressFactory to
// stop a report part-way through a run.
class CancellingFactory : public IProgressFactory
{
public:
    explicit CancellingFactory(int cancelAt) : m_cancelAt(cancelAt) {}
    std::unique_ptr<IProgress> CreateProgress() override
    {
        // Each call gives a new display with the same threshold, so every display counts its own
        // steps from its own start.
        return std::make_unique<CancellingProgress>(m_cancelAt);
    }
    // The shared display is a plain SilentProgress and has no cancel threshold.
    IProgress& SharedProgress() override { return m_shared; }

private:
    int m_cancelAt;
    SilentProgress m_shared;
};

// Every text on the visible sheets of a workbook, for "nothing left over" checks.
QStringList AllTexts(TXlsxWorkbook& book)
{
    // Only cells whose QVariant holds a QString are collected, so numbers and dates are skipped
    // even though they could be shown as text. As a side effect, the last sheet visited stays
    // active in the book.
    QStringList texts;
    for (int s = 1; s <= book.SheetCount(); ++s) {
        book.SetActiveSheet(s);
        // Hidden and very hidden sheets are both skipped, so template sheets that a report keeps
        // hidden never count as text left over.
        if (book.SheetVisibility() != TXlsxWorkbook::Visibility::Visible)
            continue;
        for (int r = 1; r <= book.RowCount(); ++r)
            for (int c = 1; c <= book.LastColumnInRow(r); ++c) {
                const QVariant v = book.GetCellValue(r, c);
                // The stored type is checked here rather than canConvert, so a number cell never
                // becomes text in the list.
                if (v.metaType().id() == QMetaType::QString)
                    texts.append(v.toString());
            }
    }
    return texts;
}

// Row of the first cell in column col whose value is text.
int FindRow(TXlsxWorkbook& book, int col, const QString& text)
{
    // Searches only the active sheet and compares the whole cell text, using toString, so a number
    // cell matches its decimal text.
    for (int r = 1; r <= book.RowCount(); ++r)
        if (book.GetCellValue(r, col).toString() == text)
            return r;
    // Rows are numbered from 1, so 0 means "not found"; callers that add an offset must check for
    // it.
    return 0;
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

private:
    // Program folder that holds the templates and the output; it is released last, in
    // cleanupTestCase.
    std::unique_ptr<TestProgramFolder> m_folder;
    // Data module owned by the test. The tests reach data through DM, not through this pointer.
    std::unique_ptr<TDM> m_dm;
    // Platform services registered for the whole run; its opened list records the paths reports
    // ask to open and is cleared before each test.
    NullPlatformServices m_desktop;
    // Fixed output path that tests pass to the reports; init deletes it so existence checks only
    // see files written by the current test.
    QString m_out;

    void FreshDatabase(const SampleData::Options& options)
    {
        // The old module is destroyed before the new one is built, so two data modules never exist
        // at the same time.
        m_dm.reset();
        m_dm = std::make_unique<TDM>();
        // Sample rows are added only for a licence count of 0 or more; a negative count leaves the
        // fresh database unfilled.
        if (options.licences >= 0)
            SampleData::Fill(DM->DB, options);
    }

    // Lowest company ID, the company that the form and summary tests report on.
    int CompanyId() const { return DM->QueryValue(QStringLiteral("SELECT MIN(ID) FROM Companys")).toInt(); }

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<TestProgramFolder>();
        // Must be set before any report runs, because the reports' "open the saved file" requests
        // go to m_desktop.
        SetPlatformServices(&m_desktop);
        // The engine fixture serves as a template of its own.
        QProcess zip;
        // Zips the engine fixture folder into templates/engine.xdt, so TExcelReport("engine") can
        // load it like a real template. The archive holds only the package parts listed, with -r
        // recursing into the folders and -X leaving out extra file attributes.
        zip.setWorkingDirectory(SourceFixture(QStringLiteral("reports/data/engine")));
        zip.start(QStringLiteral("zip"),
                  {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X"),
                   m_folder->Path() + QStringLiteral("templates/engine.xdt"),
                   QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels"), QStringLiteral("xl")});
        // waitForFinished fails if the zip program could not be started, and the exit code check
        // catches a failed archive.
        QVERIFY(zip.waitForFinished());
        QCOMPARE(zip.exitCode(), 0);
        m_out = m_folder->Path() + QStringLiteral("out.xlsx");
    }

    void cleanupTestCase()
    {
        // Teardown runs in reverse order of setup: the data module goes first, then the services
        // it may use, then the folder holding its files.
        m_dm.reset();
        SetPlatformServices(nullptr);
        m_folder.reset();
    }

    void init()
    {
        // Every test starts with nothing opened, no output file and a new default database, so one
        // test never sees what another left behind.
        m_desktop.opened.clear();
        QFile::remove(m_out);
        FreshDatabase(SampleData::Options());
    }

    // --- the report object's tag operations -------------------------------------------

    void tagReplacement_data()
    {
        // Each operation is "kind:tag". "sheet" replaces the tag across the sheet with "---" as
        // the empty text, and "row" replaces it in row 3 with "X" as the null text.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QVariant>("expected");
        // Tag matching ignores case: "<yearinfo>" finds the template's "<YearInfo>" inside "Отчёт
        // за <YearInfo> год".
        QTest::newRow("tag of other case inside a longer text")
            << "sheet:<yearinfo>" << QVariant(QStringLiteral("2024")) << 1 << 1
            << QVariant(QStringLiteral("Отчёт за 2024 год"));
        QTest::newRow("Cyrillic tag in capitals") << "sheet:<год>" << QVariant(QStringLiteral("2024")) << 2
                                                  << 1 << QVariant(QStringLiteral("2024"));
        // An empty value is written as the empty text passed to ReplaceInSheet, here "---".
        QTest::newRow("empty value writes the empty text")
            << "sheet:<год>" << QVariant(QString()) << 2 << 1 << QVariant(QStringLiteral("---"));
        // The value written is not scanned for tags again, so a value that contains "<YearInfo>"
        // survives the second, "again" replacement.
        QTest::newRow("value that looks like a tag stays as written")
            << "sheet:<yearinfo>" << QVariant(QStringLiteral("<YearInfo> \"x\"")) << 1 << 1
            << QVariant(QStringLiteral("Отчёт за <YearInfo> \"x\" год"));
        // When the tag fills the whole cell, a numeric value is stored as a number; the int 5
        // reads back as the double 5.0.
        QTest::newRow("number into a tag-only cell stays a number")
            << "row:<LineNum>" << QVariant(5) << 3 << 1 << QVariant(5.0);
        QTest::newRow("very small number written with an exponent stays a number")
            << "row:<LineNum>" << QVariant(0.00001) << 3 << 1 << QVariant(0.00001);
        QTest::newRow("text 5 stays text")
            << "row:<LineNum>" << QVariant(QStringLiteral("5")) << 3 << 1 << QVariant(QStringLiteral("5"));
        // A row replacement touches only the first matching cell of the row, so column 2 keeps its
        // own "<LineNum>".
        QTest::newRow("only the first cell of the row changes")
            << "row:<LineNum>" << QVariant(5) << 3 << 2 << QVariant(QStringLiteral("Строка <LineNum>"));
        // A null value replaces the whole cell with the null text, not only the tag.
        QTest::newRow("null replaces the whole cell by the null text")
            << "rownull:<LineNum>" << QVariant() << 3 << 1 << QVariant(QStringLiteral("X"));
        QTest::newRow("date value becomes a date")
            << "row:<LineNum>" << QVariant(QDate(2024, 5, 9)) << 3 << 1 << QVariant(QDate(2024, 5, 9));
    }
    void tagReplacement()
    {
        QFETCH(QString, operation);
        QFETCH(QVariant, value);
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QVariant, expected);
        TExcelReport report(QStringLiteral("engine"));
        // section with start 1 and the default end returns everything after the first colon, for
        // example "sheet:<yearinfo>" gives "<yearinfo>".
        const QString tag = operation.section(QLatin1Char(':'), 1);
        if (operation.startsWith(QLatin1String("sheet"))) {
            report.ReplaceInSheet(tag, value.toString(), QStringLiteral("---"));
            // A tag replaced once is gone, whatever the value written in its place.
            report.ReplaceInSheet(tag, QStringLiteral("again"), QStringLiteral("again"));
        } else {
            // ReplaceInRow takes the row, the tag, the null text and then the value, which keeps
            // its type so numbers and dates can be stored as such.
            report.ReplaceInRow(3, tag, QStringLiteral("X"), value);
        }
        report.SaveAndOpen(m_out);
        TXlsxWorkbook book;
        book.Open(m_out);
        const QVariant written = book.GetCellValue(row, col);
        // QVariant equality converts between text and numbers: the kind is checked apart.
        QCOMPARE(written.metaType(), expected.metaType());
        // The kinds were compared on the line before, so here "5" against 5.0 can only pass when
        // both really are text or both are numbers.
        QCOMPARE(written, expected);
    }

    void rowFilling()
    {
        TReportDataset data;
        // Two records of five fields. "Unused" has no tag in the template, so its "x" must not
        // reach any cell.
        data.SetRows({QStringLiteral("Title"), QStringLiteral("Code"), QStringLiteral("Amount"),
                      QStringLiteral("When"), QStringLiteral("Unused")},
                     {{QStringLiteral("Первая"), 12.0, 1234.5678, QDate(2024, 1, 31), QStringLiteral("x")},
                      {QStringLiteral("Вторая"), 7.004, 0.0, QVariant(), QStringLiteral("x")}});
        TExcelReport report(QStringLiteral("engine"));
        // Maps each field to the column of its tag in row 5. Title fills all of column 1, Code
        // sits inside longer text in column 3 (Partial), and the others get column 0 because they
        // have no tag in row 5.
        report.MapRowFields(5, data);
        QCOMPARE(report.ColumnMap.size(), size_t(5));
        QCOMPARE(report.ColumnMap[0].Column, 1);
        QVERIFY(!report.ColumnMap[0].Partial);
        QCOMPARE(report.ColumnMap[1].Column, 3);
        QVERIFY(report.ColumnMap[1].Partial);
        QCOMPARE(report.ColumnMap[2].Column, 0); // its tag is in row 6
        // Copies rows 5 to 6 twice, starting at row 7, so rows 7 to 10 become copies of rows 5, 6,
        // 5, 6, and the template rows stay where they are.
        report.InsertRowCopies(5, 6, 7, 2);
        report.MapRowFields(6, data);
        for (int k = 0; k < 2; ++k) {
            // A one-record dataset built from the current record's Amount and When, remapped to
            // row 6 each time, so FillRow writes only those two fields.
            TReportDataset one;
            one.SetRows(
                {QStringLiteral("Amount"), QStringLiteral("When")},
                {{data.FieldByName(QStringLiteral("Amount")), data.FieldByName(QStringLiteral("When"))}});
            report.MapRowFields(6, one);
            // k = 0 fills row 8 and k = 1 fills row 10, the two copies of row 6.
            report.FillRow(8 + 2 * k, one);
            data.Next();
        }
        // Rewinds to the first record, so row 7, a copy of row 5, gets "Первая" and code 12.
        data.First();
        report.MapRowFields(5, data);
        report.FillRow(7, data);
        report.SaveAndOpen(m_out);

        TXlsxWorkbook book;
        book.Open(m_out);
        QCOMPARE(book.GetCellValue(7, 1), QVariant(QStringLiteral("Первая")));
        QCOMPARE(book.GetCellValue(7, 3),
                 QVariant(QStringLiteral("Код 12"))); // partial: text even for a number
        // FillRow rounds numbers to two decimals: 1234.5678 gives 1234.57.
        QCOMPARE(book.GetCellValue(8, 1), QVariant(1234.57));
        QCOMPARE(book.GetCellValue(8, 2), QVariant(QDate(2024, 1, 31)));
        // The second record's Amount 0.0 rounds to null, and its When is null, so both cells are
        // left empty rather than written as 0.
        QCOMPARE(book.GetCellValue(10, 1), QVariant()); // zero leaves an empty cell
        QCOMPARE(book.GetCellValue(10, 2), QVariant());
        QCOMPARE(book.GetCellValue(5, 1), QVariant(QStringLiteral("<Title>"))); // the template rows stay
        QVERIFY(!AllTexts(book).join(QLatin1Char('|')).contains(QLatin1String("x")));
    }

    // Copies of a template row filled record by record in one go give the same workbook as
    // inserting the copies and replacing their tags row by row.
    void rowCopiesFilledInOneGo_data()
    {
        // Each row of this data is checked by building the workbook both ways and comparing them
        // cell by cell.
        QTest::addColumn<int>("templateRow");
        QTest::addColumn<int>("dest");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QVariantList>("records"); // each a QVariantList of the fields' values
        const QStringList row5{QStringLiteral("Title"), QStringLiteral("Code"), QStringLiteral("Amount"),
                               QStringLiteral("Unused")};
        // The second record's value looks like a tag and must stay as written. The third has
        // nulls, a date in a number field and an int in "Unused".
        QTest::newRow("fields, a cell with text around its tag, a formula")
            << 5 << 7 << row5
            << QVariantList{QVariantList{QStringLiteral("Первая"), 12.0, 5.0, QStringLiteral("x")},
                            QVariantList{QStringLiteral("<Code> as a value"), 7.004, 0.0, QVariant()},
                            QVariantList{QVariant(), QVariant(), QDate(2024, 2, 29), 3}};
        // dest 2 lies above template row 5, so inserting the copies moves the template row down.
        QTest::newRow("copies inserted above the template row")
            << 5 << 2 << row5
            << QVariantList{QVariantList{QStringLiteral("А"), 1.0, 2.0, 3.0},
                            QVariantList{QStringLiteral("Б"), QStringLiteral("код"), QVariant(), QVariant()}};
        // Row 3 carries <LineNum> in several cells and the dataset has a LineNum field, so the
        // running number and the field both aim at the same row.
        QTest::newRow("number tag in three cells, a field on the first of them")
            << 3 << 4 << QStringList{QStringLiteral("LineNum")}
            << QVariantList{QVariantList{10}, QVariantList{QVariant()}, QVariantList{QStringLiteral("x")}};
        QTest::newRow("number tag without a field") << 3 << 4 << QStringList{QStringLiteral("Other")}
                                                    << QVariantList{QVariantList{1}, QVariantList{2}};
        // With no records, no copies are inserted and the callback never runs.
        QTest::newRow("no records") << 5 << 7 << row5 << QVariantList{};
    }
    void rowCopiesFilledInOneGo()
    {
        QFETCH(int, templateRow);
        QFETCH(int, dest);
        QFETCH(QStringList, fields);
        QFETCH(QVariantList, records);
        std::vector<QVariantList> rows;
        // Each test record is a QVariantList packed in a QVariant; toList unpacks it into one
        // dataset row.
        for (const QVariant& record : records)
            rows.push_back(record.toList());
        TReportDataset data;
        data.SetRows(fields, rows);
        const QString numberTag = QStringLiteral("<LineNum>");

        const QString oneByOne = DM->WorkFolder + QStringLiteral("one_by_one.xlsx");
        int rowsBefore = 0;
        {
            TExcelReport report(QStringLiteral("engine"));
            // Row count before any copy is inserted, used at the end to check that exactly one row
            // came in per record.
            rowsBefore = report.RowCount();
            report.MapRowFields(templateRow, data);
            // The reference inserts all copies first, then fills them in a second pass.
            report.InsertRowCopies(templateRow, templateRow, dest, data.RecordCount());
            int row = dest, number = 0;
            for (data.First(); !data.Eof(); data.Next(), ++row) {
                // The running number goes in before the fields, as text: 1, 2, 3 for three
                // records. A field mapped to the same cell is written afterwards by FillRow.
                report.ReplaceInRow(row, numberTag, QStringLiteral("---"), QString::number(++number));
                report.FillRow(row, data);
            }
            report.ReplaceRemainingTags(QStringLiteral("---"));
            report.SaveAndOpen(oneByOne);
        }
        const QString inOneGo = DM->WorkFolder + QStringLiteral("in_one_go.xlsx");
        {
            TExcelReport report(QStringLiteral("engine"));
            report.MapRowFields(templateRow, data);
            int rowsDone = 0;
            // FillRowCopies inserts and fills the copies itself, moving the dataset forward and
            // calling the lambda once for each row it produces.
            report.FillRowCopies(templateRow, dest, data, numberTag, [&rowsDone]() { ++rowsDone; });
            QCOMPARE(rowsDone, data.RecordCount());
            // The one-go fill leaves the dataset at its end, as the reference loop does.
            QVERIFY(data.Eof());
            report.ReplaceRemainingTags(QStringLiteral("---"));
            report.SaveAndOpen(inOneGo);
        }

        // Both workbooks must match in every sheet: value kinds and values, styles, formulas,
        // merged ranges, conditional formats, validations and page breaks.
        TXlsxWorkbook a, b;
        a.Open(oneByOne);
        b.Open(inOneGo);
        QCOMPARE(b.SheetCount(), a.SheetCount());
        for (int s = 1; s <= a.SheetCount(); ++s) {
            a.SetActiveSheet(s);
            b.SetActiveSheet(s);
            QCOMPARE(b.RowCount(), a.RowCount());
            QCOMPARE(b.ColCount(), a.ColCount());
            for (int r = 1; r <= a.RowCount(); ++r)
                for (int c = 1; c <= a.ColCount(); ++c) {
                    const QVariant va = a.GetCellValue(r, c), vb = b.GetCellValue(r, c);
                    QCOMPARE(vb.metaType(), va.metaType());
                    QCOMPARE(vb, va);
                    QCOMPARE(b.GetCellStyle(r, c), a.GetCellStyle(r, c));
                    QCOMPARE(b.GetCellFormula(r, c), a.GetCellFormula(r, c));
                }
            QCOMPARE(b.MergedRanges(), a.MergedRanges());
            QCOMPARE(b.ConditionalFormatRanges(), a.ConditionalFormatRanges());
            QCOMPARE(b.DataValidationRanges(), a.DataValidationRanges());
            QCOMPARE(b.RowBreaks(), a.RowBreaks());
        }
        // One row came in per record.
        a.SetActiveSheet(1);
        // The two workbooks were shown equal above, so checking the reference alone is enough.
        QCOMPARE(a.RowCount(), rowsBefore + static_cast<int>(records.size()));
    }

    void roundingOfFields_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("rounded");
        QTest::newRow("two decimals") << QVariant(12.3456) << QVariant(12.35);
        // 0.125 is exactly representable, so it is a true tie, and half-to-even rounds it down to
        // 0.12.
        QTest::newRow("half to even down") << QVariant(0.125) << QVariant(0.12);
        QTest::newRow("zero is empty") << QVariant(0.0) << QVariant();
        // 0.004 rounds to 0.00, and a rounded zero becomes null, the same as an exact zero.
        QTest::newRow("rounds to zero is empty") << QVariant(0.004) << QVariant();
        // Only real numbers are rounded: an integer zero stays a zero integer and is not nulled.
        QTest::newRow("integers untouched") << QVariant(qlonglong(0)) << QVariant(qlonglong(0));
        QTest::newRow("texts untouched") << QVariant(QStringLiteral("0")) << QVariant(QStringLiteral("0"));
    }
    void roundingOfFields()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, rounded);
        const QVariant result = TExcelReport::RoundedFieldValue(value);
        // Null-ness is compared first; values are compared only when a non-null result is
        // expected.
        QCOMPARE(result.isNull(), rounded.isNull());
        if (!rounded.isNull())
            QCOMPARE(result, rounded);
    }

    void savedReportsGetNewNames()
    {
        // SaveAndOpen without a path picks its own file in the work folder and asks the platform
        // services to open it.
        for (int i = 0; i < 2; ++i) {
            TExcelReport report(QStringLiteral("engine"));
            report.SaveAndOpen();
        }
        QCOMPARE(m_desktop.opened.size(), 2);
        // Two saves in a row must not reuse a name, so an earlier file that is still open is never
        // overwritten.
        QVERIFY(m_desktop.opened[0] != m_desktop.opened[1]);
        for (const QString& path : m_desktop.opened) {
            QVERIFY(path.startsWith(DM->WorkFolder + QStringLiteral("temp_")));
            QVERIFY(path.endsWith(QLatin1String(".xlsx")));
            QVERIFY(QFileInfo::exists(path));
        }
    }

    // Rows deleted from a block leave the tag cells out of row order; a replacement in a row
    // must still find that row's own cell, the first of the row.
    void rowReplacementAfterDeletedRows()
    {
        // Tags in rows that were copied and then partly deleted must still resolve row by row.
        TExcelReport report(QStringLiteral("engine"));
        const int rows = report.RowCount();
        // InsertRowCopies takes the first and last template rows, the destination and the number
        // of copies.
        report.InsertRowCopies(3, 3, 4, 5); // rows 4 to 8 copy row 3
        // Deleting 3 rows from row 4 removes copies 4 to 6, so rows 7 and 8 move up to 4 and 5.
        report.DeleteRows(4, 3);            // rows 7 and 8 are now rows 4 and 5
        // The value 9 lands in column 1 of row 5 as the number 9.0, while column 2 keeps its tag.
        report.ReplaceInRow(5, QStringLiteral("<LineNum>"), QStringLiteral("X"), 9);
        report.ReplaceInRow(4, QStringLiteral("<LineNum>"), QStringLiteral("X"), QVariant());
        report.SaveAndOpen(m_out);
        TXlsxWorkbook book;
        book.Open(m_out);
        QCOMPARE(book.GetCellValue(5, 1), QVariant(9.0));
        QCOMPARE(book.GetCellValue(5, 2), QVariant(QStringLiteral("Строка <LineNum>")));
        QCOMPARE(book.GetCellValue(4, 1), QVariant(QStringLiteral("X")));
        QCOMPARE(book.GetCellValue(3, 1), QVariant(QStringLiteral("<LineNum>")));
        // Net row change is 5 inserted minus 3 deleted, which is +2.
        QCOMPARE(book.RowCount(), rows + 2);
    }

    // Tags whose data never came (lines a file's reference lacks) are written as empty.
    void remainingTagsReplaced()
    {
        TExcelReport report(QStringLiteral("engine"));
        // Only <YearInfo> is given real data before the sweep.
        report.ReplaceInSheet(QStringLiteral("<yearinfo>"), QStringLiteral("2024"), QStringLiteral("---"));
        // Every tag still left becomes "---", whether it is part of a longer text (row 3, column
        // 2) or fills the whole cell (row 6, column 2).
        report.ReplaceRemainingTags(QStringLiteral("---"));
        report.SaveAndOpen(m_out);
        TXlsxWorkbook book;
        book.Open(m_out);
        QCOMPARE(book.GetCellValue(1, 1), QVariant(QStringLiteral("Отчёт за 2024 год")));
        QCOMPARE(book.GetCellValue(3, 2), QVariant(QStringLiteral("Строка ---")));
        QCOMPARE(book.GetCellValue(6, 2), QVariant(QStringLiteral("---")));
        // Checks every cell of the active sheet up to each row's last column; no '<' may remain.
        for (int r = 1; r <= book.RowCount(); ++r)
            for (int c = 1; c <= book.LastColumnInRow(r); ++c)
                QVERIFY2(!book.GetCellValue(r, c).toString().contains(QLatin1Char('<')),
                         qPrintable(book.GetCellValue(r, c).toString()));
    }

    void safeSheetNames_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("expected");
        // Used below as the surrogate pair of the row names: two UTF-16 units that a cut must
        // never split.
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
        // Thirty units plus the two-unit pair exceed the 31-unit limit, and a cut at 31 would
        // split the pair, so the whole pair and everything after it go.
        QTest::newRow("cut before a surrogate pair, not inside it")
            << QString(30, QChar(0x0416)) + pair + QStringLiteral("10000НП") << QString(30, QChar(0x0416));
        QTest::newRow("a whole pair stays") << QStringLiteral("ХМН") + pair << QStringLiteral("ХМН") + pair;
        // Each of the ten forbidden characters becomes '_': the brackets, colon, asterisk,
        // question mark, slashes, a control character, U+FFFF and the two lone surrogates. That
        // gives 2 between b and c and 8 after c.
        QTest::newRow("characters a name may not hold")
            << QStringLiteral("a[b]:c*?/\\") + QChar(1) + QChar(0xFFFF) + QChar(0xDC00) + QChar(0xD800) +
                   QStringLiteral("z")
            << QStringLiteral("a_b__c________z");
        QTest::newRow("apostrophes and blanks at the ends")
            << QStringLiteral(" ''x' ' ") << QStringLiteral("x");
        // The cut at 31 units leaves a trailing apostrophe, which is then stripped, so trimming
        // happens after the cut.
        QTest::newRow("apostrophe where the name is cut")
            << QString(30, QLatin1Char('a')) + QStringLiteral("'x") << QString(30, QLatin1Char('a'));
        // When trimming leaves nothing, the default name "Лицензия" is used.
        QTest::newRow("nothing left") << QStringLiteral("'' ''") << QStringLiteral("Лицензия");
    }
    void safeSheetNames()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, expected);
        QCOMPARE(ReportCommon::SafeSheetName(wanted), expected);
    }

    // Equal keys get " (2)", " (3)"... in turn, also past a name already in the workbook and
    // within 31 units when the key is long.
    void uniqueSheetNames()
    {
        // After the copies the workbook has sheets 3 to 7 to rename, and sheet 2 takes "КЛЮЧ (3)"
        // so that a numbered name is already in use.
        TExcelReport report(QStringLiteral("engine"));
        report.InsertSheetCopies(1, 2, 6);
        report.SelectSheet(2);
        report.RenameSheet(QStringLiteral("КЛЮЧ (3)"));
        ReportCommon::SheetNames names;
        QStringList given;
        const QString longKey = QString(31, QChar(0x0416));
        for (int sheet = 3; sheet <= 7; ++sheet) {
            report.SelectSheet(sheet);
            // One SheetNames object keeps the keys already handed out. Sheets 3 to 5 ask for
            // "ключ" and sheets 6 to 7 for a 31-unit key.
            report.RenameSheet(names.Unique(report, sheet < 6 ? QStringLiteral("ключ") : longKey));
            given << report.Workbook().SheetName();
        }
        // Names clash without regard to case, so "(3)" is skipped because of "КЛЮЧ (3)". The
        // second long key is cut to 27 units so that " (2)" still fits in 31.
        QCOMPARE(given,
                 QStringList({QStringLiteral("ключ"), QStringLiteral("ключ (2)"), QStringLiteral("ключ (4)"),
                              longKey, QString(27, QChar(0x0416)) + QStringLiteral(" (2)")}));
    }

    void reportYears_data()
    {
        QTest::addColumn<QVariant>("stored");
        // Accepted years are whole values from 1950 to 2999, given as an integer, trimmed text or
        // a whole real; 0 marks a refusal.
        QTest::addColumn<int>("year"); // 0: refused
        QTest::newRow("integer") << QVariant(qint64(2024)) << 2024;
        QTest::newRow("text") << QVariant(QStringLiteral(" 2024 ")) << 2024;
        QTest::newRow("whole real") << QVariant(2024.0) << 2024;
        QTest::newRow("last year") << QVariant(2999) << 2999;
        QTest::newRow("integer limit") << QVariant(qint64(2147483647)) << 0;
        QTest::newRow("lowest integer") << QVariant(qint64(-2147483648LL)) << 0;
        QTest::newRow("beyond 64 bits") << QVariant(1e300) << 0;
        QTest::newRow("not a number") << QVariant(std::nan("")) << 0;
        QTest::newRow("fraction") << QVariant(2024.5) << 0;
        QTest::newRow("before 1950") << QVariant(1949) << 0;
        QTest::newRow("after 2999") << QVariant(QStringLiteral("3000")) << 0;
        QTest::newRow("word") << QVariant(QStringLiteral("двадцать")) << 0;
        QTest::newRow("largest unsigned") << QVariant(std::numeric_limits<quint64>::max()) << 0;
        QTest::newRow("null") << QVariant() << 0;
    }
    void reportYears()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, year);
        int read = 0;
        // ReadReportYear returns whether it accepted the value, and read must still be 0 after a
        // refusal.
        QCOMPARE(ReportCommon::ReadReportYear(stored, &read), year != 0);
        QCOMPARE(read, year);
    }

    void missingTemplate()
    {
        // ScriptedMessages answers the expected message, so the error dialog does not block the
        // test, and records what was shown.
        ScriptedMessages messages;
        messages.Expect(QStringLiteral("Ошибка загрузки шаблона отчёта!"));
        // The constructor both shows the load error and throws EInOutError, so a caller never gets
        // an object without a template.
        QVERIFY_THROWS_EXCEPTION(EInOutError, TExcelReport(QStringLiteral("нет такого")));
        QVERIFY(messages.AllAnswered());
    }

    // --- the form --------------------------------------------------------------------

    void formForAllLicences()
    {
        // The fixed clock sets the report's date, 10 March 2024, for as long as this object lives,
        // which is the whole test.
        const FixedClock clock(QDate(2024, 3, 10)); // the date of the report
        SampleData::Options options;
        options.licences = 4;
        FreshDatabase(options);
        // Null director and postal index parts check that empty parts still give a complete sheet:
        // two spaces in the signature, a leading comma in the address.
        DM->ExecSQL(QStringLiteral("UPDATE Companys SET DirectorSurname = NULL, DirectorName = NULL, "
                                   "DirectorMiddle = NULL, PostalIndex = NULL"));
        // Two licences with the same key must still make valid, distinct sheet names.
        DM->ExecSQL(
            QStringLiteral("UPDATE LicenseInfo SET Series = 'ХМН', Number = '00001', Type = 'НЭ', "
                           "LUID = 'А' || ID WHERE ID IN (SELECT ID FROM LicenseInfo ORDER BY ID LIMIT 2)"));
        // Plan of job type 119 appears on the licence sheet as "12,5", text with a decimal comma,
        // in row 30, column 4.
        DM->ExecSQL(QStringLiteral("UPDATE GeolJob SET JobPlan = 12.5 WHERE ID_JobType = 119"));
        // Company given, licence null: the form is built for every licence of the company and
        // saved to m_out.
        QVERIFY(DM_FormExport(CompanyId(), QVariant()));
        QVERIFY(m_desktop.opened.isEmpty()); // saved to the given path, not opened

        TXlsxWorkbook book;
        book.Open(m_out);
        // Four licence sheets follow the title sheet and a very hidden sheet, so six in all, with
        // the title sheet left active.
        QCOMPARE(book.SheetCount(), 6);
        QCOMPARE(book.ActiveSheet(), 1);
        book.SetActiveSheet(2);
        QCOMPARE(book.SheetVisibility(), TXlsxWorkbook::Visibility::VeryHidden);
        book.SetActiveSheet(3);
        QCOMPARE(book.SheetName(), QStringLiteral("ХМН00001НЭ"));
        book.SetActiveSheet(4);
        // The two licences with the same series, number and type share one key, so the second
        // sheet gets " (2)".
        QCOMPARE(book.SheetName(), QStringLiteral("ХМН00001НЭ (2)"));

        book.SetActiveSheet(1);
        QCOMPARE(book.GetCellValue(8, 1), QVariant(QStringLiteral("за 2024 год")));
        QCOMPARE(book.GetCellValue(13, 3),
                 QVariant(QStringLiteral("ООО \"Северная нефтегазовая компания\"")));
        QCOMPARE(book.GetCellValue(15, 3),
                 QVariant(QStringLiteral(
                     ", Ханты-Мансийский автономный округ — Югра, Сургут, ул. Университетская, 4")));
        QCOMPARE(book.GetCellValue(20, 2), QVariant(QStringLiteral("12345678")));

        book.SetActiveSheet(3);
        QCOMPARE(book.GetCellValue(5, 2), QVariant(QStringLiteral("ХМН")));
        QVERIFY(RunFormats::ParseDate(book.GetCellValue(8, 2).toString())
                    .isValid()); // DateBegin as dd.MM.yyyy text
        QCOMPARE(book.GetCellValue(30, 4),
                 QVariant(QStringLiteral("12,5"))); // line 06 plan, a number as text
        QCOMPARE(book.GetCellValue(43, 1),
                 QVariant(QStringLiteral(
                     "Детализационные сейсморазведочные работы МОГТ 2D"))); // section 4 title tag
        // Reserves: six lines from row 77, "X" where the line has no such figure.
        QCOMPARE(book.GetCellValue(77, 1),
                 QVariant(QStringLiteral("Количество месторождений на участке недр")));
        QCOMPARE(book.GetCellValue(77, 2), QVariant(QStringLiteral("38")));
        QCOMPARE(book.GetCellValue(77, 5), QVariant(QStringLiteral("X")));
        QCOMPARE(book.GetCellValue(77, 6), QVariant(QStringLiteral("X")));
        QCOMPARE(book.GetCellValue(78, 5).metaType().id(), int(QMetaType::Double));
        QCOMPARE(book.GetCellValue(80, 6), QVariant(QStringLiteral("X")));
        QCOMPARE(book.GetCellValue(82, 6), QVariant(QStringLiteral("X")));
        QCOMPARE(book.GetCellValue(83, 1).toString().left(5), QStringLiteral("Знако")); // the row that stays
        // The first licence has no deposits: the whole block is gone, signatures follow.
        QCOMPARE(FindRow(book, 1, QStringLiteral("Руководитель организации")), 85);
        QCOMPARE(FindRow(book, 1, QStringLiteral("Наименование месторождения (залежи)")), 0);
        QCOMPARE(book.GetCellValue(85, 2), QVariant(QStringLiteral("  "))); // three empty name parts
        QCOMPARE(book.GetCellValue(91, 4).toString().trimmed(), QStringLiteral("10 марта 2024 г."));

        // The fourth licence (its key sorts third) has three deposits: three numbered lines.
        book.SetActiveSheet(5);
        // The first data line is three rows below the block heading. FindRow returns 0 when the
        // heading is missing, which would make this 3, hence the check first > 3.
        const int first = FindRow(book, 1, QStringLiteral("Наименование месторождения (залежи)")) + 3;
        QVERIFY(first > 3);
        for (int k = 0; k < 3; ++k) {
            // Deposit lines are numbered 1, 2, 3 as numbers, not text, and their planned dates are
            // real date cells.
            QCOMPARE(book.GetCellValue(first + k, 2), QVariant(double(k + 1)));
            QCOMPARE(book.GetCellValue(first + k, 2).metaType().id(), int(QMetaType::Double));
            QCOMPARE(book.GetCellValue(first + k, 3).metaType().id(), int(QMetaType::QDate));
        }
        QCOMPARE(book.GetCellValue(first, 6), QVariant(QStringLiteral("---"))); // no actual date
        // Cell (24, 3) holds the earliest planned deposit date of the licence with the highest ID,
        // written as formatted text.
        QCOMPARE(book.GetCellValue(24, 3),
                 QVariant(RunFormats::FormatDate(
                     DM->QueryValue(QStringLiteral("SELECT MIN(DatePlan) FROM DepositInfo "
                                                   "WHERE ID_License = (SELECT MAX(ID) FROM "
                                                   "LicenseInfo)"))
                         .toDate())));
        // AllTexts visits only visible sheets, so tags may remain only on the hidden template
        // sheet.
        for (const QString& text : AllTexts(book))
            QVERIFY2(!text.contains(QLatin1Char('<')), qPrintable(text));
    }

    void formKeepsAwkwardTextsAsWritten()
    {
        SampleData::Options options;
        options.licences = 1;
        options.awkwardTexts = true;
        FreshDatabase(options);
        // Company null, licence given: the form is built for that one licence.
        QVERIFY(DM_FormExport(QVariant(), DM->QueryValue(QStringLiteral("SELECT MIN(ID) FROM LicenseInfo"))));
        TXlsxWorkbook book;
        book.Open(m_out);
        // Company text that holds a tag-like "<Name>", quotes and an apostrophe is written
        // unchanged and is never replaced again.
        QCOMPARE(book.GetCellValue(13, 3),
                 QVariant(QStringLiteral("ООО \"Северная нефтегазовая компания <Name> "
                                         "\"кавычки\" 'апостроф' a<b>c\"")));
        book.SetActiveSheet(3);
        QVERIFY(book.GetCellValue(6, 2).toString().endsWith(
            QStringLiteral(" <Name> \"кавычки\" 'апостроф' a<b>c")));
    }

    void formRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("no licences") << "no licences"
                                     << "Нет данных для экспорта";
        QTest::newRow("template without the reserves row") << "broken template"
                                                           << "Ошибка передачи данных в Microsoft Excel!";
        QTest::newRow("cancelled during the third licence") << "cancel"
                                                            << "";
    }
    void formRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        SampleData::Options options;
        // With no licences there is nothing to export; the other cases need three licences so that
        // a run can reach the third.
        options.licences = situation == QLatin1String("no licences") ? 0 : 3;
        FreshDatabase(options);
        const QString templatePath = m_folder->Path() + QStringLiteral("templates/Форма № 3-ЖК.xdt");
        const QString saved = templatePath + QStringLiteral(".saved");
        // The template is shared by every later test: it comes back however this one ends.
        const auto putTemplateBack = qScopeGuard([&] {
            if (QFileInfo::exists(saved)) {
                QFile::remove(templatePath);
                QFile::rename(saved, templatePath);
            }
        });
        if (situation == QLatin1String("broken template")) {
            // Moves the real form template aside and puts the engine template in its place; that
            // template lacks the row the form needs, so the export fails with a message.
            QVERIFY(QFile::rename(templatePath, saved));
            QVERIFY(QFile::copy(m_folder->Path() + QStringLiteral("templates/engine.xdt"), templatePath));
        }
        // Cancel threshold 23 (1 + 9 * 2 + 4); the data row places this point during the third
        // licence. It is installed only in the "cancel" case.
        CancellingFactory cancelling(1 + 9 * 2 + 4);
        // Clears the factory again however the test ends, so later tests get their default
        // progress.
        const auto restoreProgress = qScopeGuard([] { SetProgressFactory(nullptr); });
        if (situation == QLatin1String("cancel"))
            SetProgressFactory(&cancelling);
        ScriptedMessages messages;
        if (!message.isEmpty())
            messages.Expect(message);
        const bool built = DM_FormExport(CompanyId(), QVariant());
        // All three situations refuse: nothing is saved at m_out and nothing is opened.
        QVERIFY(!built);
        QVERIFY(messages.AllAnswered());
        QVERIFY(!QFileInfo::exists(m_out));
        QVERIFY(m_desktop.opened.isEmpty());
    }

    // With neither a company nor a licence ID the export is refused.
    void formWithoutIds() { QVERIFY(!TDM_Form3ZK().ExportForm(QVariant(), QVariant())); }

    void helpers()
    {
        // ISO date text becomes dd.MM.yyyy, while null or unparseable text becomes "---".
        QCOMPARE(TDM_Form3ZK::DateOrDash(QStringLiteral("2024-03-01")), QStringLiteral("01.03.2024"));
        QCOMPARE(TDM_Form3ZK::DateOrDash(QVariant()), QStringLiteral("---"));
        QCOMPARE(TDM_Form3ZK::DateOrDash(QStringLiteral("нет")), QStringLiteral("---"));
        QCOMPARE(TDM_Form3ZK::LongDateText(QDate(2026, 12, 12)), QStringLiteral("12 декабря 2026 г."));
        // Blank text gives an empty string instead of a long date.
        QCOMPARE(TDM_Form3ZK::LongDateText(QStringLiteral("   ")), QString());
        TReportDataset company;
        company.SetRows({QStringLiteral("PostalIndex"), QStringLiteral("PostalArea"),
                         QStringLiteral("PostalDistrict"), QStringLiteral("PostalCity"),
                         QStringLiteral("PostalStreet"), QStringLiteral("PostalHouse")},
                        {{QStringLiteral("630000"), QString(), QVariant(), QStringLiteral(" Новосибирск "),
                          QStringLiteral("ул. Ленина"), QStringLiteral("5")}});
        // Empty and null parts are skipped and the others are trimmed, then joined with ", "; "
        // Новосибирск " therefore loses its blanks.
        QCOMPARE(TDM_Form3ZK::PostalAddress(company), QStringLiteral("630000, Новосибирск, ул. Ленина, 5"));
    }

    void incompleteLicenceFound()
    {
        // The default sample data has no incomplete licence.
        QVERIFY(TDM_Form3ZK().FirstIncompleteLicence().isNull());
        const int id = DM->QueryValue(QStringLiteral("SELECT MAX(ID) FROM LicenseInfo")).toInt();
        const int deposit =
            DM->QueryValue(QStringLiteral("SELECT MIN(ID) FROM DepositInfo WHERE ID_License = ") +
                           QString::number(id))
                .toInt();
        // A stage row with only a deposit, job type 89 and organ on the last licence's first
        // deposit makes that licence incomplete.
        DM->ExecSQL(
            QStringLiteral("INSERT INTO ProjectsInfo (ID_Deposit, ID_JobType, Organ) VALUES (%1, 89, 'ЦКР')")
                .arg(deposit));
        QCOMPARE(TDM_Form3ZK().FirstIncompleteLicence().toInt(), id);
    }

    // A licence registered after today is incomplete; today is the program's clock.
    void licenceRegisteredAfterTodayIsIncomplete_data()
    {
        // The licence is registered on 2016-03-11, so "today" falls on either side of that day.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("incomplete");
        QTest::newRow("the day before its registration") << QDate(2016, 3, 10) << true;
        QTest::newRow("the day of its registration") << QDate(2016, 3, 11) << false;
    }
    void licenceRegisteredAfterTodayIsIncomplete()
    {
        QFETCH(QDate, today);
        QFETCH(bool, incomplete);
        const int id = DM->QueryValue(QStringLiteral("SELECT MAX(ID) FROM LicenseInfo")).toInt();
        DM->ExecSQL(
            QStringLiteral("UPDATE LicenseInfo SET DateBegin = '2016-03-11', DateEnd = NULL WHERE ID = %1")
                .arg(id));
        // Only licences with a stage row on a deposit are examined; this one is not filled at all.
        DM->ExecSQL(
            QStringLiteral("INSERT INTO ProjectsInfo (ID_Deposit, ID_JobType) SELECT MIN(ID), 89 FROM "
                           "DepositInfo WHERE ID_License = %1")
                .arg(id));
        // The fixed clock lasts to the end of the test, so FirstIncompleteLicence sees this date
        // as today.
        const FixedClock clock(today);
        const QVariant found = TDM_Form3ZK().FirstIncompleteLicence();
        // A null result means no incomplete licence was found.
        QCOMPARE(found.isNull(), !incomplete);
        if (incomplete)
            QCOMPARE(found.toInt(), id);
    }

    // --- the summary table -----------------------------------------------------------

    void summaryTable()
    {
        // Three sample licences, plus a second company whose licence without an end date must
        // appear and whose licence that ended at the end of 2022 must not.
        SampleData::Options options;
        options.licences = 3;
        FreshDatabase(options);
        // A second reporting year with one licence in force and one that ended the year before.
        DM->ExecSQL(
            QStringLiteral("INSERT INTO Companys (YearInfo, LegalForm, Name) VALUES (2023, 'АО', 'Вторая')"));
        const QString second = QStringLiteral("(SELECT MAX(ID) FROM Companys)");
        DM->ExecSQL(
            QStringLiteral(
                "INSERT INTO LicenseInfo (ID_Company, ID_Subject, Series, Number, Type, Name, DateBegin) "
                "VALUES (%1, 1, 'МАЙ', '00500', 'НР', 'Без окончания', '2010-01-01')")
                .arg(second));
        DM->ExecSQL(
            QStringLiteral(
                "INSERT INTO LicenseInfo (ID_Company, ID_Subject, Series, Number, Type, Name, DateBegin, "
                "DateEnd) VALUES (%1, 1, 'МАЙ', '00600', 'НР', 'Закончилась', '2010-01-01', "
                "'2022-12-31')")
                .arg(second));
        // Plan 12.3456 rounds to 12.35, and an actual value of 0 leaves the cell empty.
        DM->ExecSQL(
            QStringLiteral("UPDATE GeolJob SET JobPlan = 12.3456, JobFakt = 0 WHERE ID_JobType = 119"));
        QVERIFY(TDM_Report().BuildSummaryTable(m_out));

        TXlsxWorkbook book;
        book.Open(m_out);
        // Six hidden template sheets come before the table on sheet 7.
        QCOMPARE(book.SheetCount(), 7);
        for (int s = 1; s <= 6; ++s) {
            book.SetActiveSheet(s);
            QCOMPARE(book.SheetVisibility(), TXlsxWorkbook::Visibility::VeryHidden);
        }
        book.SetActiveSheet(7);
        QVERIFY(book.GetCellValue(1, 1).toString().endsWith(QStringLiteral("за 2024 год")));
        QVERIFY(book.GetCellValue(2, 1).toString().contains(QStringLiteral("1 января 2025 года")));
        // Four lines below eight heading rows: the three sample licences and "Без окончания".
        QCOMPARE(book.RowCount(), 13); // lines at rows 10 to 13
        QStringList names;
        for (int r = 10; r <= 13; ++r) {
            // Running numbers are written as text, "1" to "4", not as numbers.
            QCOMPARE(book.GetCellValue(r, 1), QVariant(QString::number(r - 9))); // running numbers as text
            QCOMPARE(book.GetCellValue(r, 1).metaType().id(), int(QMetaType::QString));
            names.append(book.GetCellValue(r, 6).toString());
        }
        QVERIFY(names.contains(QStringLiteral("Без окончания")));
        QVERIFY(!names.contains(QStringLiteral("Закончилась")));
        // names starts at row 10, so list index + 10 gives the row.
        const int line = names.indexOf(QStringLiteral("Без окончания")) + 10;
        QCOMPARE(book.GetCellValue(line, 8), QVariant(QDate(2010, 1, 1)));
        QCOMPARE(book.GetCellValue(line, 9), QVariant());
        // Legal form and name are joined with one space.
        QCOMPARE(book.GetCellValue(line, 12), QVariant(QStringLiteral("АО Вторая")));
        const int first = names.indexOf(QStringLiteral("Восточно-Сургутский участок")) + 10;
        // Column 14 is the planned date of line 01 (text), 26 the plan of works line 06.
        QVERIFY(RunFormats::ParseDate(book.GetCellValue(first, 14).toString()).isValid());
        QCOMPARE(book.GetCellValue(first, 26), QVariant(12.35));
        QCOMPARE(book.GetCellValue(first, 26).metaType().id(), int(QMetaType::Double));
        QCOMPARE(book.GetCellValue(first, 27), QVariant());
        QCOMPARE(book.GetCellValue(first, 10), QVariant(QStringLiteral("серия МАЙ № 20000 НП")));
    }

    void summaryEdgeCases_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no licence in force") << "empty";
        QTest::newRow("works row of a foreign job type") << "foreign job";
        QTest::newRow("cancelled") << "cancel";
    }
    void summaryEdgeCases()
    {
        QFETCH(QString, situation);
        ScriptedMessages messages;
        // Cancels at position 2 and is installed only in the "cancel" case; the guard clears it
        // whatever the outcome.
        CancellingFactory cancelling(2);
        const auto restoreProgress = qScopeGuard([] { SetProgressFactory(nullptr); });
        if (situation == QLatin1String("empty")) {
            // Every licence ended in 2001, so none is in force and the table keeps only its
            // headings.
            DM->ExecSQL(QStringLiteral("UPDATE LicenseInfo SET DateEnd = '2001-01-01'"));
        } else if (situation == QLatin1String("foreign job")) {
            // A works row of job type 96 needs a column that the template does not have, so the
            // run stops with a message.
            DM->ExecSQL(QStringLiteral("INSERT INTO GeolJob (ID_LicenseInfo, ID_JobType, JobPlan) VALUES "
                                       "((SELECT MIN(ID) FROM LicenseInfo), 96, 1)"));
            messages.Expect(QStringLiteral("Ошибка передачи данных в Microsoft Excel!"));
        } else {
            SetProgressFactory(&cancelling);
        }
        const bool built = TDM_Report().BuildSummaryTable(m_out);
        QVERIFY(messages.AllAnswered());
        // Both failures leave no file; an empty table is still built and saved.
        if (situation != QLatin1String("empty")) {
            QVERIFY(!built);
            QVERIFY(!QFileInfo::exists(m_out));
            if (situation == QLatin1String("foreign job"))
                QVERIFY(messages.shown.first().text.contains(QStringLiteral("l96_jobplan")));
            return;
        }
        QVERIFY(built);
        TXlsxWorkbook book;
        book.Open(m_out);
        book.SetActiveSheet(7);
        // The block rows are deleted when there are no lines, leaving the eight heading rows.
        QCOMPARE(book.RowCount(), 8); // headings only: the block rows are gone
    }

    void summaryWithoutYear()
    {
        DM->ExecSQL(QStringLiteral("UPDATE Companys SET YearInfo = NULL"));
        // With no reporting year the build throws EProgramError and writes no file.
        QVERIFY_THROWS_EXCEPTION(EProgramError, TDM_Report().BuildSummaryTable(m_out));
        QVERIFY(!QFileInfo::exists(m_out));
    }

private:
    bool DM_FormExport(const QVariant& company, const QVariant& licence)
    {
        // Always passes m_out as the path, so the form is saved there and not opened.
        return TDM_Form3ZK().ExportForm(company, licence, m_out);
    }
};

QTEST_GUILESS_MAIN(TestReports)
#include "TestReports.moc"
