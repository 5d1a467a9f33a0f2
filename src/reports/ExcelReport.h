#pragma once

#include "XlsxWorkbook.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class IProgress;
class TReportDataset;

// A report made from a template workbook ("templates/<name>.xdt" beside the program): tags
// such as <Series> in its cells are replaced by values, template rows are multiplied for
// records, and the result is saved as "temp_<n>.xlsx" in the working folder and handed to
// the desktop's spreadsheet application. One object serves one command.
//
// Tags are found once per sheet: the first tag operation on a sheet indexes the cells whose
// template text holds "<...>", and the row and sheet operations below keep that index in
// step. Values written into cells are never searched for tags, so a value that looks like
// a tag ("<Name>") appears as written.
class TExcelReport
{
public:
    struct TColumnMapEntry
    {
        int Column = 0;       // 1-based column of the template row; 0: the field has no tag there
        bool Partial = false; // the cell holds more than the tag alone
    };

    // Opens the template; on failure shows "Ошибка загрузки шаблона отчёта!" with the error
    // and lets the error go on to the caller.
    explicit TExcelReport(const QString& templateName);
    ~TExcelReport();
    TExcelReport(const TExcelReport&) = delete;
    TExcelReport& operator=(const TExcelReport&) = delete;

    // The report's own progress display, made hidden with the object.
    IProgress& Progress() { return *m_progress; }
    // Read access to the workbook; changes go through the operations below.
    const TXlsxWorkbook& Workbook() const { return m_workbook; }

    std::vector<TColumnMapEntry> ColumnMap;

    void ReplaceInSheet(const QString& tag, const QString& value, const QString& emptyText);
    void ReplaceInRow(int row, const QString& tag, const QString& nullText, const QVariant& value);
    // Replaces every tag still on the active sheet by emptyText: tags whose data the file
    // lacks (a line missing from the reference of work types, say) leave no "<...>" behind.
    void ReplaceRemainingTags(const QString& emptyText);
    // The active sheet is complete: its tag index is dropped and the workbook writes it out
    // (a workbook of thousands of licence sheets would otherwise hold all of them). Tag
    // operations on it are errors now.
    void FinishSheet();
    void MapRowFields(int row, const TReportDataset& dataset);
    void FillRow(int row, const TReportDataset& dataset);
    // One copy of the template row per record of the dataset, inserted from row dest on and
    // filled in record order: the first cell holding numberTag gets the record's number (1, 2,
    // ...) as text, then the fields mapped by MapRowFields get the record's values. What
    // comes out is what InsertRowCopies followed by ReplaceInRow(row, numberTag, ..., number
    // as text) and FillRow(row, ...) for each record gives, without indexing the tags of every
    // copy: only tags that no field filled are kept for later operations. afterRow runs after
    // each row (progress; it may throw to stop). The dataset's cursor ends past its records.
    void FillRowCopies(int templateRow, int dest, TReportDataset& dataset, const QString& numberTag,
                       const std::function<void()>& afterRow);
    // Saves under a new name in the working folder, closes the workbook and hands the file to
    // the desktop (ReportFiles: a failure is told, with the offer to save a copy). With a
    // target path the workbook is saved there and not opened.
    // Returns the file's path.
    QString SaveAndOpen(const QString& targetPath = QString());

    // Spreadsheet operations of the reports (1-based numbers, on the active sheet).
    int SheetCount() const { return m_workbook.SheetCount(); }
    void SelectSheet(int sheet) { m_workbook.SetActiveSheet(sheet); }
    int ActiveSheet() const { return m_workbook.ActiveSheet(); }
    void RenameSheet(const QString& name) { m_workbook.SetSheetName(name); }
    void SetSheetVisibility(TXlsxWorkbook::Visibility visibility)
    {
        m_workbook.SetSheetVisibility(visibility);
    }
    void InsertSheetCopies(int source, int before, int count);
    void InsertRowCopies(int first, int last, int dest, int count);
    void DeleteRows(int row, int count);
    int RowCount() const { return m_workbook.RowCount(); }
    int ColCount() const { return m_workbook.ColCount(); }
    QVariant CellValue(int row, int col) const { return m_workbook.GetCellValue(row, col); }
    QString CellText(int row, int col) const;
    // Whether a cell of the row still holds the tag (reports check their template rows).
    bool RowHasTag(int row, const QString& tag);

    // The text form of a value as cells and tags show it: numbers with the decimal comma
    // (15 significant digits), dates dd.MM.yyyy, null as the empty text.
    static QString ValueText(const QVariant& value);
    // A plain floating-point value rounded to two decimals (halves to even), 0 as null.
    static QVariant RoundedFieldValue(const QVariant& value);

    // The GUI shows a busy mouse cursor while a report object lives (true on construction,
    // false on destruction); the core has no cursor of its own.
    static void SetBusyCursorHandler(std::function<void(bool)> handler);

private:
    struct Piece
    {
        QString text; // literal text, the value written in place of a tag, or the tag itself
        QString key;  // the lower-cased tag of a piece not yet replaced; empty otherwise
    };
    struct TagCell
    {
        int row = 0, col = 0;
        std::vector<Piece> pieces;
        bool alive = true;
    };
    struct SheetTags
    {
        std::vector<TagCell> cells;
        QHash<QString, std::vector<int>> byTag; // lower-cased tag -> cells
        bool outOfOrder = false;                // rows were deleted: cells not in row order
    };

    SheetTags& Tags();
    void Reindex(SheetTags& tags);
    // The live cell at row and column, found by halving (cells are in row and column order).
    static TagCell* CellAt(SheetTags& tags, int row, int col);
    static std::vector<Piece> Split(const QString& text);
    static QString Compose(const TagCell& cell);
    // Replaces the tag in a cell's pieces; all of them, or only the first. False when absent.
    static bool ReplacePieces(TagCell& cell, const QString& key, const QString& value, bool all);
    void WriteText(TagCell& cell);

    TXlsxWorkbook m_workbook;
    std::unique_ptr<IProgress> m_progress;
    std::unordered_map<quintptr, SheetTags> m_tags; // by sheet
    std::unordered_set<quintptr> m_finished;        // sheets whose tags are all written
    bool m_saved = false;
    QString m_name; // what a saved copy is called
};
