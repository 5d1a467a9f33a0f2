#include "XlsxWorkbook.h"

#include "data/RunFormats.h"
#include "foundation/Errors.h"
#include "XlsxFormula.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace xlsx {

namespace {

// Workbooks are written for the spreadsheet program on the same machine, not for mailing:
// the fastest deflate level makes a report about a fifth larger and builds it markedly faster
// (compression was the largest single cost of a big form).
constexpr int kReportCompressionLevel = 1;

const char* const kRelOfficeDocument = "/officeDocument";
const char* const kRelWorksheet = "/worksheet";
const char* const kRelStyles = "/styles";
const char* const kRelSharedStrings = "/sharedStrings";
const char* const kRelCalcChain = "/calcChain";
const char* const kRelPrinterSettings = "/printerSettings";
const char* const kRelHyperlink = "/hyperlink";
const char* const kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* const kSharedStringsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
const char* const kSharedStringsRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
const char* const kWorksheetRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// The same as Utf8, written straight into the string: text without surrogates (nearly all)
// needs no conversion object.
std::string CellUtf8(const QString& text)
{
    std::string out(static_cast<size_t>(text.size()) * 3, '\0');
    char* p = out.data();
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return Utf8(text);
        } else {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}
QString FromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Tr(const char* text)
{
    return QString::fromUtf8(text);
}

// Equal for two names exactly when QString::compare without case finds them equal: each
// code point case-folded on its own, as that comparison does.
QString FoldedName(const QString& name)
{
    QString folded;
    folded.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded.append(QChar(QChar::highSurrogate(f)));
            folded.append(QChar(QChar::lowSurrogate(f)));
        } else {
            folded.append(QChar(static_cast<char16_t>(f)));
        }
    }
    return folded;
}

[[noreturn]] void Fail(const QString& message)
{
    throw EProgramError(message);
}

void AppendEscaped(std::string& out, const std::string& text, bool attribute)
{
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += c;
            break;
        default:
            // XML 1.0 has no place for other control characters: they are left out.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            out += c;
        }
    }
}

bool ParseDouble(const char* text, double& value)
{
    if (!text || !*text)
        return false;
    const char* end = text + std::strlen(text);
    if (*text == '+')
        ++text;
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Normalises "xl/worksheets/../styles.xml" style paths of a package.
std::string NormalisePath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (const auto& part : parts)
        result += (result.empty() ? "" : "/") + part;
    return result;
}

std::string ResolveTarget(const std::string& base, const std::string& target)
{
    if (!target.empty() && target[0] == '/')
        return NormalisePath(target.substr(1));
    return NormalisePath(base + target);
}

std::string RelsPathOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + name + ".rels";
}

std::string DirOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string SaveXml(const pugi::xml_document& doc)
{
    struct Writer : pugi::xml_writer
    {
        std::string text;
        void write(const void* data, size_t size) override
        {
            text.append(static_cast<const char*>(data), size);
        }
    } writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.text;
}

void LoadXml(pugi::xml_document& doc, const std::string& text, const std::string& part)
{
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result)
        throw EInOutError(
            Tr("Повреждённая часть книги «%1»: %2").arg(FromUtf8(part), Tr(result.description())));
}

// Text of a shared or inline string item: its <t> or the <t> of its runs, without phonetics.
std::string ItemText(const pugi::xml_node& item)
{
    if (pugi::xml_node t = item.child("t"))
        return t.text().get();
    std::string text;
    for (pugi::xml_node r : item.children("r"))
        text += r.child("t").text().get();
    return text;
}

bool IsDateFormatCode(const std::string& code)
{
    std::string plain;
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t close = code.find(']', i);
            if (close == std::string::npos)
                break;
            i = close;
        } else if (c == ';') {
            break; // the first section decides
        } else {
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (plain.find("general") != std::string::npos)
        return false;
    return plain.find_first_of("dmyhs") != std::string::npos;
}

bool IsBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

} // namespace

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
};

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
    std::unordered_map<std::string, int> stringIndex;
    std::vector<std::string> formulas;

    std::vector<int> xfNumFormat; // number format of every cell format
    std::map<int, std::string> numFormats;
    std::vector<signed char> xfIsDate; // -1 unknown
    std::map<int, int> dateStyleOf;    // cell format -> the same with a date format
    int dateNumFormat = -1;

    Sheet& ActiveSheet() { return *sheets.at(static_cast<size_t>(active)); }
    const Sheet& ActiveSheet() const { return *sheets.at(static_cast<size_t>(active)); }

    int AddString(std::string text)
    {
        const auto found = stringIndex.find(text);
        if (found != stringIndex.end())
            return found->second;
        const int index = static_cast<int>(strings.size());
        strings.push_back(text);
        richStrings.emplace_back();
        stringIndex.emplace(std::move(text), index);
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

namespace {

// ---------------------------------------------------------------------------------------
// Reading

std::string ReadZipEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size)
{
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        throw EInOutError(Tr("Ошибка чтения книги: %1").arg(Tr(zip_strerror(archive))));
    std::string data(static_cast<size_t>(size), '\0');
    const zip_int64_t read = size ? zip_fread(file, data.data(), size) : 0;
    zip_fclose(file);
    if (read < 0 || static_cast<zip_uint64_t>(read) != size)
        throw EInOutError(Tr("Ошибка чтения книги: повреждена часть архива"));
    return data;
}

std::map<std::string, std::string> ReadZip(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw EInOutError(Tr("Файл «%1» не найден").arg(path));
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        zip_error_t zerror;
        zip_error_init_with_code(&zerror, error);
        const QString text = Tr(zip_error_strerror(&zerror));
        zip_error_fini(&zerror);
        throw EInOutError(Tr("Файл «%1» не является книгой: %2").arg(path, text));
    }
    std::map<std::string, std::string> entries;
    try {
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !stat.name)
                continue;
            const std::string name = stat.name;
            if (name.empty() || name.back() == '/')
                continue;
            entries[name] = ReadZipEntry(archive, static_cast<zip_uint64_t>(i), stat.size);
        }
    } catch (...) {
        zip_discard(archive);
        throw;
    }
    zip_discard(archive);
    return entries;
}

std::vector<Relationship> ParseRels(const std::string& text)
{
    std::vector<Relationship> rels;
    pugi::xml_document doc;
    LoadXml(doc, text, "rels");
    for (pugi::xml_node r : doc.child("Relationships").children("Relationship"))
        rels.push_back({r.attribute("Id").value(), r.attribute("Type").value(), r.attribute("Target").value(),
                        r.attribute("TargetMode").value()});
    return rels;
}

std::string RelsText(const std::vector<Relationship>& rels)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& r : rels) {
        out += "<Relationship Id=\"";
        AppendEscaped(out, r.id, true);
        out += "\" Type=\"";
        AppendEscaped(out, r.type, true);
        out += "\" Target=\"";
        AppendEscaped(out, r.target, true);
        out += '"';
        if (!r.mode.empty()) {
            out += " TargetMode=\"";
            AppendEscaped(out, r.mode, true);
            out += '"';
        }
        out += "/>";
    }
    return out + "</Relationships>";
}

int ColumnOfRef(const char* ref, int& row)
{
    int col = 0;
    const char* p = ref;
    while (*p && std::isalpha(static_cast<unsigned char>(*p)))
        col = col * 26 + (std::toupper(static_cast<unsigned char>(*p++)) - 'A' + 1);
    row = std::atoi(p);
    return col;
}

void LoadSheetData(Package& pkg, Sheet& sheet)
{
    pugi::xml_node data = sheet.doc.child("worksheet").child("sheetData");
    if (!data)
        data = sheet.doc.child("worksheet").append_child("sheetData");
    struct Master
    {
        std::string text;
        int row, col;
    };
    std::map<std::string, Master> shared;
    int lastRow = 0;
    for (pugi::xml_node r : data.children("row")) {
        Row row;
        row.index = r.attribute("r") ? r.attribute("r").as_int() : lastRow + 1;
        if (row.index <= lastRow || row.index > kMaxRows)
            throw EInOutError(Tr("Повреждённый лист «%1»: неверный номер строки").arg(sheet.name));
        lastRow = row.index;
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
            if (t == "s") {
                const int index = v.text().as_int(-1);
                if (v && index >= 0 && index < static_cast<int>(pkg.strings.size()))
                    valueType = ctString, text = index;
            } else if (t == "inlineStr") {
                valueType = ctString, text = pkg.AddString(ItemText(c.child("is")));
            } else if (t == "str") {
                if (v)
                    valueType = ctString, text = pkg.AddString(v.text().get());
            } else if (t == "b") {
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
    data.remove_children();
}

// ---------------------------------------------------------------------------------------
// Rows and cells

Row* FindRow(Sheet& sheet, int index)
{
    auto it = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), index,
                               [](const Row& r, int i) { return r.index < i; });
    return it != sheet.rows.end() && it->index == index ? &*it : nullptr;
}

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

int RowStyle(const Row& row)
{
    const size_t at = row.attributes.find(" s=\"");
    if (at == std::string::npos || row.attributes.find("customFormat=\"1\"") == std::string::npos)
        return 0;
    return std::atoi(row.attributes.c_str() + at + 4);
}

Cell& TouchCell(Sheet& sheet, int row, int col)
{
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
        Fail(Tr("Неверный адрес ячейки: строка %1, столбец %2").arg(row).arg(col));
    auto r = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), row,
                              [](const Row& x, int i) { return x.index < i; });
    if (r == sheet.rows.end() || r->index != row) {
        Row fresh;
        fresh.index = row;
        r = sheet.rows.insert(r, std::move(fresh));
    }
    auto c = std::lower_bound(r->cells.begin(), r->cells.end(), col,
                              [](const Cell& x, int i) { return x.col < i; });
    if (c == r->cells.end() || c->col != col) {
        Cell fresh;
        fresh.col = col;
        fresh.style = RowStyle(*r);
        c = r->cells.insert(c, fresh);
    }
    return *c;
}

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

void CheckIndex(int value, int low, int high, const char* what)
{
    if (value < low || value > high)
        Fail(Tr("Неверный номер %1: %2").arg(Tr(what)).arg(value));
}

// ---------------------------------------------------------------------------------------
// Keeping references in step

bool SameSheetName(const std::string& a, const QString& b)
{
    return FromUtf8(a).compare(b, Qt::CaseInsensitive) == 0;
}

// Applies a row change to every reference of the workbook that points at sheet target.
void ForEachReference(Package& pkg, Sheet& target, const std::function<bool(Ref&)>& change)
{
    const std::string targetName = Utf8(target.name);
    for (auto& sheet : pkg.sheets) {
        if (pkg.formulaCells == 0)
            break;
        if (sheet->formulaCount == 0)
            continue;
        const bool own = sheet.get() == &target;
        for (Row& row : sheet->rows)
            for (Cell& cell : row.cells) {
                if (cell.type != ctFormula)
                    continue;
                std::string& text = pkg.formulas[static_cast<size_t>(cell.formula)];
                if (!own && text.find(targetName) == std::string::npos)
                    continue;
                text = TransformFormula(text, [&](std::string& name, Ref& ref) {
                    if (name.empty() ? !own : !SameSheetName(name, target.name))
                        return true;
                    return change(ref);
                });
            }
    }
    for (DefinedName& name : pkg.names) {
        if (name.formula.find(targetName) == std::string::npos)
            continue;
        name.formula = TransformFormula(name.formula, [&](std::string& sheetName, Ref& ref) {
            if (sheetName.empty() || !SameSheetName(sheetName, target.name))
                return true;
            return change(ref);
        });
    }
    // The sheet's own range lists and the formulas of its conditional formats and validations.
    pugi::xml_node ws = target.doc.child("worksheet");
    auto changeList = [&](pugi::xml_node node, const char* attribute) {
        pugi::xml_attribute a = node.attribute(attribute);
        if (!a)
            return true;
        const std::string list = TransformRangeList(a.value(), change);
        if (list != a.value())
            a.set_value(list.c_str());
        return !list.empty();
    };
    auto changeFormulas = [&](pugi::xml_node node) {
        for (pugi::xml_node f : node.children()) {
            const std::string tag = f.name();
            if (tag != "formula" && tag != "formula1" && tag != "formula2")
                continue;
            const std::string text = TransformFormula(f.text().get(), [&](std::string& name, Ref& ref) {
                return name.empty() || SameSheetName(name, target.name) ? change(ref) : true;
            });
            f.text().set(text.c_str());
        }
    };
    std::vector<pugi::xml_node> gone;
    if (pugi::xml_node merges = ws.child("mergeCells")) {
        for (pugi::xml_node m : merges.children("mergeCell")) {
            Ref ref;
            size_t end = 0;
            // The usual "A1:B2" is read once, and written only when it changes.
            pugi::xml_attribute a = m.attribute("ref");
            if (ParsePlainCellRange(a.value(), ref)) {
                const Ref before = ref;
                if (!change(ref)) {
                    a.set_value("");
                    gone.push_back(m);
                    continue;
                }
                if (!SameRef(before, ref))
                    a.set_value(RefText(ref).c_str());
                if (!ref.range || (ref.row1 == ref.row2 && ref.col1 == ref.col2))
                    gone.push_back(m);
                continue;
            }
            if (!changeList(m, "ref") || !ParseRef(m.attribute("ref").value(), 0, ref, end) || !ref.range ||
                (ref.row1 == ref.row2 && ref.col1 == ref.col2))
                gone.push_back(m);
        }
    }
    for (pugi::xml_node cf : ws.children("conditionalFormatting")) {
        if (!changeList(cf, "sqref"))
            gone.push_back(cf);
        for (pugi::xml_node rule : cf.children("cfRule"))
            changeFormulas(rule);
    }
    if (pugi::xml_node dvs = ws.child("dataValidations"))
        for (pugi::xml_node dv : dvs.children("dataValidation")) {
            if (!changeList(dv, "sqref"))
                gone.push_back(dv);
            changeFormulas(dv);
        }
    if (pugi::xml_node links = ws.child("hyperlinks"))
        for (pugi::xml_node link : links.children("hyperlink"))
            if (!changeList(link, "ref"))
                gone.push_back(link);
    if (pugi::xml_node filter = ws.child("autoFilter"))
        if (!changeList(filter, "ref"))
            gone.push_back(filter);
    for (pugi::xml_node node : gone)
        node.parent().remove_child(node);
    for (const char* container : {"mergeCells", "dataValidations", "hyperlinks"}) {
        pugi::xml_node node = ws.child(container);
        if (!node)
            continue;
        if (!node.first_child()) {
            ws.remove_child(node);
        } else if (node.attribute("count")) {
            node.attribute("count") = static_cast<int>(std::distance(node.begin(), node.end()));
        }
    }
}

void UpdateRowBreaks(Sheet& sheet, const std::function<int(int)>& move)
{
    pugi::xml_node breaks = sheet.doc.child("worksheet").child("rowBreaks");
    if (!breaks)
        return;
    std::vector<pugi::xml_node> gone;
    for (pugi::xml_node brk : breaks.children("brk")) {
        const int moved = move(brk.attribute("id").as_int());
        if (moved <= 0)
            gone.push_back(brk);
        else
            brk.attribute("id") = moved;
    }
    for (pugi::xml_node node : gone)
        breaks.remove_child(node);
    const int count =
        static_cast<int>(std::distance(breaks.children("brk").begin(), breaks.children("brk").end()));
    if (count == 0) {
        sheet.doc.child("worksheet").remove_child(breaks);
        return;
    }
    for (const char* name : {"count", "manualBreakCount"})
        if (breaks.attribute(name))
            breaks.attribute(name) = count;
}

// ---------------------------------------------------------------------------------------
// Writing

// rowText: the row's number in decimal, written once for all its cells. A cell without text
// of its own is put together in a buffer and appended at once.
void AppendCell(std::string& out, const Cell& cell, const char* rowText, size_t rowLength,
                const std::vector<int>& sst, const Package& pkg)
{
    char buffer[128];
    char* p = buffer;
    auto put = [&p](const char* text, size_t length) {
        std::memcpy(p, text, length);
        p += length;
    };
    char letters[8];
    size_t n = 0;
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
        p = std::to_chars(p, p + 32, cell.number).ptr;
        put("</v></c>", 8);
        break;
    case ctString:
        put(" t=\"s\"><v>", 10);
        p = std::to_chars(p, p + 12, sst[static_cast<size_t>(cell.text)]).ptr;
        put("</v></c>", 8);
        break;
    case ctBool:
        put(cell.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>", 19);
        break;
    case ctError:
        put(" t=\"e\"><v>", 10);
        out.append(buffer, static_cast<size_t>(p - buffer));
        AppendEscaped(out, pkg.strings[static_cast<size_t>(cell.text)], false);
        out.append("</v></c>", 8);
        return;
    case ctFormula:
        put("><f>", 4);
        out.append(buffer, static_cast<size_t>(p - buffer));
        AppendEscaped(out, pkg.formulas[static_cast<size_t>(cell.formula)], false);
        out.append("</f></c>", 8);
        return;
    }
    out.append(buffer, static_cast<size_t>(p - buffer));
}

std::string SheetText(Package& pkg, Sheet& sheet, bool selected, const std::vector<int>& sst)
{
    pugi::xml_node ws = sheet.doc.child("worksheet");
    int minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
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

    const std::string frame = SaveXml(sheet.doc);
    const size_t at = frame.find("<sheetData");
    const size_t close = at == std::string::npos ? at : frame.find('>', at);
    std::string out;
    out.reserve(frame.size() + sheet.rows.size() * 200);
    out.append(frame, 0, at);
    out += "<sheetData>";
    for (const Row& row : sheet.rows) {
        if (row.cells.empty() && row.attributes.empty())
            continue;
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

bool IsValidSheetName(const QString& name)
{
    if (name.isEmpty() || name.size() > 31 || name.startsWith(QLatin1Char('\'')) ||
        name.endsWith(QLatin1Char('\'')))
        return false;
    for (const QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            return false;
    return true;
}

} // namespace

} // namespace xlsx

using namespace xlsx;

TXlsxWorkbook::TXlsxWorkbook() = default;
TXlsxWorkbook::~TXlsxWorkbook() = default;

bool TXlsxWorkbook::IsOpen() const
{
    return m_package != nullptr;
}

void TXlsxWorkbook::Close()
{
    m_package.reset();
}

static Package& Need(const std::unique_ptr<Package>& package)
{
    if (!package)
        throw EProgramError(QStringLiteral("Книга не открыта"));
    return *package;
}

void TXlsxWorkbook::Open(const QString& path)
{
    auto pkg = std::make_unique<Package>();
    pkg->parts = ReadZip(path);
    auto take = [&pkg](const std::string& name) {
        auto it = pkg->parts.find(name);
        if (it == pkg->parts.end())
            throw EInOutError(Tr("В книге нет части «%1»").arg(FromUtf8(name)));
        std::string text = std::move(it->second);
        pkg->parts.erase(it);
        return text;
    };
    LoadXml(pkg->contentTypes, take("[Content_Types].xml"), "[Content_Types].xml");
    for (const Relationship& r : ParseRels(pkg->parts.count("_rels/.rels") ? pkg->parts["_rels/.rels"] : ""))
        if (EndsWith(r.type, kRelOfficeDocument))
            pkg->workbookPart = ResolveTarget("", r.target);
    if (pkg->workbookPart.empty())
        throw EInOutError(Tr("В файле нет книги"));
    const std::string base = DirOf(pkg->workbookPart);
    LoadXml(pkg->workbook, take(pkg->workbookPart), pkg->workbookPart);
    const std::string relsPart = RelsPathOf(pkg->workbookPart);
    pkg->workbookRels = ParseRels(take(relsPart));

    for (auto it = pkg->workbookRels.begin(); it != pkg->workbookRels.end();) {
        const std::string target = ResolveTarget(base, it->target);
        if (EndsWith(it->type, kRelStyles)) {
            pkg->stylesPart = target;
            LoadXml(pkg->styles, take(target), target);
        } else if (EndsWith(it->type, kRelSharedStrings)) {
            pkg->sharedStringsPart = target;
            pugi::xml_document sst;
            LoadXml(sst, take(target), target);
            for (pugi::xml_node si : sst.child("sst").children("si")) {
                const std::string text = ItemText(si);
                pkg->strings.push_back(text);
                std::string rich;
                if (si.child("r")) {
                    struct Writer : pugi::xml_writer
                    {
                        std::string text;
                        void write(const void* d, size_t n) override
                        {
                            text.append(static_cast<const char*>(d), n);
                        }
                    } writer;
                    si.print(writer, "", pugi::format_raw);
                    rich = writer.text;
                }
                pkg->richStrings.push_back(rich);
                pkg->stringIndex.emplace(text, static_cast<int>(pkg->strings.size() - 1));
            }
        } else if (EndsWith(it->type, kRelCalcChain)) {
            pkg->parts.erase(target); // cells move: the program that opens the file rebuilds it
            it = pkg->workbookRels.erase(it);
            continue;
        }
        ++it;
    }
    if (pkg->sharedStringsPart.empty())
        pkg->sharedStringsPart = base + "sharedStrings.xml";

    if (pugi::xml_node numFmts = pkg->styles.child("styleSheet").child("numFmts"))
        for (pugi::xml_node f : numFmts.children("numFmt"))
            pkg->numFormats[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
    for (pugi::xml_node xf : pkg->styles.child("styleSheet").child("cellXfs").children("xf"))
        pkg->xfNumFormat.push_back(xf.attribute("numFmtId").as_int());
    pkg->xfIsDate.assign(pkg->xfNumFormat.size(), -1);

    pugi::xml_node wb = pkg->workbook.child("workbook");
    pkg->date1904 = wb.child("workbookPr").attribute("date1904").as_bool();
    for (pugi::xml_node s : wb.child("sheets").children("sheet")) {
        auto sheet = std::make_unique<Sheet>();
        sheet->name = Tr(s.attribute("name").value());
        sheet->sheetId = s.attribute("sheetId").as_int();
        const std::string state = s.attribute("state").value();
        sheet->visibility = state == "veryHidden" ? Visibility::VeryHidden
                            : state == "hidden"   ? Visibility::Hidden
                                                  : Visibility::Visible;
        const std::string rid = s.attribute("r:id").value();
        auto rel = std::find_if(pkg->workbookRels.begin(), pkg->workbookRels.end(),
                                [&rid](const Relationship& r) { return r.id == rid; });
        if (rel == pkg->workbookRels.end() || !EndsWith(rel->type, kRelWorksheet))
            throw EInOutError(Tr("Лист «%1» не найден в книге").arg(sheet->name));
        sheet->part = ResolveTarget(base, rel->target);
        LoadXml(sheet->doc, take(sheet->part), sheet->part);
        if (!sheet->doc.child("worksheet"))
            throw EInOutError(Tr("Лист «%1» не является листом таблицы").arg(sheet->name));
        const std::string sheetRels = RelsPathOf(sheet->part);
        if (pkg->parts.count(sheetRels))
            sheet->rels = take(sheetRels);
        LoadSheetData(*pkg, *sheet);
        pkg->nameCount[FoldedName(sheet->name)] += 1;
        pkg->sheetParts.insert(sheet->part);
        pkg->maxSheetId = std::max(pkg->maxSheetId, sheet->sheetId);
        pkg->sheets.push_back(std::move(sheet));
    }
    if (pkg->sheets.empty())
        throw EInOutError(Tr("В книге нет листов"));
    pkg->workbookRels.erase(
        std::remove_if(pkg->workbookRels.begin(), pkg->workbookRels.end(),
                       [](const Relationship& r) { return EndsWith(r.type, kRelWorksheet); }),
        pkg->workbookRels.end());
    wb.remove_child("sheets");

    if (pugi::xml_node names = wb.child("definedNames")) {
        for (pugi::xml_node n : names.children("definedName")) {
            xlsx::DefinedName name;
            name.name = n.attribute("name").value();
            name.formula = n.text().get();
            if (n.attribute("localSheetId")) {
                const int local = n.attribute("localSheetId").as_int(-1);
                if (local < 0 || local >= static_cast<int>(pkg->sheets.size()))
                    continue;
                name.local = pkg->sheets[static_cast<size_t>(local)].get();
            }
            for (pugi::xml_attribute a : n.attributes()) {
                const std::string an = a.name();
                if (an != "name" && an != "localSheetId")
                    name.attributes.emplace_back(an, a.value());
            }
            pkg->names.push_back(std::move(name));
        }
        wb.remove_child(names);
    }
    pkg->active = 0; // the first sheet is active after opening, whatever the file says
    m_package = std::move(pkg);
}

void TXlsxWorkbook::Save(const QString& path)
{
    Package& pkg = Need(m_package);
    std::deque<std::string> buffers;
    std::vector<std::pair<std::string, const std::string*>> entries;
    auto add = [&](const std::string& name, std::string text) {
        buffers.push_back(std::move(text));
        entries.emplace_back(name, &buffers.back());
    };

    // Shared strings: only those the cells use, in the order of first use.
    std::vector<int> sst(pkg.strings.size(), -1);
    std::vector<int> order;
    size_t references = 0;
    for (auto& sheet : pkg.sheets)
        for (const Row& row : sheet->rows)
            for (const Cell& cell : row.cells)
                if (cell.type == ctString) {
                    ++references;
                    int& slot = sst[static_cast<size_t>(cell.text)];
                    if (slot < 0) {
                        slot = static_cast<int>(order.size());
                        order.push_back(cell.text);
                    }
                }

    const std::string base = DirOf(pkg.workbookPart);
    // Worksheet parts and their relationships.
    std::vector<Relationship> rels = pkg.workbookRels;
    std::set<std::string> usedIds;
    for (const auto& r : rels)
        usedIds.insert(r.id);
    // The first free "rId<1000 + i>"; ids are only added, so the search goes on where it stopped.
    int nextId = 1;
    auto newId = [&usedIds, &nextId]() {
        for (;; ++nextId) {
            const std::string id = "rId" + std::to_string(1000 + nextId);
            if (usedIds.insert(id).second)
                return id;
        }
    };
    const bool hasSharedStrings = std::any_of(
        rels.begin(), rels.end(), [](const Relationship& r) { return EndsWith(r.type, kRelSharedStrings); });
    if (!hasSharedStrings)
        rels.push_back({newId(), kSharedStringsRel, pkg.sharedStringsPart.substr(base.size()), ""});

    int active = pkg.active;
    if (pkg.sheets[static_cast<size_t>(active)]->visibility != Visibility::Visible) {
        for (size_t i = 0; i < pkg.sheets.size(); ++i)
            if (pkg.sheets[i]->visibility == Visibility::Visible) {
                active = static_cast<int>(i);
                break;
            }
    }

    pugi::xml_node wb = pkg.workbook.child("workbook");
    pugi::xml_node sheetsNode = wb.insert_child_after(
        "sheets", wb.child("bookViews") ? wb.child("bookViews") : wb.child("workbookPr"));
    if (!sheetsNode)
        sheetsNode = wb.prepend_child("sheets");
    for (size_t i = 0; i < pkg.sheets.size(); ++i) {
        Sheet& sheet = *pkg.sheets[i];
        const std::string id = newId();
        rels.push_back({id, kWorksheetRel, sheet.part.substr(base.size()), ""});
        pugi::xml_node s = sheetsNode.append_child("sheet");
        s.append_attribute("name") = Utf8(sheet.name).c_str();
        s.append_attribute("sheetId") = sheet.sheetId;
        if (sheet.visibility == Visibility::Hidden)
            s.append_attribute("state") = "hidden";
        else if (sheet.visibility == Visibility::VeryHidden)
            s.append_attribute("state") = "veryHidden";
        s.append_attribute("r:id") = id.c_str();
        add(sheet.part, SheetText(pkg, sheet, static_cast<int>(i) == active, sst));
        if (!sheet.rels.empty())
            add(RelsPathOf(sheet.part), sheet.rels);
    }
    pugi::xml_node namesNode;
    if (!pkg.names.empty()) {
        namesNode = wb.insert_child_after("definedNames", sheetsNode);
        for (const auto& name : pkg.names) {
            pugi::xml_node n = namesNode.append_child("definedName");
            n.append_attribute("name") = name.name.c_str();
            if (name.local) {
                for (size_t i = 0; i < pkg.sheets.size(); ++i)
                    if (pkg.sheets[i].get() == name.local)
                        n.append_attribute("localSheetId") = static_cast<int>(i);
            }
            for (const auto& a : name.attributes)
                n.append_attribute(a.first.c_str()) = a.second.c_str();
            n.text().set(name.formula.c_str());
        }
    }
    pugi::xml_node view = wb.child("bookViews").child("workbookView");
    if (view) {
        view.remove_attribute("activeTab");
        view.remove_attribute("firstSheet");
        view.append_attribute("activeTab") = active;
    }
    pugi::xml_node calc = wb.child("calcPr");
    if (!calc)
        calc = wb.insert_child_after("calcPr", namesNode ? namesNode : sheetsNode);
    calc.remove_attribute("fullCalcOnLoad");
    calc.append_attribute("fullCalcOnLoad") = "1";
    add(pkg.workbookPart, SaveXml(pkg.workbook));
    wb.remove_child(sheetsNode);
    if (namesNode)
        wb.remove_child(namesNode);
    add(RelsPathOf(pkg.workbookPart), RelsText(rels));

    std::string strings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
        std::to_string(references) + "\" uniqueCount=\"" + std::to_string(order.size()) + "\">";
    for (int index : order) {
        const std::string& rich = pkg.richStrings[static_cast<size_t>(index)];
        if (!rich.empty()) {
            strings += rich;
            continue;
        }
        const std::string& text = pkg.strings[static_cast<size_t>(index)];
        const bool keepBlanks = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                                                  std::isspace(static_cast<unsigned char>(text.back())) ||
                                                  text.find('\n') != std::string::npos);
        strings += keepBlanks ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        AppendEscaped(strings, text, false);
        strings += "</t></si>";
    }
    strings += "</sst>";
    add(pkg.sharedStringsPart, std::move(strings));
    if (!pkg.stylesPart.empty())
        add(pkg.stylesPart, SaveXml(pkg.styles));

    // Content types: one override per worksheet, shared strings declared, no calculation chain.
    pugi::xml_document types;
    types.reset(pkg.contentTypes);
    pugi::xml_node typesRoot = types.child("Types");
    std::vector<pugi::xml_node> stale;
    for (pugi::xml_node o : typesRoot.children("Override")) {
        const std::string type = o.attribute("ContentType").value();
        if (type == kWorksheetType || type == kSharedStringsType ||
            type.find("calcChain") != std::string::npos)
            stale.push_back(o);
    }
    for (pugi::xml_node o : stale)
        typesRoot.remove_child(o);
    auto addOverride = [&typesRoot](const std::string& part, const char* type) {
        pugi::xml_node o = typesRoot.append_child("Override");
        o.append_attribute("PartName") = ("/" + part).c_str();
        o.append_attribute("ContentType") = type;
    };
    for (auto& sheet : pkg.sheets)
        addOverride(sheet->part, kWorksheetType);
    addOverride(pkg.sharedStringsPart, kSharedStringsType);
    add("[Content_Types].xml", SaveXml(types));

    for (const auto& part : pkg.parts) {
        if (part.first == "docProps/app.xml") {
            // Its list of sheet titles would no longer match the workbook.
            add(part.first, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "extended-properties\"><Application>Statistika 3-ZhK</Application></Properties>");
            continue;
        }
        entries.emplace_back(part.first, &part.second);
    }
    std::stable_partition(entries.begin(), entries.end(),
                          [](const auto& e) { return e.first == "[Content_Types].xml"; });

    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw EInOutError(Tr("Не удалось создать файл «%1»").arg(path));
    for (const auto& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.second->data(), entry.second->size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.first.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                   : -1;
        if (index < 0) {
            const QString text = Tr(zip_strerror(archive));
            zip_source_free(source);
            zip_discard(archive);
            throw EInOutError(Tr("Ошибка записи файла «%1»: %2").arg(path, text));
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 kReportCompressionLevel);
    }
    if (zip_close(archive) != 0) {
        const QString text = Tr(zip_strerror(archive));
        zip_discard(archive);
        throw EInOutError(Tr("Ошибка записи файла «%1»: %2").arg(path, text));
    }
}

int TXlsxWorkbook::SheetCount() const
{
    return static_cast<int>(Need(m_package).sheets.size());
}

int TXlsxWorkbook::ActiveSheet() const
{
    return Need(m_package).active + 1;
}

void TXlsxWorkbook::SetActiveSheet(int sheet)
{
    Package& pkg = Need(m_package);
    CheckIndex(sheet, 1, static_cast<int>(pkg.sheets.size()), "листа");
    pkg.active = sheet - 1;
}

quintptr TXlsxWorkbook::SheetKey() const
{
    return reinterpret_cast<quintptr>(&Need(m_package).ActiveSheet());
}

QString TXlsxWorkbook::SheetName() const
{
    return Need(m_package).ActiveSheet().name;
}

int TXlsxWorkbook::SheetIndex(const QString& name) const
{
    const Package& pkg = Need(m_package);
    if (pkg.nameCount.value(FoldedName(name)) <= 0)
        return 0;
    for (size_t i = 0; i < pkg.sheets.size(); ++i)
        if (pkg.sheets[i]->name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i) + 1;
    return 0;
}

void TXlsxWorkbook::SetSheetName(const QString& name)
{
    Package& pkg = Need(m_package);
    Sheet& sheet = pkg.ActiveSheet();
    if (sheet.name == name)
        return;
    if (!IsValidSheetName(name))
        Fail(Tr("Недопустимое имя листа «%1»").arg(name));
    const int other = SheetIndex(name);
    if (other && other != pkg.active + 1)
        Fail(Tr("Лист с именем «%1» уже есть в книге").arg(name));
    const QString old = sheet.name;
    const std::string oldUtf8 = Utf8(old), newUtf8 = Utf8(name);
    auto rename = [&](std::string& text) {
        if (text.find(oldUtf8) == std::string::npos)
            return;
        text = TransformFormula(text, [&](std::string& sheetName, Ref&) {
            if (!sheetName.empty() && SameSheetName(sheetName, old))
                sheetName = newUtf8;
            return true;
        });
    };
    for (auto& s : pkg.sheets) {
        if (pkg.formulaCells == 0)
            break;
        if (s->formulaCount == 0)
            continue;
        for (Row& row : s->rows)
            for (Cell& cell : row.cells)
                if (cell.type == ctFormula)
                    rename(pkg.formulas[static_cast<size_t>(cell.formula)]);
    }
    for (auto& n : pkg.names)
        rename(n.formula);
    pkg.nameCount[FoldedName(sheet.name)] -= 1;
    pkg.nameCount[FoldedName(name)] += 1;
    sheet.name = name;
}

TXlsxWorkbook::Visibility TXlsxWorkbook::SheetVisibility() const
{
    return Need(m_package).ActiveSheet().visibility;
}

void TXlsxWorkbook::SetSheetVisibility(Visibility visibility)
{
    Need(m_package).ActiveSheet().visibility = visibility;
}

void TXlsxWorkbook::InsertSheetCopies(int source, int before, int count)
{
    Package& pkg = Need(m_package);
    CheckIndex(source, 1, static_cast<int>(pkg.sheets.size()), "листа");
    CheckIndex(before, 1, static_cast<int>(pkg.sheets.size()) + 1, "листа");
    if (count <= 0)
        return;
    const Sheet* activeSheet = &pkg.ActiveSheet();
    const Sheet& from = *pkg.sheets[static_cast<size_t>(source - 1)];
    std::set<std::string>& parts = pkg.sheetParts;
    int& maxId = pkg.maxSheetId;
    std::vector<std::unique_ptr<Sheet>> copies;
    for (int k = 0; k < count; ++k) {
        auto copy = std::make_unique<Sheet>();
        copy->doc.reset(from.doc);
        copy->rows = from.rows;
        copy->formulaCount = from.formulaCount;
        pkg.formulaCells += from.formulaCount;
        copy->visibility = from.visibility;
        copy->sheetId = ++maxId;
        const std::string dir = DirOf(from.part);
        // Parts are only ever added: the lowest free number never goes down.
        int& from1 = pkg.freePartFrom.try_emplace(dir, 1).first->second;
        for (int n = from1;; ++n) {
            const std::string part = dir + "sheet" + std::to_string(n) + ".xml";
            if (!parts.count(part) && !pkg.parts.count(part)) {
                copy->part = part;
                parts.insert(part);
                from1 = n + 1;
                break;
            }
        }
        for (int n = 2;; ++n) {
            QString suffix = QStringLiteral(" (%1)").arg(n);
            const QString name = from.name.left(31 - suffix.size()) + suffix;
            bool taken = SheetIndex(name) != 0;
            for (const auto& c : copies)
                taken = taken || c->name.compare(name, Qt::CaseInsensitive) == 0;
            if (!taken) {
                copy->name = name;
                break;
            }
        }
        // Each formula cell owns its text.
        for (Row& row : copy->rows)
            for (Cell& cell : row.cells)
                if (cell.type == ctFormula)
                    cell.formula = pkg.AddFormula(pkg.formulas[static_cast<size_t>(cell.formula)]);
        // Relationships: hyperlinks to the outside and printer settings come along; drawings,
        // comments and tables belong to one sheet and are left out of the copy.
        if (!from.rels.empty()) {
            std::vector<Relationship> kept;
            for (Relationship r : ParseRels(from.rels)) {
                if (EndsWith(r.type, kRelHyperlink) && r.mode == "External") {
                    kept.push_back(r);
                } else if (EndsWith(r.type, kRelPrinterSettings)) {
                    const std::string target = ResolveTarget(dir, r.target);
                    auto data = pkg.parts.find(target);
                    if (data == pkg.parts.end())
                        continue;
                    const std::string newPart = target + "." + std::to_string(copy->sheetId) + ".bin";
                    pkg.parts[newPart] = data->second;
                    r.target = "/" + newPart;
                    kept.push_back(r);
                }
            }
            pugi::xml_node ws = copy->doc.child("worksheet");
            for (const char* element : {"drawing", "legacyDrawing", "legacyDrawingHF", "tableParts",
                                        "picture", "oleObjects", "controls"})
                ws.remove_child(element);
            std::set<std::string> ids;
            for (const auto& r : kept)
                ids.insert(r.id);
            if (pugi::xml_node links = ws.child("hyperlinks")) {
                std::vector<pugi::xml_node> gone;
                for (pugi::xml_node link : links.children("hyperlink"))
                    if (link.attribute("r:id") && !ids.count(link.attribute("r:id").value()))
                        gone.push_back(link);
                for (auto node : gone)
                    links.remove_child(node);
            }
            if (pugi::xml_node setup = ws.child("pageSetup"))
                if (setup.attribute("r:id") && !ids.count(setup.attribute("r:id").value()))
                    setup.remove_attribute("r:id");
            copy->rels = kept.empty() ? std::string() : RelsText(kept);
        }
        // Names local to the source sheet are copied for the copy, pointing at the copy.
        const std::string copyName = Utf8(copy->name);
        std::vector<xlsx::DefinedName> localNames;
        for (const auto& n : pkg.names) {
            if (n.local != &from)
                continue;
            xlsx::DefinedName c = n;
            c.local = copy.get();
            c.formula = TransformFormula(n.formula, [&](std::string& sheetName, Ref&) {
                if (!sheetName.empty() && SameSheetName(sheetName, from.name))
                    sheetName = copyName;
                return true;
            });
            localNames.push_back(std::move(c));
        }
        pkg.names.insert(pkg.names.end(), localNames.begin(), localNames.end());
        copies.push_back(std::move(copy));
    }
    for (const auto& c : copies)
        pkg.nameCount[FoldedName(c->name)] += 1;
    pkg.sheets.insert(pkg.sheets.begin() + (before - 1), std::make_move_iterator(copies.begin()),
                      std::make_move_iterator(copies.end()));
    for (size_t i = 0; i < pkg.sheets.size(); ++i)
        if (pkg.sheets[i].get() == activeSheet)
            pkg.active = static_cast<int>(i);
}

int TXlsxWorkbook::RowCount() const
{
    const Sheet& sheet = Need(m_package).ActiveSheet();
    for (auto it = sheet.rows.rbegin(); it != sheet.rows.rend(); ++it)
        if (!it->cells.empty())
            return it->index;
    return 0;
}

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
    return r != sheet.rows.end() && r->index == row && !r->cells.empty() ? r->cells.back().col : 0;
}

QVariant TXlsxWorkbook::GetCellValue(int row, int col) const
{
    Package& pkg = Need(m_package);
    const Cell* cell = FindCell(pkg.ActiveSheet(), row, col);
    if (!cell)
        return QVariant();
    const CellType type = cell->type == ctFormula ? cell->cachedType : cell->type;
    switch (type) {
    case ctEmpty:
    case ctFormula:
        return QVariant();
    case ctString:
    case ctError:
        return FromUtf8(pkg.strings[static_cast<size_t>(cell->text)]);
    case ctBool:
        return cell->number != 0;
    case ctNumber:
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
        if (!std::isfinite(number))
            break;
        cell.type = ctNumber;
        cell.number = number;
        return;
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDateTime when = value.metaType().id() == QMetaType::QDate
                                   ? QDateTime(value.toDate(), QTime(0, 0))
                                   : value.toDateTime();
        if (!when.isValid())
            return;
        cell.type = ctNumber;
        cell.number = pkg.DateToSerial(when);
        cell.style = pkg.DateStyleFor(cell.style);
        return;
    }
    default:
        break;
    }
    cell.type = ctString;
    cell.text = pkg.AddString(CellUtf8(value.toString()));
}

void TXlsxWorkbook::SetCellFromString(int row, int col, const QString& text)
{
    const QString trimmed = text.trimmed();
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
    if (text.startsWith(QLatin1Char('=')))
        text.remove(0, 1);
    if (text.isEmpty())
        return;
    cell.type = ctFormula;
    cell.formula = pkg.AddFormula(Utf8(text));
    ++sheet.formulaCount;
    ++pkg.formulaCells;
}

void TXlsxWorkbook::InsertAndCopyRows(int first, int last, int dest, int count)
{
    Package& pkg = Need(m_package);
    Sheet& sheet = pkg.ActiveSheet();
    CheckIndex(first, 1, kMaxRows, "строки");
    CheckIndex(last, first, kMaxRows, "строки");
    CheckIndex(dest, 1, kMaxRows, "строки");
    if (dest > first && dest <= last)
        Fail(Tr("Строки %1-%2 нельзя вставить внутрь их самих").arg(first).arg(last));
    if (count <= 0)
        return;
    const int height = last - first + 1;
    const long long total = static_cast<long long>(height) * count;
    if (RowCount() + total > kMaxRows)
        Fail(Tr("На листе не хватает строк для вставки"));
    const int inserted = static_cast<int>(total);

    // 1. Room: every row from dest on, and every reference to it, moves down.
    for (Row& row : sheet.rows)
        if (row.index >= dest)
            row.index += inserted;
    ForEachReference(pkg, sheet, [dest, inserted](Ref& ref) {
        ShiftForInsert(ref, dest, inserted);
        return true;
    });
    UpdateRowBreaks(sheet, [dest, inserted](int id) { return id >= dest ? id + inserted : id; });

    // 2. The block, where it now lies, copied into the room.
    const int from = first >= dest ? first + inserted : first;
    const int to = from + height - 1;
    std::vector<Row> block;
    for (const Row& row : sheet.rows)
        if (row.index >= from && row.index <= to)
            block.push_back(row);
    std::vector<Row> fresh;
    fresh.reserve(block.size() * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const int offset = dest + k * height - from;
        for (const Row& source : block) {
            Row row = source;
            row.index += offset;
            for (Cell& cell : row.cells)
                if (cell.type == ctFormula) {
                    cell.formula = pkg.AddFormula(TransformFormula(
                        pkg.formulas[static_cast<size_t>(cell.formula)],
                        [offset](std::string&, Ref& ref) { return ShiftForCopy(ref, offset, 0); }));
                    ++sheet.formulaCount;
                    ++pkg.formulaCells;
                }
            fresh.push_back(std::move(row));
        }
    }
    if (!fresh.empty()) {
        auto at = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), dest,
                                   [](const Row& r, int i) { return r.index < i; });
        sheet.rows.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    }

    // 3. Merges, conditional formats and validations that lie inside the block come along.
    auto inBlock = [from, to](const Ref& ref) {
        return ref.kind == Ref::Cell && ref.row1 >= from && (ref.range ? ref.row2 : ref.row1) <= to;
    };
    pugi::xml_node ws = sheet.doc.child("worksheet");
    if (pugi::xml_node merges = ws.child("mergeCells")) {
        std::vector<Ref> found;
        for (pugi::xml_node m : merges.children("mergeCell")) {
            Ref ref;
            size_t end = 0;
            if (ParseRef(m.attribute("ref").value(), 0, ref, end) && inBlock(ref))
                found.push_back(ref);
        }
        for (int k = 0; k < count; ++k)
            for (Ref ref : found) {
                ShiftForCopy(ref, dest + k * height - from, 0);
                ref.absRow1 = ref.absRow2 = ref.absCol1 = ref.absCol2 = false;
                merges.append_child("mergeCell").append_attribute("ref") = RefText(ref).c_str();
            }
        if (merges.attribute("count"))
            merges.attribute("count") = static_cast<int>(std::distance(merges.begin(), merges.end()));
    }
    auto extendList = [&](pugi::xml_node node) {
        pugi::xml_attribute a = node.attribute("sqref");
        std::string list = a.value();
        std::string additions;
        TransformRangeList(list, [&](Ref& ref) {
            if (inBlock(ref))
                for (int k = 0; k < count; ++k) {
                    Ref copy = ref;
                    ShiftForCopy(copy, dest + k * height - from, 0);
                    additions += ' ' + RefText(copy);
                }
            return true;
        });
        list += additions;
        a.set_value(list.c_str());
    };
    for (pugi::xml_node cf : ws.children("conditionalFormatting"))
        extendList(cf);
    for (pugi::xml_node dv : ws.child("dataValidations").children("dataValidation"))
        extendList(dv);
}

void TXlsxWorkbook::DeleteRows(int row, int count)
{
    Package& pkg = Need(m_package);
    Sheet& sheet = pkg.ActiveSheet();
    CheckIndex(row, 1, kMaxRows, "строки");
    if (count <= 0)
        return;
    const int last = row + count - 1;
    auto begin = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), row,
                                  [](const Row& r, int i) { return r.index < i; });
    auto end =
        std::lower_bound(begin, sheet.rows.end(), last + 1, [](const Row& r, int i) { return r.index < i; });
    for (auto it = begin; it != end; ++it)
        for (const Cell& cell : it->cells)
            if (cell.type == ctFormula) {
                --sheet.formulaCount;
                --pkg.formulaCells;
            }
    sheet.rows.erase(begin, end);
    for (Row& r : sheet.rows)
        if (r.index > last)
            r.index -= count;
    ForEachReference(pkg, sheet, [row, count](Ref& ref) { return ShiftForDelete(ref, row, count); });
    UpdateRowBreaks(sheet,
                    [row, last, count](int id) { return id < row ? id : (id > last ? id - count : 0); });
}

QStringList TXlsxWorkbook::MergedRanges() const
{
    QStringList result;
    for (pugi::xml_node m :
         Need(m_package).ActiveSheet().doc.child("worksheet").child("mergeCells").children("mergeCell"))
        result.append(Tr(m.attribute("ref").value()));
    return result;
}

QStringList TXlsxWorkbook::ConditionalFormatRanges() const
{
    QStringList result;
    for (pugi::xml_node cf :
         Need(m_package).ActiveSheet().doc.child("worksheet").children("conditionalFormatting"))
        result.append(Tr(cf.attribute("sqref").value()));
    return result;
}

QStringList TXlsxWorkbook::ConditionalFormatFormulas() const
{
    QStringList result;
    for (pugi::xml_node cf :
         Need(m_package).ActiveSheet().doc.child("worksheet").children("conditionalFormatting"))
        for (pugi::xml_node rule : cf.children("cfRule"))
            for (pugi::xml_node f : rule.children("formula"))
                result.append(Tr(f.text().get()));
    return result;
}

QStringList TXlsxWorkbook::DataValidationRanges() const
{
    QStringList result;
    for (pugi::xml_node dv : Need(m_package)
                                 .ActiveSheet()
                                 .doc.child("worksheet")
                                 .child("dataValidations")
                                 .children("dataValidation"))
        result.append(Tr(dv.attribute("sqref").value()));
    return result;
}

QList<int> TXlsxWorkbook::RowBreaks() const
{
    QList<int> result;
    for (pugi::xml_node brk :
         Need(m_package).ActiveSheet().doc.child("worksheet").child("rowBreaks").children("brk"))
        result.append(brk.attribute("id").as_int());
    return result;
}

double TXlsxWorkbook::ColumnWidth(int col) const
{
    for (pugi::xml_node c :
         Need(m_package).ActiveSheet().doc.child("worksheet").child("cols").children("col"))
        if (col >= c.attribute("min").as_int() && col <= c.attribute("max").as_int())
            return c.attribute("width").as_double();
    return 0;
}

double TXlsxWorkbook::RowHeight(int row) const
{
    Package& pkg = Need(m_package);
    const Row* r = FindRow(pkg.ActiveSheet(), row);
    if (!r)
        return 0;
    const size_t at = r->attributes.find(" ht=\"");
    return at == std::string::npos ? 0 : std::atof(r->attributes.c_str() + at + 5);
}

QString TXlsxWorkbook::PageSetupAttribute(const QString& name) const
{
    const pugi::xml_node ws = Need(m_package).ActiveSheet().doc.child("worksheet");
    const std::string key = Utf8(name);
    for (const char* element : {"pageSetup", "printOptions", "pageMargins", "sheetPr"}) {
        pugi::xml_node node = ws.child(element);
        if (std::string(element) == "sheetPr")
            node = node.child("pageSetUpPr");
        if (node.attribute(key.c_str()))
            return Tr(node.attribute(key.c_str()).value());
    }
    return QString();
}

QString TXlsxWorkbook::DefinedName(const QString& name, bool local) const
{
    const Package& pkg = Need(m_package);
    const Sheet* sheet = local ? &pkg.ActiveSheet() : nullptr;
    const std::string key = Utf8(name);
    for (const auto& n : pkg.names)
        if (n.local == sheet && n.name == key)
            return FromUtf8(n.formula);
    return QString();
}

void TXlsxWorkbook::SetDefinedName(const QString& name, const QString& formula, bool local)
{
    Package& pkg = Need(m_package);
    const Sheet* sheet = local ? &pkg.ActiveSheet() : nullptr;
    const std::string key = Utf8(name);
    for (auto& n : pkg.names)
        if (n.local == sheet && n.name == key) {
            n.formula = Utf8(formula);
            return;
        }
    xlsx::DefinedName n;
    n.name = key;
    n.local = sheet;
    n.formula = Utf8(formula);
    pkg.names.push_back(n);
}
