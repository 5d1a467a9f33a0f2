#pragma once

#include <functional>
#include <string>

// Cell references inside formulas and range lists of OOXML workbooks (UTF-8 text), and the
// ways rows move them. Used by the workbook to keep references in step with its rows.
namespace xlsx {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

struct Ref
{
    enum Kind
    {
        Cell,
        Rows,
        Columns
    };
    Kind kind = Cell;
    bool range = false; // two corners
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    bool absRow1 = false, absCol1 = false, absRow2 = false, absCol2 = false;
};

// Reads one reference (A1, $A$1:B2, 5:7, A:C) at pos; end receives the position after it.
bool ParseRef(const std::string& text, size_t pos, Ref& ref, size_t& end);
std::string RefText(const Ref& ref);
// "A1:B2" for 1-based corners.
std::string RangeText(int row1, int col1, int row2, int col2);
std::string ColumnLetters(int col);

// Rows from at on move down by count.
void ShiftForInsert(Ref& ref, int at, int count);
// Rows at..at+count-1 disappear; false when the reference pointed only into them.
bool ShiftForDelete(Ref& ref, int at, int count);
// A copy moved by rows/cols: relative parts follow, absolute parts stay; false when the
// result leaves the sheet.
bool ShiftForCopy(Ref& ref, int rows, int cols);

// Calls visit for every reference of a formula. sheet is the sheet name as written (without
// quotes; empty when unqualified) and may be changed; returning false writes "#REF!".
using RefVisitor = std::function<bool(std::string& sheet, Ref& ref)>;
std::string TransformFormula(const std::string& formula, const RefVisitor& visit);

// The same for a blank-separated range list ("A1:B2 D5"); references that are gone are left
// out of the result.
std::string TransformRangeList(const std::string& list, const std::function<bool(Ref&)>& visit);

// Whether two references are the same in every part.
bool SameRef(const Ref& a, const Ref& b);
// "A1" or "A1:B2": capital letters, then a row without leading zeros, for one or two corners.
// Such a reference, once read, is written back by RefText exactly as it stands.
bool IsPlainCellRange(const std::string& token);
// Reads a whole text that is such a reference; the same as IsPlainCellRange, then ParseRef
// reading all of it, in one pass.
bool ParsePlainCellRange(const char* text, Ref& ref);

// A sheet name as a formula writes it: quoted with doubled apostrophes when it needs quotes.
std::string QuoteSheetName(const std::string& name);

} // namespace xlsx
