// Reading a template workbook as the reports do: opening it, reading its sheets and cells,
// copying a sheet and rows (which rewrites formulas, names and ranges), and writing it out.
//
// An input that starts like a zip archive is taken as the workbook file itself. Any other
// input is a list of parts, each "=== <part name>" on a line of its own and then the part's
// text, packed here into a workbook: a mutation of a zip archive rarely gets past its
// checksums, a mutation of a part reaches the workbook reader.
#include "FuzzEnvironment.h"
#include "reports/XlsxWorkbook.h"

#include <QFile>
#include <QtGlobal>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {

// Bounds of the walk over cells: a crafted sheet may claim a million rows.
constexpr int kMaxSheets = 16;
constexpr int kMaxRows = 200;
constexpr int kMaxColumns = 60;

std::vector<std::pair<std::string, std::string>> SplitParts(const uint8_t* data, size_t size)
{
    static const std::string kMarker = "=== ";
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> parts;
    size_t at = text.compare(0, kMarker.size(), kMarker) == 0 ? 0 : text.find("\n" + kMarker);
    while (at != std::string::npos) {
        const size_t nameStart = at + (text[at] == '\n' ? 1 : 0) + kMarker.size();
        const size_t nameEnd = std::min(text.find('\n', nameStart), text.size());
        const size_t next = text.find("\n" + kMarker, nameEnd);
        const size_t bodyStart = std::min(nameEnd + 1, text.size());
        const size_t bodyEnd = next == std::string::npos ? text.size() : next;
        parts.emplace_back(text.substr(nameStart, nameEnd - nameStart),
                           text.substr(bodyStart, bodyEnd > bodyStart ? bodyEnd - bodyStart : 0));
        at = next;
    }
    return parts;
}

// Packs the parts into a zip archive at path (stored, as the reader takes any method).
bool PackParts(const std::vector<std::pair<std::string, std::string>>& parts, const QString& path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, body] : parts) {
        zip_source_t* source = zip_source_buffer(archive, body.data(), body.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source); // a name libzip refuses (empty, repeated): left out
            continue;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

// The results are dropped: what counts is that reading any of them is sound.
void ReadActiveSheet(const TXlsxWorkbook& book)
{
    (void)book.SheetName();
    (void)book.SheetVisibility();
    const int rows = std::min(book.RowCount(), kMaxRows);
    const int columns = std::min(book.ColCount(), kMaxColumns);
    for (int row = 1; row <= rows; ++row) {
        (void)book.LastColumnInRow(row);
        (void)book.RowHeight(row);
        for (int col = 1; col <= columns; ++col) {
            (void)book.GetCellValue(row, col);
            (void)book.IsTextCell(row, col);
            (void)book.GetCellFormula(row, col);
            (void)book.IsDateStyle(book.GetCellStyle(row, col));
        }
    }
    for (int col = 1; col <= columns; ++col)
        (void)book.ColumnWidth(col);
    (void)book.MergedRanges();
    (void)book.ConditionalFormatRanges();
    (void)book.ConditionalFormatFormulas();
    (void)book.DataValidationRanges();
    (void)book.RowBreaks();
    (void)book.PageSetupAttribute(QStringLiteral("orientation"));
    (void)book.DefinedName(QStringLiteral("Print_Area"), true);
}

void UseWorkbook(const QString& path, const QString& output)
{
    TXlsxWorkbook book;
    book.Open(path);
    const int sheets = std::min(book.SheetCount(), kMaxSheets);
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        book.SetActiveSheet(sheet);
        ReadActiveSheet(book);
    }
    if (book.SheetCount() < 1)
        return;
    // What a report does to its template: copies of a sheet, rows copied down, then saved.
    book.InsertSheetCopies(1, book.SheetCount() + 1, 1);
    book.SetActiveSheet(1);
    const int rows = std::min(book.RowCount(), kMaxRows);
    if (rows >= 1)
        book.InsertAndCopyRows(1, std::min(rows, 3), std::min(rows, 3) + 1, 2);
    if (book.RowCount() >= 2)
        book.DeleteRows(2, 1);
    book.Save(output);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzEnvironment::Initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool zipped = size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
    QString input;
    if (zipped) {
        input = FuzzEnvironment::WriteInput(data, size, QStringLiteral(".xdt"));
    } else {
        input = FuzzEnvironment::WriteInput(nullptr, 0, QStringLiteral(".xdt"));
        if (!PackParts(SplitParts(data, size), input)) {
            FuzzEnvironment::Finish(input);
            return -1; // not a usable list of parts: kept out of the corpus
        }
    }
    const QString output = input + QStringLiteral(".xlsx");
    try {
        UseWorkbook(input, output);
    } catch (const std::exception&) {
        // Refused with the workbook's own error, which the report shows: not a fault.
    }
    QFile::remove(output);
    FuzzEnvironment::Finish(input);
    return 0;
}
