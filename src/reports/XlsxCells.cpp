/*
 * Reads and writes cells of the workbook's active sheet. Rows are kept sorted by index and each
 * row's cells by column, so every lookup is a binary search at both levels and TouchCell inserts
 * missing rows and cells where that order holds. Every setter first clears the cell through
 * ClearValue, which keeps the sheet's and package's formula counters in step, then stores a bool,
 * number, date serial, pooled string or pooled formula. Readers of formula cells go by the cached
 * result type.
 */
#include "data/RunFormats.h"
#include "XlsxFormula.h"
#include "XlsxWorkbookInternal.h"

// Cells of the active sheet: finding, reading and writing them.
namespace xlsx {

// Returns null unless a row with exactly this index exists; nothing is created.
Row* FindRow(Sheet& sheet, int index)
{
    auto it = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), index,
                               [](const Row& r, int i) { return r.index < i; });
    return it != sheet.rows.end() && it->index == index ? &*it : nullptr;
}
namespace {

const Cell* FindCell(const Sheet& sheet, int row, int col)
{
    auto r = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), row,
                              [](const Row& x, int i) { return x.index < i; });
    if (r == sheet.rows.end() || r->index != row)
        return nullptr;
    auto c = std::lower_bound(r->cells.begin(), r->cells.end(), col,
                              [](const Cell& x, int i) { return x.col < i; });
    return c != r->cells.end() && c->col == col ? &*c : nullptr;
}

// A row's style passes to new cells only when its attributes also carry customFormat="1"; the
// number right after ` s="` is taken, so ` s="5" customFormat="1"` gives 5, and without
// customFormat the result is 0.
int RowStyle(const Row& row)
{
    const size_t at = row.attributes.find(" s=\"");
    if (at == std::string::npos || row.attributes.find("customFormat=\"1\"") == std::string::npos)
        return 0;
    return std::atoi(row.attributes.c_str() + at + 4);
}

Cell& TouchCell(Sheet& sheet, int row, int col)
{
    // Rows outside 1..kMaxRows and columns outside 1..kMaxColumns raise an error instead of
    // creating a cell.
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
        Fail(Tr("Неверный адрес ячейки: строка %1, столбец %2").arg(row).arg(col));
    auto r = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), row,
                              [](const Row& x, int i) { return x.index < i; });
    if (r == sheet.rows.end() || r->index != row) {
        Row fresh;
        fresh.index = row;
        // Inserting at the lower_bound position keeps rows sorted by index.
        r = sheet.rows.insert(r, std::move(fresh));
    }
    auto c = std::lower_bound(r->cells.begin(), r->cells.end(), col,
                              [](const Cell& x, int i) { return x.col < i; });
    if (c == r->cells.end() || c->col != col) {
        Cell fresh;
        fresh.col = col;
        // A newly created cell starts with the row's style; an existing cell keeps its own.
        fresh.style = RowStyle(*r);
        c = r->cells.insert(c, fresh);
    }
    return *c;
}

// Drops the value but keeps the style; the counters go down only when the cell held a formula,
// which balances the increments in SetCellFormula.
void ClearValue(Package& pkg, Sheet& sheet, Cell& cell)
{
    if (cell.type == ctFormula) {
        --sheet.formulaCount;
        --pkg.formulaCells;
    }
    cell.type = ctEmpty;
    cell.cachedType = ctEmpty;
    cell.formula = -1;
    cell.text = -1;
    cell.number = 0;
}
} // namespace

// Both bounds are inclusive; what is translated before it goes into the message.
void CheckIndex(int value, int low, int high, const char* what)
{
    if (value < low || value > high)
        Fail(Tr("Неверный номер %1: %2").arg(Tr(what)).arg(value));
}

} // namespace xlsx

using namespace xlsx;

// Index of the last row that has any cell; trailing rows that exist without cells are skipped, and
// an empty sheet gives 0.
int TXlsxWorkbook::RowCount() const
{
    const Sheet& sheet = Need(m_package).ActiveSheet();
    for (auto it = sheet.rows.rbegin(); it != sheet.rows.rend(); ++it)
        if (!it->cells.empty())
            return it->index;
    return 0;
}

// Cells are sorted by column, so each row's last cell is its widest; the result is the maximum
// over all rows.
int TXlsxWorkbook::ColCount() const
{
    int result = 0;
    for (const Row& row : Need(m_package).ActiveSheet().rows)
        if (!row.cells.empty())
            result = std::max(result, row.cells.back().col);
    return result;
}

int TXlsxWorkbook::LastColumnInRow(int row) const
{
    const Sheet& sheet = Need(m_package).ActiveSheet();
    auto r = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), row,
                              [](const Row& x, int i) { return x.index < i; });
    // 0 when the row is missing or has no cells.
    return r != sheet.rows.end() && r->index == row && !r->cells.empty() ? r->cells.back().col : 0;
}

QVariant TXlsxWorkbook::GetCellValue(int row, int col) const
{
    Package& pkg = Need(m_package);
    const Cell* cell = FindCell(pkg.ActiveSheet(), row, col);
    if (!cell)
        return QVariant();
    // A formula cell answers with the type of its cached result; with none cached (ctEmpty or
    // ctFormula) the value is null.
    const CellType type = cell->type == ctFormula ? cell->cachedType : cell->type;
    switch (type) {
    case ctEmpty:
    case ctFormula:
        return QVariant();
    case ctString:
    case ctError:
        // Error cells keep their text in the same string pool as string cells.
        return FromUtf8(pkg.strings[static_cast<size_t>(cell->text)]);
    case ctBool:
        return cell->number != 0;
    case ctNumber:
        // A number in a date style comes back as a date, so a value written as a date reads back
        // as one.
        return pkg.IsDateStyle(cell->style) ? pkg.SerialToDate(cell->number) : QVariant(cell->number);
    }
    return QVariant();
}

bool TXlsxWorkbook::IsTextCell(int row, int col) const
{
    const Cell* cell = FindCell(Need(m_package).ActiveSheet(), row, col);
    if (!cell)
        return false;
    const CellType type = cell->type == ctFormula ? cell->cachedType : cell->type;
    return type == ctString || type == ctError;
}

QString TXlsxWorkbook::GetCellFormula(int row, int col) const
{
    const Package& pkg = Need(m_package);
    const Cell* cell = FindCell(pkg.ActiveSheet(), row, col);
    // The formula text as stored, without the leading '=' that SetCellFormula strips.
    return cell && cell->type == ctFormula ? FromUtf8(pkg.formulas[static_cast<size_t>(cell->formula)])
                                           : QString();
}

int TXlsxWorkbook::GetCellStyle(int row, int col) const
{
    const Cell* cell = FindCell(Need(m_package).ActiveSheet(), row, col);
    return cell ? cell->style : 0;
}

bool TXlsxWorkbook::IsDateStyle(int style) const
{
    return Need(m_package).IsDateStyle(style);
}

void TXlsxWorkbook::SetCellValue(int row, int col, const QVariant& value)
{
    Package& pkg = Need(m_package);
    Sheet& sheet = pkg.ActiveSheet();
    Cell& cell = TouchCell(sheet, row, col);
    ClearValue(pkg, sheet, cell);
    // A null or invalid value leaves the cell present but empty, with its style.
    if (value.isNull() || !value.isValid())
        return;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        cell.type = ctBool;
        cell.number = value.toBool() ? 1 : 0;
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const double number = value.toDouble();
        // Infinity and NaN leave the switch and are stored as their text.
        if (!std::isfinite(number))
            break;
        cell.type = ctNumber;
        cell.number = number;
        return;
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        // A day is made a date and time without the local zone (which looks it up each time).
        const QDateTime when = value.metaType().id() == QMetaType::QDate
                                   ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
                                   : value.toDateTime();
        if (!when.isValid())
            return;
        cell.type = ctNumber;
        cell.number = pkg.DateToSerial(when);
        // The style is replaced by the one DateStyleFor derives from the current style, which is
        // what lets GetCellValue turn the serial back into a date.
        cell.style = pkg.DateStyleFor(cell.style);
        return;
    }
    default:
        break;
    }
    // Every other type, and non-finite numbers, is stored as its string form in the shared pool.
    cell.type = ctString;
    cell.text = pkg.AddString(CellUtf8(value.toString()));
}

void TXlsxWorkbook::SetCellFromString(int row, int col, const QString& text)
{
    const QString trimmed = text.trimmed();
    // Empty text clears the cell; text of blanks only is not empty, matches none of the branches
    // below and is kept as it is.
    if (text.isEmpty()) {
        SetCellValue(row, col, QVariant());
        return;
    }
    // A dd.MM.yyyy date has two points: other texts need not go through the date parser.
    const QDate date = trimmed.count(QLatin1Char('.')) >= 2 ? RunFormats::ParseDate(trimmed) : QDate();
    double number = 0;
    if (date.isValid()) {
        SetCellValue(row, col, date);
    } else if (!trimmed.isEmpty() && !trimmed.contains(QLatin1Char('.')) &&
               RunFormats::ParseFloat(trimmed, &number) && trimmed.front() != QLatin1Char('+')) {
        // The program's own text of a very large or very small number has an exponent ("1,5E15").
        SetCellValue(row, col, number);
    } else if (trimmed.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
               trimmed.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        SetCellValue(row, col, trimmed.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0);
    } else {
        // The untrimmed original is stored.
        SetCellValue(row, col, text);
    }
}

void TXlsxWorkbook::SetCellFormula(int row, int col, const QString& formula)
{
    Package& pkg = Need(m_package);
    Sheet& sheet = pkg.ActiveSheet();
    Cell& cell = TouchCell(sheet, row, col);
    ClearValue(pkg, sheet, cell);
    QString text = formula;
    // Only one leading '=' is removed; "=" alone or "" leaves the cell cleared.
    if (text.startsWith(QLatin1Char('=')))
        text.remove(0, 1);
    if (text.isEmpty())
        return;
    cell.type = ctFormula;
    cell.formula = pkg.AddFormula(Utf8(text));
    ++sheet.formulaCount;
    ++pkg.formulaCells;
}
