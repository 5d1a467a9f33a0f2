#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace xlsx {
struct Package;
}

// A spreadsheet workbook in the OOXML format (.xlsx), read and written with libzip and
// pugixml. It holds what the reports need: sheets with their cells, rows, merged cells,
// formulas, conditional formats, data validations, print set-up and names, and keeps them
// whole when rows are inserted, copied or deleted and when sheets are copied or renamed.
// Parts it does not model (theme, printer settings, document properties) pass through.
//
// Rows, columns and sheets are numbered from 1. Every cell and row operation works on the
// active sheet. Failures raise EInOutError (files) or EProgramError (bad arguments).
class TXlsxWorkbook
{
public:
    enum class Visibility
    {
        Visible,
        Hidden,
        VeryHidden
    };

    TXlsxWorkbook();
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook&) = delete;
    TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

    void Open(const QString& path);
    // Writes the workbook; the file appears only when it is complete.
    void Save(const QString& path);
    void Close();
    bool IsOpen() const;
    // The active sheet is complete: its XML is made and kept compressed, and its cells are
    // no longer held, so that a workbook of thousands of sheets fits in memory. Reading or
    // changing the sheet later (or a change elsewhere that its formulas follow) brings it
    // back, at the cost of reading it again; what is saved is the same either way.
    void FinishSheet();

    int SheetCount() const;
    int ActiveSheet() const;
    void SetActiveSheet(int sheet);
    // A value that names the active sheet for as long as it exists, whatever its position.
    quintptr SheetKey() const;
    QString SheetName() const;
    // Renames the active sheet; formulas and names that refer to it follow. A name that
    // spreadsheet programs refuse (invalid characters, too long, taken) raises an error.
    void SetSheetName(const QString& name);
    int SheetIndex(const QString& name) const; // 0 when there is none
    Visibility SheetVisibility() const;
    void SetSheetVisibility(Visibility visibility);
    // Inserts count copies of sheet source before position before (SheetCount() + 1 appends).
    // The copies carry cells, formats, merges, column widths, print set-up and the sheet's
    // own names; they are named like the source with " (2)", " (3)"... appended.
    void InsertSheetCopies(int source, int before, int count);

    // Last row holding a cell, and the largest last used column over all rows.
    int RowCount() const;
    int ColCount() const;
    int LastColumnInRow(int row) const;

    // Null for an empty cell; QString, double, bool, QDate (a date-formatted number without
    // time) or QDateTime. A formula cell gives its stored result, or null.
    QVariant GetCellValue(int row, int col) const;
    // Whether GetCellValue gives a QString (text or error), without making one.
    bool IsTextCell(int row, int col) const;
    QString GetCellFormula(int row, int col) const; // without "="; empty when none
    int GetCellStyle(int row, int col) const;
    bool IsDateStyle(int style) const;
    // Writes a value, keeping the cell's format (a date gets a date format when its cell has
    // none). Null empties the cell.
    void SetCellValue(int row, int col, const QVariant& value);
    // Text that reads as a number with the decimal comma becomes a number, "TRUE"/"FALSE" a
    // boolean, a dd.MM.yyyy text a date; anything else stays text.
    void SetCellFromString(int row, int col, const QString& text);
    void SetCellFormula(int row, int col, const QString& formula);

    // Inserts count copies of rows first..last starting at row dest; the rows from dest on
    // move down. Copied formulas shift their relative references with the copy.
    void InsertAndCopyRows(int first, int last, int dest, int count);
    // Removes count rows from row on; the rows below move up.
    void DeleteRows(int row, int count);

    // What the active sheet carries besides cells (for checks and for callers that need it).
    QStringList MergedRanges() const;
    QStringList ConditionalFormatRanges() const;
    QStringList ConditionalFormatFormulas() const;
    QStringList DataValidationRanges() const;
    QList<int> RowBreaks() const;
    double ColumnWidth(int col) const; // 0 when the column has no width of its own
    double RowHeight(int row) const;   // 0 when the row has the default height
    QString PageSetupAttribute(const QString& name) const;
    // A defined name's formula; local to the active sheet when local is true.
    QString DefinedName(const QString& name, bool local) const;
    void SetDefinedName(const QString& name, const QString& formula, bool local);

private:
    std::unique_ptr<xlsx::Package> m_package;
};
