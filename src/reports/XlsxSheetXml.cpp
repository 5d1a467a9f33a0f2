/*
 * Reads a worksheet's sheetData into Row and Cell records when the sheet is loaded, then empties
 * that element so the XML document keeps only the surrounding frame. SheetText writes the frame
 * back out and splices rows rebuilt from those records into the place of sheetData. Loading remaps
 * shared-string indices, adds inline, formula-result and error texts and formulas to the package,
 * and expands shared formulas relative to their master cell. Writing first updates the dimension
 * range and tab selection, then builds each cell's XML by hand into a string reserved to its
 * expected size.
 */
#include "XlsxFormula.h"
#include "XlsxWorkbookInternal.h"

#include <charconv>
#include <cmath>
#include <cstring>

// A worksheet's sheetData: read into rows and cells on opening, written back on saving.
namespace xlsx {

namespace {

// Reads an A1-style reference: the leading letters, in either case, are a bijective base-26 column
// and the rest is the row, parsed by atoi. For "ab12" the column goes 1, then 1*26+2 = 28, and row
// gets 12. A reference with no letters returns column 0, which the caller refuses because it is
// not past the previous column.
int ColumnOfRef(const char* ref, int& row)
{
    int col = 0;
    const char* p = ref;
    while (*p && std::isalpha(static_cast<unsigned char>(*p))) {
        const int letter = std::toupper(static_cast<unsigned char>(*p++)) - 'A' + 1;
        // Past the last column the number stops growing: the caller refuses the address.
        if (col <= kMaxColumns)
            col = col * 26 + letter;
    }
    row = std::atoi(p);
    return col;
}

} // namespace

// stringIds, when given, maps the shared-string indices written in the file to ids in pkg.strings;
// without it the file's index is used directly. Rows and cells must come in strictly increasing
// order, otherwise EInOutError is thrown.
void LoadSheetData(Package& pkg, Sheet& sheet, const std::unordered_map<int, int>* stringIds)
{
    pugi::xml_node data = sheet.doc.child("worksheet").child("sheetData");
    // A sheet without sheetData gets an empty one, so SheetText always finds the element it
    // replaces.
    if (!data)
        data = sheet.doc.child("worksheet").append_child("sheetData");
    // The member of a shared-formula group that carries the text, with its position, so later
    // members can be shifted from it.
    struct Master
    {
        std::string text;
        int row, col;
    };
    std::map<std::string, Master> shared;
    int lastRow = 0;
    for (pugi::xml_node r : data.children("row")) {
        Row row;
        // A row without r follows the previous one; a repeated, decreasing or too large number is
        // refused, so r=5 after r=5 throws.
        row.index = r.attribute("r") ? r.attribute("r").as_int() : lastRow + 1;
        if (row.index <= lastRow || row.index > kMaxRows)
            throw EInOutError(Tr("Повреждённый лист «%1»: неверный номер строки").arg(sheet.name));
        lastRow = row.index;
        // Every other attribute is kept as ready-escaped text of the form ` name="value"` and
        // written back unchanged; r is rebuilt from the index and spans is dropped.
        for (pugi::xml_attribute a : r.attributes()) {
            const std::string name = a.name();
            if (name == "r" || name == "spans")
                continue;
            row.attributes += ' ' + name + "=\"";
            AppendEscaped(row.attributes, a.value(), true);
            row.attributes += '"';
        }
        int lastCol = 0;
        for (pugi::xml_node c : r.children("c")) {
            Cell cell;
            int refRow = 0;
            // As with rows, a cell without r takes the next column, and columns must strictly
            // increase within the row.
            cell.col = c.attribute("r") ? ColumnOfRef(c.attribute("r").value(), refRow) : lastCol + 1;
            if (cell.col <= lastCol || cell.col > kMaxColumns)
                throw EInOutError(Tr("Повреждённый лист «%1»: неверный адрес ячейки").arg(sheet.name));
            lastCol = cell.col;
            cell.style = c.attribute("s").as_int(0);
            const std::string t = c.attribute("t").value();
            const pugi::xml_node v = c.child("v");
            CellType valueType = ctEmpty;
            double number = 0;
            int text = -1;
            // A missing or non-numeric value gives -1; after remapping, an index absent from
            // stringIds or outside pkg.strings leaves the value empty instead of failing.
            if (t == "s") {
                int index = v.text().as_int(-1);
                if (stringIds) {
                    const auto found = stringIds->find(index);
                    index = found != stringIds->end() ? found->second : -1;
                }
                if (v && index >= 0 && index < static_cast<int>(pkg.strings.size()))
                    valueType = ctString, text = index;
            } else if (t == "inlineStr") {
                valueType = ctString, text = pkg.AddString(ItemText(c.child("is")));
            } else if (t == "str") {
                if (v)
                    valueType = ctString, text = pkg.AddString(v.text().get());
            } else if (t == "b") {
                // Any non-zero integer reads as true and is stored as 1.
                if (v)
                    valueType = ctBool, number = v.text().as_int() ? 1 : 0;
            } else if (t == "e") {
                if (v)
                    valueType = ctError, text = pkg.AddString(v.text().get());
            } else if (v && ParseDouble(v.text().get(), number)) {
                valueType = ctNumber;
            }
            const pugi::xml_node f = c.child("f");
            std::string formula = f.text().get();
            // The member with formula text becomes the master of its si. A member with empty text
            // gets the master's formula with each reference passed to ShiftForCopy by the distance
            // between the two cells: a master at row 2, column 3 and a member at row 5, column 4
            // give dr = 3, dc = 1. A member whose si has no master yet keeps empty text and loads
            // as a plain value.
            if (f && std::string(f.attribute("t").value()) == "shared") {
                const std::string si = f.attribute("si").value();
                if (!formula.empty()) {
                    shared[si] = {formula, row.index, cell.col};
                } else {
                    const auto master = shared.find(si);
                    if (master != shared.end()) {
                        const int dr = row.index - master->second.row, dc = cell.col - master->second.col;
                        formula = TransformFormula(master->second.text, [dr, dc](std::string&, Ref& ref) {
                            return ShiftForCopy(ref, dr, dc);
                        });
                    }
                }
            }
            // A formula cell records the type of its cached result in cachedType, while number and
            // text below still hold that result; both formula counters are raised, which lets
            // renaming skip sheets and packages without formulas.
            if (f && !formula.empty()) {
                cell.type = ctFormula;
                cell.formula = pkg.AddFormula(formula);
                cell.cachedType = valueType;
                ++sheet.formulaCount;
                ++pkg.formulaCells;
            } else {
                cell.type = valueType;
            }
            cell.number = number;
            cell.text = text;
            row.cells.push_back(cell);
        }
        sheet.rows.push_back(std::move(row));
    }
    // The cells now live only in sheet.rows; the emptied element stays as the place where
    // SheetText splices them back.
    data.remove_children();
}
// ---------------------------------------------------------------------------------------
// Writing
namespace {

// A number as std::to_chars writes it: the shortest text that reads back as the same double,
// in fixed or exponent form, whichever is shorter. Whole hundredths below 10^13 (most values
// of the reports) are written directly; std::to_chars costs several times as much.
char* AppendNumber(char* p, char* end, double number)
{
    // The fast path needs a non-zero value that is exactly a whole number of hundredths with fewer
    // than 15 digits; everything else, zero included, goes to std::to_chars. For 12.5 the
    // hundredths are 1250 and 1250 / 100 gives back 12.5, so the fast path is taken.
    const double hundredths = std::nearbyint(number * 100);
    if (number == 0 || !(std::fabs(hundredths) < 1e15) || hundredths / 100 != number)
        return std::to_chars(p, end, number).ptr;
    // A decimal of at most 15 digits is the only one of so few digits that reads as this
    // double: it is the shortest text.
    const long long signedCents = static_cast<long long>(hundredths);
    // The magnitude is taken in unsigned arithmetic and the sign is written separately below.
    const unsigned long long cents = signedCents < 0 ? 0ULL - static_cast<unsigned long long>(signedCents)
                                                     : static_cast<unsigned long long>(signedCents);
    const unsigned fraction = static_cast<unsigned>(cents % 100);
    char digits[24];
    const size_t length =
        static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, cents / 100).ptr - digits);
    if (fraction == 0) {
        // A whole number ending in zeros may be shorter with an exponent ("1e+05").
        size_t significant = length;
        while (significant > 1 && digits[significant - 1] == '0')
            --significant;
        // Mantissa digits, a point when there is more than one digit, and the four characters of
        // "e+NN" must be shorter than the fixed form. 100000 keeps one digit and 1 + 4 = 5 < 6, so
        // it becomes "1e+05"; 1200000 needs 2 + 1 + 4 = 7, not below 7, so it stays fixed.
        if (significant + (significant > 1 ? 1 : 0) + 4 < length)
            return std::to_chars(p, end, number).ptr;
    }
    if (signedCents < 0)
        *p++ = '-';
    std::memcpy(p, digits, length);
    p += length;
    if (fraction != 0) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + fraction / 10);
        // A trailing zero hundredth is dropped but the tenths digit is always written: 1250 cents
        // give "12.5" and 1205 give "12.05".
        if (fraction % 10)
            *p++ = static_cast<char>('0' + fraction % 10);
    }
    return p;
}

// rowText: the row's number in decimal, written once for all its cells. A cell without text
// of its own is put together in a buffer and appended at once.
void AppendCell(std::string& out, const Cell& cell, const char* rowText, size_t rowLength,
                const std::vector<int>& sst, const Package& pkg)
{
    // Everything of bounded length goes into this buffer; error and formula texts, whose length
    // has no bound, are appended to out directly once the buffer is flushed.
    char buffer[128];
    char* p = buffer;
    auto put = [&p](const char* text, size_t length) {
        std::memcpy(p, text, length);
        p += length;
    };
    char letters[8];
    size_t n = 0;
    // Letters come out last one first and are reversed while copied: column 28 gives (27 % 26) =
    // 1, "B", then (27 / 26) = 1, "A", written as "AB".
    for (int col = cell.col; col > 0; col = (col - 1) / 26)
        letters[n++] = static_cast<char>('A' + (col - 1) % 26);
    put("<c r=\"", 6);
    while (n > 0)
        *p++ = letters[--n];
    put(rowText, rowLength);
    *p++ = '"';
    if (cell.style) {
        put(" s=\"", 4);
        p = std::to_chars(p, p + 12, cell.style).ptr;
        *p++ = '"';
    }
    switch (cell.type) {
    case ctEmpty:
        put("/>", 2);
        break;
    case ctNumber:
        put("><v>", 4);
        p = AppendNumber(p, p + 32, cell.number);
        put("</v></c>", 8);
        break;
    case ctString:
        put(" t=\"s\"><v>", 10);
        // The index written is the one sst holds for the cell's string id, so sst must cover every
        // id used by a string cell.
        p = std::to_chars(p, p + 12, sst[static_cast<size_t>(cell.text)]).ptr;
        put("</v></c>", 8);
        break;
    case ctBool:
        // Both literals are 19 characters long.
        put(cell.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>", 19);
        break;
    case ctError:
        put(" t=\"e\"><v>", 10);
        out.append(buffer, static_cast<size_t>(p - buffer));
        AppendEscaped(out, pkg.strings[static_cast<size_t>(cell.text)], false);
        out.append("</v></c>", 8);
        return;
    case ctFormula:
        // A formula cell is written with its formula only, without a cached value or t attribute.
        put("><f>", 4);
        out.append(buffer, static_cast<size_t>(p - buffer));
        AppendEscaped(out, pkg.formulas[static_cast<size_t>(cell.formula)], false);
        out.append("</f></c>", 8);
        return;
    }
    out.append(buffer, static_cast<size_t>(p - buffer));
}
} // namespace

// selected sets or clears tabSelected on every sheet view; sst maps string ids to the
// shared-string indices written for string cells.
std::string SheetText(Package& pkg, Sheet& sheet, bool selected, const std::vector<int>& sst)
{
    pugi::xml_node ws = sheet.doc.child("worksheet");
    int minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
    // The used range comes from rows with cells: the first and last such rows, the smallest first
    // column and the largest last column, which relies on each row's cells being sorted by column
    // as loading keeps them. Rows 2 (columns 3 to 5) and 7 (columns 1 to 2) give RangeText(2, 1,
    // 7, 5); a sheet without cells gets A1.
    for (const Row& row : sheet.rows) {
        if (row.cells.empty())
            continue;
        if (!minRow)
            minRow = row.index;
        maxRow = row.index;
        minCol = minCol ? std::min(minCol, row.cells.front().col) : row.cells.front().col;
        maxCol = std::max(maxCol, row.cells.back().col);
    }
    pugi::xml_node dimension = ws.child("dimension");
    // A new dimension goes right after sheetPr when there is one, otherwise first in the
    // worksheet.
    if (!dimension)
        dimension = ws.child("sheetPr") ? ws.insert_child_after("dimension", ws.child("sheetPr"))
                                        : ws.prepend_child("dimension");
    if (!dimension.attribute("ref"))
        dimension.append_attribute("ref");
    dimension.attribute("ref").set_value(minRow ? RangeText(minRow, minCol, maxRow, maxCol).c_str() : "A1");
    for (pugi::xml_node view : ws.child("sheetViews").children("sheetView")) {
        view.remove_attribute("tabSelected");
        if (selected)
            view.prepend_attribute("tabSelected") = "1";
    }

    // The frame carries no cells; its text up to "<sheetData" and after the first '>' that follows
    // surrounds the rows written here.
    const std::string frame = SaveXml(sheet.doc);
    const size_t at = frame.find("<sheetData");
    const size_t close = at == std::string::npos ? at : frame.find('>', at);
    // Room for all of it at once: a large sheet grown by doubling copied itself several times.
    size_t cells = 0;
    for (const Row& row : sheet.rows)
        cells += row.cells.size();
    std::string out;
    out.reserve(frame.size() + sheet.rows.size() * 64 + cells * 40);
    out.append(frame, 0, at);
    out += "<sheetData>";
    for (const Row& row : sheet.rows) {
        // Rows with neither cells nor kept attributes are left out; rows with attributes only are
        // written self-closed.
        if (row.cells.empty() && row.attributes.empty())
            continue;
        // The row number is formatted once and reused in every cell reference of the row.
        char rowText[16];
        const size_t rowLength =
            static_cast<size_t>(std::to_chars(rowText, rowText + sizeof rowText, row.index).ptr - rowText);
        out.append("<row r=\"", 8);
        out.append(rowText, rowLength);
        out += '"';
        out += row.attributes;
        if (row.cells.empty()) {
            out.append("/>", 2);
            continue;
        }
        out += '>';
        for (const Cell& cell : row.cells)
            AppendCell(out, cell, rowText, rowLength, sst, pkg);
        out.append("</row>", 6);
    }
    out += "</sheetData>";
    out.append(frame, close + 1, std::string::npos);
    return out;
}

} // namespace xlsx
