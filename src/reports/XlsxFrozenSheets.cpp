#include "XlsxWorkbookInternal.h"

#include <zlib.h>

#include <unordered_set>

// Finished sheets written out: a workbook of thousands of licence sheets would otherwise
// hold every cell of every sheet until it is saved. A finished sheet keeps its XML deflated,
// exactly as its zip entry will hold it; reading or changing it later brings it back.
namespace xlsx {

namespace {

std::string Deflate(const std::string& text)
{
    z_stream stream{};
    if (deflateInit2(&stream, kReportCompressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const size_t written = out.size() - stream.avail_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw EProgramError(Tr("Не удалось сжать лист книги"));
    out.resize(written);
    out.shrink_to_fit();
    return out;
}

std::string Inflate(const FrozenSheet& frozen)
{
    std::string out(frozen.size, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(frozen.deflated.data()));
    stream.avail_in = static_cast<uInt>(frozen.deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (result != Z_STREAM_END || stream.avail_out != 0)
        throw EProgramError(Tr("Повреждён сжатый лист книги"));
    return out;
}

// Gives shared-string indices, in order of first use, to the strings of a live sheet.
void WalkLive(Package& pkg, const Sheet& sheet)
{
    for (const Row& row : sheet.rows)
        for (const Cell& cell : row.cells)
            if (cell.type == ctString) {
                int& slot = pkg.sstSlot[static_cast<size_t>(cell.text)];
                if (slot < 0)
                    slot = pkg.sstCount++;
            }
}

void WalkFrozen(Package& pkg, const Sheet& sheet)
{
    for (int id : sheet.frozen->strings) {
        int& slot = pkg.sstSlot[static_cast<size_t>(id)];
        if (slot < 0)
            slot = pkg.sstCount++;
    }
}

} // namespace

void Freeze(Package& pkg, size_t position)
{
    Sheet& sheet = *pkg.sheets.at(position);
    if (sheet.frozen)
        return;
    // The shared-string indices the workbook will have when it is saved, as far as the sheets
    // up to this one tell; saving brings the sheet back when the later ones change them.
    pkg.sstSlot.resize(pkg.strings.size(), -1);
    for (; pkg.sstWalked < position; ++pkg.sstWalked) {
        const Sheet& before = *pkg.sheets[pkg.sstWalked];
        if (before.frozen)
            WalkFrozen(pkg, before);
        else
            WalkLive(pkg, before);
    }
    WalkLive(pkg, sheet);
    if (pkg.sstWalked == position)
        ++pkg.sstWalked;

    auto frozen = std::make_unique<FrozenSheet>();
    std::unordered_set<int> seen;
    for (const Row& row : sheet.rows)
        for (const Cell& cell : row.cells)
            if (cell.type == ctString) {
                ++frozen->stringCells;
                if (seen.insert(cell.text).second) {
                    frozen->strings.push_back(cell.text);
                    frozen->sstIndex.push_back(pkg.sstSlot[static_cast<size_t>(cell.text)]);
                }
            } else if (cell.type == ctFormula) {
                frozen->formulas.push_back(cell.formula);
            }
    const std::string xml = SheetText(pkg, sheet, false, pkg.sstSlot);
    frozen->size = xml.size();
    frozen->crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(xml.data()),
                        static_cast<uInt>(xml.size()));
    frozen->deflated = Deflate(xml);
    std::vector<Row>().swap(sheet.rows);
    sheet.doc.reset();
    sheet.frozen = std::move(frozen);
}

void Thaw(Package& pkg, Sheet& sheet)
{
    if (!sheet.frozen)
        return;
    const FrozenSheet& frozen = *sheet.frozen;
    std::unordered_map<int, int> stringIds;
    for (size_t i = 0; i < frozen.strings.size(); ++i)
        stringIds.emplace(frozen.sstIndex[i], frozen.strings[i]);
    LoadXml(sheet.doc, Inflate(frozen), sheet.part);
    pkg.formulaCells -= sheet.formulaCount;
    sheet.formulaCount = 0;
    LoadSheetData(pkg, sheet, &stringIds);
    sheet.frozen.reset();
}

bool FrozenFormulasMention(const Package& pkg, const Sheet& sheet, const std::string& text)
{
    for (int formula : sheet.frozen->formulas)
        if (pkg.formulas[static_cast<size_t>(formula)].find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace xlsx

using namespace xlsx;

void TXlsxWorkbook::FinishSheet()
{
    Package& pkg = Need(m_package);
    Freeze(pkg, static_cast<size_t>(pkg.active));
}
