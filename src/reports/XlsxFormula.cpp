/*
 * Reads and writes A1-style references in OOXML formula text and moves them when rows are inserted
 * or deleted or a formula is copied. ParseRef builds a Ref from ReadColumn and ReadRow for a cell,
 * a two-corner range, a row span or a column span, and RefText writes one back. TransformFormula
 * scans a formula, copies string literals and bracketed parts untouched, recognises quoted and
 * plain sheet prefixes, and passes each reference to the visitor, writing what it returns or
 * "#REF!". TransformRangeList does the same for blank-separated lists and drops rejected entries.
 * The shift functions move rows only; column spans pass unchanged.
 */
#include "XlsxFormula.h"

#include <algorithm>
#include <charconv>

namespace xlsx {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Characters of names and words; bytes of multi-byte UTF-8 letters count as name characters.
bool IsNameChar(char c)
{
    // '.', '\\', '?' and bytes of 0x80 and above continue a name, so a reference-like start of a
    // longer name is not taken as a reference.
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '\\' || c == '?' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// [$]letters, 1 to 3 of them, within the sheet's columns.
bool ReadColumn(const std::string& s, size_t& i, int& col, bool& absolute)
{
    // i moves only on success. The loop stops after a fourth letter so that four letters fail;
    // "XFD" is 24·676 + 6·26 + 4 = 16384, the last column, while "XFE" is too large.
    size_t j = i;
    absolute = j < s.size() && s[j] == '$';
    if (absolute)
        ++j;
    int value = 0, letters = 0;
    while (j < s.size() && IsLetter(s[j]) && letters < 4) {
        value = value * 26 + (std::toupper(static_cast<unsigned char>(s[j])) - 'A' + 1);
        ++j;
        ++letters;
    }
    if (letters == 0 || letters > 3 || value > kMaxColumns)
        return false;
    col = value;
    i = j;
    return true;
}

bool ReadRow(const std::string& s, size_t& i, int& row, bool& absolute)
{
    // Up to 8 digits are read and a ninth digit right after them fails; 0 and rows above kMaxRows
    // fail, while leading zeros pass ("A01" is row 1).
    size_t j = i;
    absolute = j < s.size() && s[j] == '$';
    if (absolute)
        ++j;
    long long value = 0;
    int digits = 0;
    while (j < s.size() && IsDigit(s[j]) && digits < 8) {
        value = value * 10 + (s[j] - '0');
        ++j;
        ++digits;
    }
    if (digits == 0 || value < 1 || value > kMaxRows || (j < s.size() && IsDigit(s[j])))
        return false;
    row = static_cast<int>(value);
    i = j;
    return true;
}

bool ReadCell(const std::string& s, size_t& i, int& row, int& col, bool& absRow, bool& absCol)
{
    // Needs both a column and a row; i is unchanged when either is missing.
    size_t j = i;
    if (!ReadColumn(s, j, col, absCol) || !ReadRow(s, j, row, absRow))
        return false;
    i = j;
    return true;
}

// A reference's row or column ("$" before it when absolute) written at p; the end is returned.
char* PutRow(char* p, int row, bool absolute)
{
    if (absolute)
        *p++ = '$';
    // Twelve bytes hold any row up to kMaxRows.
    return std::to_chars(p, p + 12, row).ptr;
}

char* PutCol(char* p, int col, bool absolute)
{
    if (absolute)
        *p++ = '$';
    char letters[8];
    int n = 0;
    // Bijective base 26, built from the last letter backwards: 28 gives 'B' from (27 % 26), then
    // col becomes 1, giving 'A', so "AB".
    for (; col > 0; col = (col - 1) / 26)
        letters[n++] = static_cast<char>('A' + (col - 1) % 26);
    while (n > 0)
        *p++ = letters[--n];
    return p;
}

bool NeedsQuotes(const std::string& name)
{
    // Quotes are needed for an empty name, a leading digit, any character but ASCII letters,
    // digits and '_', or a name that reads wholly as a reference, such as "AB12".
    if (name.empty() || IsDigit(name[0]))
        return true;
    for (char c : name)
        if (!(IsLetter(c) || IsDigit(c) || c == '_'))
            return true;
    Ref ref;
    size_t end = 0;
    return ParseRef(name, 0, ref, end) && end == name.size();
}

} // namespace

std::string ColumnLetters(int col)
{
    std::string letters;
    // Same conversion as PutCol; 0 or less gives "".
    while (col > 0) {
        const int rest = (col - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rest));
        col = (col - 1) / 26;
    }
    return letters;
}

std::string RangeText(int row1, int col1, int row2, int col2)
{
    std::string text = ColumnLetters(col1) + std::to_string(row1);
    // One corner when both are the same; no '$' marks are written.
    if (row1 != row2 || col1 != col2)
        text += ':' + ColumnLetters(col2) + std::to_string(row2);
    return text;
}

bool ParseRef(const std::string& s, size_t pos, Ref& ref, size_t& end)
{
    ref = Ref();
    size_t i = pos;
    // A cell is tried first, then a row span, then a column span. A failed second corner is not an
    // error: "A1:" reads A1 and leaves the colon.
    if (ReadCell(s, i, ref.row1, ref.col1, ref.absRow1, ref.absCol1)) {
        ref.kind = Ref::Cell;
        size_t j = i;
        if (j < s.size() && s[j] == ':') {
            ++j;
            if (ReadCell(s, j, ref.row2, ref.col2, ref.absRow2, ref.absCol2)) {
                ref.range = true;
                i = j;
            }
        }
    } else {
        i = pos;
        int a = 0, b = 0;
        bool absA = false, absB = false;
        size_t j = i;
        // The comma operator advances past ':' before the second row is read.
        if (ReadRow(s, j, a, absA) && j < s.size() && s[j] == ':' && (++j, ReadRow(s, j, b, absB))) {
            ref.kind = Ref::Rows;
            ref.range = true;
            ref.row1 = a, ref.row2 = b, ref.absRow1 = absA, ref.absRow2 = absB;
            i = j;
        } else {
            j = pos;
            if (ReadColumn(s, j, a, absA) && j < s.size() && s[j] == ':' &&
                (++j, ReadColumn(s, j, b, absB))) {
                ref.kind = Ref::Columns;
                ref.range = true;
                ref.col1 = a, ref.col2 = b, ref.absCol1 = absA, ref.absCol2 = absB;
                i = j;
            } else {
                return false;
            }
        }
    }
    // A function name (LOG10(), a longer name or a sheet name is not a reference.
    if (i < s.size() && (IsNameChar(s[i]) || s[i] == '(' || s[i] == '!' || s[i] == '$'))
        return false;
    end = i;
    return true;
}

std::string RefText(const Ref& ref)
{
    // Sixty-four bytes are enough for two corners of at most four column characters and eight row
    // characters each.
    char buffer[64];
    char* p = buffer;
    switch (ref.kind) {
    case Ref::Rows:
        p = PutRow(p, ref.row1, ref.absRow1);
        *p++ = ':';
        p = PutRow(p, ref.row2, ref.absRow2);
        break;
    case Ref::Columns:
        p = PutCol(p, ref.col1, ref.absCol1);
        *p++ = ':';
        p = PutCol(p, ref.col2, ref.absCol2);
        break;
    case Ref::Cell:
        p = PutRow(PutCol(p, ref.col1, ref.absCol1), ref.row1, ref.absRow1);
        if (ref.range) {
            *p++ = ':';
            p = PutRow(PutCol(p, ref.col2, ref.absCol2), ref.row2, ref.absRow2);
        }
        break;
    }
    return std::string(buffer, p);
}

// Row and cell references at or below at move down, clamped at kMaxRows. With at 5 and count 2,
// A5:A9 becomes A7:A11 and A4 stays.
void ShiftForInsert(Ref& ref, int at, int count)
{
    if (ref.kind == Ref::Columns)
        return;
    if (ref.row1 >= at)
        ref.row1 = std::min(ref.row1 + count, kMaxRows);
    if (ref.range && ref.row2 >= at)
        ref.row2 = std::min(ref.row2 + count, kMaxRows);
}

bool ShiftForDelete(Ref& ref, int at, int count)
{
    if (ref.kind == Ref::Columns)
        return true;
    // With at 5 and count 3 (rows 5..7 go): A6 fails, A9 becomes A6, A3:A10 becomes A3:A7, A6:A10
    // becomes A5:A7, A2:A6 becomes A2:A4, and A5:A7 fails.
    const int last = at + count - 1;
    if (!ref.range) {
        if (ref.row1 >= at && ref.row1 <= last)
            return false;
        if (ref.row1 > last)
            ref.row1 -= count;
        return true;
    }
    if (ref.row1 >= at && ref.row2 <= last)
        return false;
    ref.row1 = ref.row1 < at ? ref.row1 : (ref.row1 > last ? ref.row1 - count : at);
    ref.row2 = ref.row2 < at ? ref.row2 : (ref.row2 > last ? ref.row2 - count : at - 1);
    return true;
}

bool ShiftForCopy(Ref& ref, int rows, int cols)
{
    // Each part is moved before its result is combined with ok, so every part is updated even
    // after one has left the sheet; moving relative A1 up one row gives row 0 and false.
    auto moveRow = [rows](int& row, bool absolute) {
        if (!absolute)
            row += rows;
        return row >= 1 && row <= kMaxRows;
    };
    auto moveCol = [cols](int& col, bool absolute) {
        if (!absolute)
            col += cols;
        return col >= 1 && col <= kMaxColumns;
    };
    bool ok = true;
    if (ref.kind != Ref::Columns) {
        ok = moveRow(ref.row1, ref.absRow1) && ok;
        if (ref.range)
            ok = moveRow(ref.row2, ref.absRow2) && ok;
    }
    if (ref.kind != Ref::Rows) {
        ok = moveCol(ref.col1, ref.absCol1) && ok;
        if (ref.range)
            ok = moveCol(ref.col2, ref.absCol2) && ok;
    }
    return ok;
}

std::string QuoteSheetName(const std::string& name)
{
    if (!NeedsQuotes(name))
        return name;
    // Apostrophes are doubled inside the quotes: It's becomes 'It''s'.
    std::string quoted = "'";
    for (char c : name) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

std::string TransformFormula(const std::string& s, const RefVisitor& visit)
{
    std::string out;
    out.reserve(s.size() + 8);
    size_t i = 0;
    const size_t n = s.size();

    // Emits the reference at pos (after an optional sheet prefix); false when there is none.
    auto reference = [&](size_t pos, const std::string& sheet, const std::string& prefix) -> bool {
        Ref ref;
        size_t end = 0;
        if (!ParseRef(s, pos, ref, end))
            return false;
        std::string newSheet = sheet;
        if (!visit(newSheet, ref)) {
            out += "#REF!";
        } else {
            if (newSheet == sheet)
                out += prefix;
            else if (!newSheet.empty())
                out += QuoteSheetName(newSheet) + '!';
            out += RefText(ref);
        }
        i = end;
        return true;
    };

    while (i < n) {
        const char c = s[i];
        // A string literal is copied unchanged, doubled quotes included; one without a closing
        // quote runs to the end.
        if (c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (s[j] == '"') {
                    if (j + 1 < n && s[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, n);
            out.append(s, i, j - i);
            i = j;
        } else if (c == '\'') {
            // Doubled apostrophes are undone here, so the visitor sees the bare sheet name.
            std::string sheet;
            size_t j = i + 1;
            while (j < n) {
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') {
                        sheet += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                sheet += s[j++];
            }
            // j is at the closing apostrophe; only when '!' and a reference follow is this a sheet
            // prefix, otherwise the quoted text is copied as it stands.
            if (j < n && j + 1 < n && s[j + 1] == '!' && reference(j + 2, sheet, s.substr(i, j + 2 - i)))
                continue;
            j = std::min(j + 1, n);
            out.append(s, i, j - i);
            i = j;
        } else if (c == '[') {
            // Bracketed text is copied verbatim up to ']', or to the end when there is none.
            const size_t j = s.find(']', i);
            const size_t stop = j == std::string::npos ? n : j + 1;
            out.append(s, i, stop - i);
            i = stop;
        } else if (IsNameChar(c) || c == '$') {
            size_t j = i;
            while (j < n && IsNameChar(s[j]))
                ++j;
            // A run of name characters ending in '!' is a plain sheet prefix; otherwise the run
            // itself may be a reference, and failing both it is copied whole, at least one
            // character so that a lone '$' advances.
            if (j > i && j < n && s[j] == '!' && reference(j + 1, s.substr(i, j - i), s.substr(i, j + 1 - i)))
                continue;
            if (reference(i, std::string(), std::string()))
                continue;
            if (j == i)
                j = i + 1;
            out.append(s, i, j - i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

bool SameRef(const Ref& a, const Ref& b)
{
    return a.kind == b.kind && a.range == b.range && a.row1 == b.row1 && a.col1 == b.col1 &&
           a.row2 == b.row2 && a.col2 == b.col2 && a.absRow1 == b.absRow1 && a.absCol1 == b.absCol1 &&
           a.absRow2 == b.absRow2 && a.absCol2 == b.absCol2;
}

// "A1" or "A1:B2": capital letters, then a row without leading zeros, for one or two corners.
// Such a reference, once read, is written back by RefText exactly as it stands.
bool IsPlainCellRange(const std::string& token)
{
    size_t i = 0;
    for (int corner = 0; corner < 2; ++corner) {
        const size_t letters = i;
        while (i < token.size() && token[i] >= 'A' && token[i] <= 'Z')
            ++i;
        // Each corner needs at least one capital letter and a first digit of 1 to 9, so "A01" and
        // "a1" fail here.
        if (i == letters || i >= token.size() || token[i] < '1' || token[i] > '9')
            return false;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9')
            ++i;
        if (i == token.size())
            return true;
        if (token[i] != ':' || corner == 1)
            return false;
        ++i;
    }
    return false;
}

bool ParsePlainCellRange(const char* text, Ref& ref)
{
    ref = Ref();
    const char* p = text;
    // Letters past the third and digits past the eighth are counted but not added, which keeps the
    // sums from overflowing; such corners are refused. Absolute flags stay false, and "B12:C3"
    // gives row1 12, col1 2, row2 3, col2 3.
    auto corner = [&p](int& row, int& col) {
        int letters = 0;
        col = 0;
        for (; *p >= 'A' && *p <= 'Z'; ++p)
            if (++letters <= 3)
                col = col * 26 + (*p - 'A' + 1);
        if (letters == 0 || letters > 3 || col > kMaxColumns || *p < '1' || *p > '9')
            return false;
        long long value = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (++digits <= 8)
                value = value * 10 + (*p - '0');
        if (digits > 8 || value > kMaxRows)
            return false;
        row = static_cast<int>(value);
        return true;
    };
    if (!corner(ref.row1, ref.col1))
        return false;
    if (*p == ':') {
        ++p;
        if (!corner(ref.row2, ref.col2))
            return false;
        ref.range = true;
    }
    // The text must end right after the reference.
    return *p == '\0';
}

std::string TransformRangeList(const std::string& list, const std::function<bool(Ref&)>& visit)
{
    std::string out;
    size_t i = 0;
    // Runs of blanks collapse, and the result is joined with single blanks.
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ')
            ++i;
        size_t j = list.find(' ', i);
        if (j == std::string::npos)
            j = list.size();
        if (j > i) {
            const std::string token = list.substr(i, j - i);
            Ref ref;
            size_t end = 0;
            // Only a token that is one whole reference goes to the visitor; other tokens are kept
            // as they are.
            if (ParseRef(token, 0, ref, end) && end == token.size()) {
                const Ref before = ref;
                // A reference the visitor rejects is left out. One that is unchanged but not plain
                // is rewritten, so "a1" comes out as "A1".
                if (visit(ref)) {
                    if (!out.empty())
                        out += ' ';
                    // An unchanged reference in the form RefText writes is kept as it is.
                    if (SameRef(before, ref) && IsPlainCellRange(token))
                        out += token;
                    else
                        out += RefText(ref);
                }
            } else {
                if (!out.empty())
                    out += ' ';
                out += token;
            }
        }
        i = j;
    }
    return out;
}

} // namespace xlsx
