#pragma once

// The workbook's model, shared by the files that define TXlsxWorkbook: the package with its
// sheets, rows and cells, and the helpers more than one of those files uses.

#include "foundation/Errors.h"
#include "XlsxWorkbook.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <pugixml.hpp>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace xlsx {

// Workbooks are written for the spreadsheet program on the same machine, not for mailing:
// the fastest deflate level makes a report about a fifth larger and builds it markedly faster
// (compression was the largest single cost of a big form).
constexpr int kReportCompressionLevel = 1;

// Text (XlsxText.cpp)
bool EndsWith(const std::string& text, const char* suffix);
std::string Utf8(const QString& text);
// The same as Utf8, written straight into the string: text without surrogates (nearly all)
// needs no conversion object.
std::string CellUtf8(const QString& text);
QString FromUtf8(const std::string& text);
QString Tr(const char* text);
// Equal for two names exactly when QString::compare without case finds them equal: each
// code point case-folded on its own, as that comparison does.
QString FoldedName(const QString& name);
bool SameSheetName(const std::string& a, const QString& b);
[[noreturn]] void Fail(const QString& message);
void AppendEscaped(std::string& out, const std::string& text, bool attribute);
bool ParseDouble(const char* text, double& value);
// Text of a shared or inline string item: its <t> or the <t> of its runs, without phonetics.
std::string ItemText(const pugi::xml_node& item);
bool IsDateFormatCode(const std::string& code);
bool IsBuiltInDateFormat(int id);

enum CellType : unsigned char
{
    ctEmpty,
    ctNumber,
    ctString,
    ctBool,
    ctError,
    ctFormula
};

struct Cell
{
    int col = 0;
    int style = 0;
    CellType type = ctEmpty;
    CellType cachedType = ctEmpty; // the stored result of a formula
    double number = 0;
    int text = -1;    // string pool: the text of a string or error, or a formula's text result
    int formula = -1; // formula pool
};

struct Row
{
    int index = 0;
    std::string attributes; // serialized attributes besides r and spans, each after a blank
    std::vector<Cell> cells;
};

// A sheet's XML as a zip entry holds it.
struct DeflatedXml
{
    std::string bytes;     // raw deflate stream
    unsigned long crc = 0; // CRC-32 of the XML
    size_t size = 0;       // bytes of the XML
};

// A finished sheet written out: its XML deflated as a zip entry holds it, with what saving
// and the formula bookkeeping need to know without the cells.
struct FrozenSheet
{
    // Compressed in the background; valid while that runs (see WaitDeflated).
    std::shared_future<DeflatedXml> deflating;
    std::string deflated;      // raw deflate stream of the sheet's XML, once compressed
    unsigned long crc = 0;     // CRC-32 of the XML, once compressed
    size_t size = 0;           // bytes of the XML, once compressed
    std::vector<int> strings;  // string pool indices of its string cells, in order of first use
    std::vector<int> sstIndex; // the shared-string index each of them is written with
    size_t stringCells = 0;    // its cells that refer to a shared string
    std::vector<int> formulas; // formula pool indices of its formula cells
};

struct Sheet
{
    QString name;
    TXlsxWorkbook::Visibility visibility = TXlsxWorkbook::Visibility::Visible;
    int sheetId = 0;
    std::string part;
    pugi::xml_document doc; // the worksheet with an empty sheetData
    std::vector<Row> rows;
    std::string rels; // the sheet's relationships part, as read
    int formulaCount = 0;
    // Set while the sheet is written out (rows and doc are empty then); see Thaw.
    std::unique_ptr<FrozenSheet> frozen;
};

struct Package;
// Brings a written-out sheet back into rows, cells and its XML frame; nothing when it is live.
void Thaw(Package& pkg, Sheet& sheet);

struct DefinedName
{
    std::string name;
    const Sheet* local = nullptr;
    std::string formula;
    std::vector<std::pair<std::string, std::string>> attributes; // others than name and localSheetId
};

struct Relationship
{
    std::string id, type, target, mode;
};

// The string pool's texts found by their text: a flat table probed in place, so that a
// lookup in a pool of a million texts touches one cache line where a map of nodes walks
// scattered ones. A text of up to 8 bytes (most cell texts: numbers written as text) is
// held in its slot whole and needs no look at the pool; the texts stay only in the pool.
class StringIndex
{
public:
    struct Lookup
    {
        uint32_t hash = 0;
        uint32_t kind = 0; // kLong for a text not held in its slot whole
        uint64_t prefix = 0;
        size_t slot = 0;
        int index = -1; // where the text is in the pool; -1 when it is not there
    };

    Lookup Find(const std::vector<std::string>& strings, const std::string& text) const
    {
        const size_t full = std::hash<std::string>()(text);
        Lookup at;
        at.hash = static_cast<uint32_t>(full ^ (full >> 32));
        // Whole when no longer than the prefix and without zero bytes (the padding).
        const size_t n = std::min<size_t>(text.size(), sizeof at.prefix);
        std::memcpy(&at.prefix, text.data(), n);
        at.kind = text.size() > n || std::memchr(text.data(), 0, n) ? kLong : 0;
        if (m_slots.empty())
            return at;
        const size_t mask = m_slots.size() - 1;
        for (at.slot = at.hash & mask;; at.slot = (at.slot + 1) & mask) {
            const Slot& slot = m_slots[at.slot];
            if (slot.ref == 0)
                return at;
            if (slot.hash == at.hash && slot.prefix == at.prefix && (slot.ref & kLong) == at.kind) {
                const uint32_t index = (slot.ref & ~kLong) - 1;
                if (!at.kind || strings[index] == text) {
                    at.index = static_cast<int>(index);
                    return at;
                }
            }
        }
    }

    // Indexes the pool's text at index, which Find did not find.
    void Insert(Lookup at, int index)
    {
        if ((m_count + 1) * 2 > m_slots.size()) {
            Grow();
            at.slot = FreeSlot(at.hash);
        }
        m_slots[at.slot] = {at.prefix, at.hash, at.kind | (static_cast<uint32_t>(index) + 1)};
        ++m_count;
    }

private:
    static constexpr uint32_t kLong = 0x80000000u;

    struct Slot
    {
        uint64_t prefix = 0; // the text's first bytes, padded with zeros
        uint32_t hash = 0;
        uint32_t ref = 0; // kLong or not, and the position in the pool + 1; 0 when free
    };

    size_t FreeSlot(uint32_t hash) const
    {
        const size_t mask = m_slots.size() - 1;
        size_t slot = hash & mask;
        while (m_slots[slot].ref != 0)
            slot = (slot + 1) & mask;
        return slot;
    }

    void Grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 1024 : m_slots.size() * 2);
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.ref != 0)
                m_slots[FreeSlot(slot.hash)] = slot;
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

class SheetDeflater;

struct Package
{
    std::map<std::string, std::string> parts; // every part that passes through unchanged
    pugi::xml_document contentTypes;
    pugi::xml_document workbook;
    pugi::xml_document styles;
    std::string workbookPart, stylesPart, sharedStringsPart;
    std::vector<Relationship> workbookRels;
    std::vector<std::unique_ptr<Sheet>> sheets;
    std::vector<DefinedName> names;
    int active = 0;
    bool date1904 = false;

    // Kept with the sheets, so that work per sheet does not grow with their number.
    int formulaCells = 0;          // formula cells of all sheets
    QHash<QString, int> nameCount; // sheets by FoldedName
    std::set<std::string> sheetParts;
    std::map<std::string, int> freePartFrom; // folder -> no free "sheet<n>.xml" below n
    int maxSheetId = 0;

    std::vector<std::string> strings;
    std::vector<std::string> richStrings; // the item's XML when it has runs, else empty
    StringIndex stringIndex;
    std::vector<std::string> formulas;

    // Shared-string indices given so far to the strings of the first sstWalked sheets, in
    // order of first use: sheets written out before saving take their indices from here.
    std::vector<int> sstSlot; // string pool index -> shared-string index, -1 when none yet
    int sstCount = 0;
    size_t sstWalked = 0;
    std::shared_ptr<SheetDeflater> deflater; // compresses finished sheets on a thread of its own

    std::vector<int> xfNumFormat; // number format of every cell format
    std::map<int, std::string> numFormats;
    std::vector<signed char> xfIsDate; // -1 unknown
    std::map<int, int> dateStyleOf;    // cell format -> the same with a date format
    int dateNumFormat = -1;

    // The active sheet without bringing it back when it is written out: for its name,
    // visibility and identity.
    Sheet& Current() const { return *sheets.at(static_cast<size_t>(active)); }
    // The active sheet with its cells.
    Sheet& ActiveSheet() const
    {
        Sheet& sheet = Current();
        if (sheet.frozen)
            Thaw(const_cast<Package&>(*this), sheet); // the contents stay the same
        return sheet;
    }

    int AddString(std::string text)
    {
        const StringIndex::Lookup at = stringIndex.Find(strings, text);
        if (at.index >= 0)
            return at.index;
        const int index = static_cast<int>(strings.size());
        strings.push_back(std::move(text));
        richStrings.emplace_back();
        stringIndex.Insert(at, index);
        return index;
    }

    int AddFormula(const std::string& text)
    {
        formulas.push_back(text);
        return static_cast<int>(formulas.size() - 1);
    }

    bool IsDateStyle(int style)
    {
        if (style < 0 || style >= static_cast<int>(xfNumFormat.size()))
            return false;
        signed char& known = xfIsDate[static_cast<size_t>(style)];
        if (known < 0) {
            const int id = xfNumFormat[static_cast<size_t>(style)];
            const auto custom = numFormats.find(id);
            known = custom != numFormats.end() ? IsDateFormatCode(custom->second) : IsBuiltInDateFormat(id);
        }
        return known > 0;
    }

    // The cell format with a dd.mm.yyyy date format in place of its number format.
    int DateStyleFor(int style)
    {
        if (IsDateStyle(style))
            return style;
        const auto known = dateStyleOf.find(style);
        if (known != dateStyleOf.end())
            return known->second;
        pugi::xml_node root = styles.child("styleSheet");
        pugi::xml_node cellXfs = root.child("cellXfs");
        if (!cellXfs)
            return style;
        if (dateNumFormat < 0) {
            dateNumFormat = 164;
            for (const auto& entry : numFormats)
                dateNumFormat = std::max(dateNumFormat, entry.first + 1);
            pugi::xml_node numFmts = root.child("numFmts");
            if (!numFmts)
                numFmts = root.prepend_child("numFmts");
            pugi::xml_node fmt = numFmts.append_child("numFmt");
            fmt.append_attribute("numFmtId") = dateNumFormat;
            fmt.append_attribute("formatCode") = "dd\\.mm\\.yyyy;@";
            numFmts.remove_attribute("count");
            numFmts.append_attribute("count") =
                static_cast<int>(std::distance(numFmts.begin(), numFmts.end()));
            numFormats[dateNumFormat] = "dd\\.mm\\.yyyy;@";
        }
        std::vector<pugi::xml_node> xfs(cellXfs.children("xf").begin(), cellXfs.children("xf").end());
        pugi::xml_node copy = style >= 0 && style < static_cast<int>(xfs.size())
                                  ? cellXfs.append_copy(xfs[static_cast<size_t>(style)])
                                  : cellXfs.append_child("xf");
        auto setAttribute = [&copy](const char* name, int value) {
            pugi::xml_attribute a = copy.attribute(name);
            if (!a)
                a = copy.append_attribute(name);
            a = value;
        };
        setAttribute("numFmtId", dateNumFormat);
        setAttribute("applyNumberFormat", 1);
        const int index = static_cast<int>(xfNumFormat.size());
        xfNumFormat.push_back(dateNumFormat);
        xfIsDate.push_back(1);
        cellXfs.remove_attribute("count");
        cellXfs.append_attribute("count") = index + 1;
        dateStyleOf[style] = index;
        return index;
    }

    double DateToSerial(const QDateTime& value) const
    {
        const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        const double days = static_cast<double>(base.daysTo(value.date()));
        const double time = value.time().isValid() ? value.time().msecsSinceStartOfDay() / 86400000.0 : 0.0;
        return days + time;
    }

    QVariant SerialToDate(double serial) const
    {
        const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        const double whole = std::floor(serial);
        const QDate date = base.addDays(static_cast<qint64>(whole));
        const int msecs = static_cast<int>(std::lround((serial - whole) * 86400000.0));
        if (msecs == 0)
            return date;
        if (msecs >= 86400000)
            return date.addDays(1);
        return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs));
    }
};

// Package parts and relationships (XlsxPackage.cpp)
std::string ResolveTarget(const std::string& base, const std::string& target);
std::string RelsPathOf(const std::string& part);
std::string DirOf(const std::string& part);
std::string SaveXml(const pugi::xml_document& doc);
void LoadXml(pugi::xml_document& doc, const std::string& text, const std::string& part);
std::map<std::string, std::string> ReadZip(const QString& path);
std::vector<Relationship> ParseRels(const std::string& text);
// A zip source that makes its data only when the archive reads it, and drops it after.
zip_source_t* LazySource(zip_t* archive, std::function<std::string()> make);
// A zip source of data already deflated (written into the archive as it is).
zip_source_t* DeflatedSource(zip_t* archive, const FrozenSheet& sheet);
// A zip source of a text the workbook holds, deflated when the archive reads it.
zip_source_t* TextSource(zip_t* archive, const std::string& text);
// The first failure inside a source's making, if any, raised again after the archive closed.
void RethrowSourceFailure();
std::string RelsText(const std::vector<Relationship>& rels);

// Sheet XML (XlsxSheetXml.cpp)
// stringIds: shared-string index -> string pool index; null when they are the same (a file
// as opened).
void LoadSheetData(Package& pkg, Sheet& sheet, const std::unordered_map<int, int>* stringIds = nullptr);
std::string SheetText(Package& pkg, Sheet& sheet, bool selected, const std::vector<int>& sst);

// Written-out sheets (XlsxFrozenSheets.cpp)
void Freeze(Package& pkg, size_t position);
// Raw deflate of a text as the archive's entries hold it, with its CRC-32.
DeflatedXml DeflateText(const std::string& text);
// Waits until every written-out sheet is compressed; raises the first failure of that.
void WaitDeflated(Package& pkg);
// Whether a formula of a written-out sheet holds text (a sheet name).
bool FrozenFormulasMention(const Package& pkg, const Sheet& sheet, const std::string& text);

// Rows and cells (XlsxCells.cpp)
Row* FindRow(Sheet& sheet, int index);
void CheckIndex(int value, int low, int high, const char* what);

inline Package& Need(const std::unique_ptr<Package>& package)
{
    if (!package)
        throw EProgramError(QStringLiteral("Книга не открыта"));
    return *package;
}

} // namespace xlsx
