/*
 * Sheet-level operations of TXlsxWorkbook on the package reached through Need(m_package): count,
 * active sheet, names, visibility, copies, read-only queries of the active sheet's XML, and
 * defined names. Public sheet numbers are 1-based while pkg.active is 0-based. Renaming and
 * copying rewrite formula text through TransformFormula, qualifier by qualifier. Both keep
 * pkg.nameCount, a count per case-folded name, in step with the sheet names, so SheetIndex can
 * answer most misses without scanning.
 */
#include "XlsxFormula.h"
#include "XlsxWorkbookInternal.h"

// Sheets: order, names, visibility and copies; what a sheet carries besides cells; defined
// names.
namespace xlsx {

namespace {

// Relationship types are matched by these endings with EndsWith, whatever namespace precedes them.
const char* const kRelPrinterSettings = "/printerSettings";
const char* const kRelHyperlink = "/hyperlink";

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

// The address of the current Sheet serves as its key; it holds while the sheet exists, since
// sheets are kept by unique_ptr and inserting copies moves only the pointers.
quintptr TXlsxWorkbook::SheetKey() const
{
    return reinterpret_cast<quintptr>(&Need(m_package).Current());
}

QString TXlsxWorkbook::SheetName() const
{
    return Need(m_package).Current().name;
}

// The per-name count settles most misses without a scan; otherwise the first sheet matching
// ignoring case is returned, 1-based, and 0 means none.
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

// An unchanged name returns before validation. A change of case alone, such as "Data" to "DATA",
// is allowed because the match found is the current sheet itself.
void TXlsxWorkbook::SetSheetName(const QString& name)
{
    Package& pkg = Need(m_package);
    Sheet& sheet = pkg.Current();
    if (sheet.name == name)
        return;
    if (!IsValidSheetName(name))
        Fail(Tr("Недопустимое имя листа «%1»").arg(name));
    const int other = SheetIndex(name);
    if (other && other != pkg.active + 1)
        Fail(Tr("Лист с именем «%1» уже есть в книге").arg(name));
    const QString old = sheet.name;
    const std::string oldUtf8 = Utf8(old), newUtf8 = Utf8(name);
    // A formula whose text lacks the old name's bytes is left as it is; otherwise each sheet
    // qualifier equal to the old name, ignoring case, is replaced while every reference is kept.
    auto rename = [&](std::string& text) {
        if (text.find(oldUtf8) == std::string::npos)
            return;
        text = TransformFormula(text, [&](std::string& sheetName, Ref&) {
            if (!sheetName.empty() && SameSheetName(sheetName, old))
                sheetName = newUtf8;
            return true;
        });
    };
    // Sheets without formulas are skipped and the loop ends at once when the package has none; a
    // frozen sheet is thawed only when FrozenFormulasMention reports the old name.
    for (auto& s : pkg.sheets) {
        if (pkg.formulaCells == 0)
            break;
        if (s->formulaCount == 0)
            continue;
        if (s->frozen) {
            if (!FrozenFormulasMention(pkg, *s, oldUtf8))
                continue;
            Thaw(pkg, *s);
        }
        for (Row& row : s->rows)
            for (Cell& cell : row.cells)
                if (cell.type == ctFormula)
                    rename(pkg.formulas[static_cast<size_t>(cell.formula)]);
    }
    // Defined names, global and local alike, are rewritten too.
    for (auto& n : pkg.names)
        rename(n.formula);
    // The count moves from the old folded name to the new one, keeping SheetIndex's quick test
    // correct.
    pkg.nameCount[FoldedName(sheet.name)] -= 1;
    pkg.nameCount[FoldedName(name)] += 1;
    sheet.name = name;
}

TXlsxWorkbook::Visibility TXlsxWorkbook::SheetVisibility() const
{
    return Need(m_package).Current().visibility;
}

void TXlsxWorkbook::SetSheetVisibility(Visibility visibility)
{
    Need(m_package).Current().visibility = visibility;
}

// source must be a sheet number and before may be one past the last, which appends; a count of
// zero or less does nothing after the checks. The current sheet is remembered by address and found
// again after the insertion.
void TXlsxWorkbook::InsertSheetCopies(int source, int before, int count)
{
    Package& pkg = Need(m_package);
    CheckIndex(source, 1, static_cast<int>(pkg.sheets.size()), "листа");
    CheckIndex(before, 1, static_cast<int>(pkg.sheets.size()) + 1, "листа");
    if (count <= 0)
        return;
    const Sheet* activeSheet = &pkg.Current();
    Sheet& from = *pkg.sheets[static_cast<size_t>(source - 1)];
    Thaw(pkg, from);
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
        // The copy takes the lowest sheetN.xml in the source's directory that is neither a sheet
        // part nor a package part, and the next search starts just past it.
        for (int n = from1;; ++n) {
            const std::string part = dir + "sheet" + std::to_string(n) + ".xml";
            if (!parts.count(part) && !pkg.parts.count(part)) {
                copy->part = part;
                parts.insert(part);
                from1 = n + 1;
                break;
            }
        }
        // The name is the source's name plus " (n)", n from 2, with the base cut so the whole
        // stays within 31 units: "Report" gives "Report (2)", then "Report (3)". Copies made
        // earlier in this call are checked directly, since they enter nameCount only after the
        // loop.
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
                    // Printer settings get a private binary copy: for a resolved target T and a
                    // copy with sheetId 7 the new part is T.7.bin, given as an absolute target. A
                    // relationship whose part is absent from the package is dropped.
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
            // These elements refer to relationships the copy does not keep.
            for (const char* element : {"drawing", "legacyDrawing", "legacyDrawingHF", "tableParts",
                                        "picture", "oleObjects", "controls"})
                ws.remove_child(element);
            std::set<std::string> ids;
            for (const auto& r : kept)
                ids.insert(r.id);
            if (pugi::xml_node links = ws.child("hyperlinks")) {
                // Hyperlinks whose r:id was dropped are removed after the walk, so the iteration
                // is not disturbed; links without r:id stay.
                std::vector<pugi::xml_node> gone;
                for (pugi::xml_node link : links.children("hyperlink"))
                    if (link.attribute("r:id") && !ids.count(link.attribute("r:id").value()))
                        gone.push_back(link);
                for (auto node : gone)
                    links.remove_child(node);
            }
            // pageSetup loses its r:id when the printer settings did not come along.
            if (pugi::xml_node setup = ws.child("pageSetup"))
                if (setup.attribute("r:id") && !ids.count(setup.attribute("r:id").value()))
                    setup.remove_attribute("r:id");
            copy->rels = kept.empty() ? std::string() : RelsText(kept);
        }
        // Names local to the source sheet are copied for the copy, pointing at the copy.
        const std::string copyName = Utf8(copy->name);
        // Collected aside and appended after the walk, so pkg.names does not grow while it is
        // being iterated.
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
    if (static_cast<size_t>(before - 1) < pkg.sstWalked)
        pkg.sstWalked += copies.size(); // the same sheets stay walked; saving mends the rest
    pkg.sheets.insert(pkg.sheets.begin() + (before - 1), std::make_move_iterator(copies.begin()),
                      std::make_move_iterator(copies.end()));
    // Indices shift on insertion: with the current sheet at index 2, three copies inserted before
    // sheet 1 move it to index 5.
    for (size_t i = 0; i < pkg.sheets.size(); ++i)
        if (pkg.sheets[i].get() == activeSheet)
            pkg.active = static_cast<int>(i);
}
// This and the following queries read the XML kept for ActiveSheet(); an absent element yields an
// empty list, and attribute text is converted from UTF-8 with Tr.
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

// The first col element whose min..max span holds col gives the width; a column without one, or
// one without width, gives 0.
double TXlsxWorkbook::ColumnWidth(int col) const
{
    for (pugi::xml_node c :
         Need(m_package).ActiveSheet().doc.child("worksheet").child("cols").children("col"))
        if (col >= c.attribute("min").as_int() && col <= c.attribute("max").as_int())
            return c.attribute("width").as_double();
    return 0;
}

// The height is read from the row attributes kept by loading: ` ht="15.75" customHeight="1"` gives
// 15.75; a missing row or ht gives 0.
double TXlsxWorkbook::RowHeight(int row) const
{
    Package& pkg = Need(m_package);
    const Row* r = FindRow(pkg.ActiveSheet(), row);
    if (!r)
        return 0;
    const size_t at = r->attributes.find(" ht=\"");
    return at == std::string::npos ? 0 : std::atof(r->attributes.c_str() + at + 5);
}

// pageSetup, printOptions, pageMargins and sheetPr's pageSetUpPr are searched in that order and
// the first holding the attribute wins; none gives an empty string.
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

// local selects names scoped to the current sheet, otherwise workbook-level names with no sheet;
// names match byte for byte, case included.
QString TXlsxWorkbook::DefinedName(const QString& name, bool local) const
{
    const Package& pkg = Need(m_package);
    const Sheet* sheet = local ? &pkg.Current() : nullptr;
    const std::string key = Utf8(name);
    for (const auto& n : pkg.names)
        if (n.local == sheet && n.name == key)
            return FromUtf8(n.formula);
    return QString();
}

// A name already present in the same scope gets the new formula; otherwise a new name is appended.
void TXlsxWorkbook::SetDefinedName(const QString& name, const QString& formula, bool local)
{
    Package& pkg = Need(m_package);
    const Sheet* sheet = local ? &pkg.Current() : nullptr;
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
