/*
 * Changes the active sheet's rows and keeps the rest of the workbook consistent with the change.
 * InsertAndCopyRows and DeleteRows first renumber or add entries in the sheet's sorted row list.
 * They then pass a Ref-changing callback to ForEachReference, which applies it to every formula,
 * defined name, merge, conditional format, validation, hyperlink and autofilter that points at the
 * sheet. When the callback returns false, the reference is gone and its node is removed.
 * UpdateRowBreaks renumbers the sheet's manual page breaks the same way. The formula counters
 * pkg.formulaCells and sheet.formulaCount let this work skip sheets, so every added or removed
 * formula cell must update both.
 */
#include "XlsxFormula.h"
#include "XlsxWorkbookInternal.h"

#include <functional>

// Rows inserted, copied and deleted, with every reference, merge and page break that
// points at them kept in step.
namespace xlsx {

namespace {

// Applies a row change to every reference of the workbook that points at sheet target.
void ForEachReference(Package& pkg, Sheet& target, const std::function<bool(Ref&)>& change)
{
    // The sheet name is used as a cheap substring filter: a formula on another sheet whose text
    // lacks this name cannot refer to the target, so it is not parsed.
    const std::string targetName = Utf8(target.name);
    for (auto& sheet : pkg.sheets) {
        // With no formula cells left in the workbook the sheet loop stops early, but defined names
        // and the target's own lists below are still processed.
        if (pkg.formulaCells == 0)
            break;
        if (sheet->formulaCount == 0)
            continue;
        // A frozen sheet is thawed only if its stored formulas mention the target, so sheets that
        // cannot be affected stay frozen.
        if (sheet->frozen) {
            if (!FrozenFormulasMention(pkg, *sheet, targetName))
                continue;
            Thaw(pkg, *sheet);
        }
        const bool own = sheet.get() == &target;
        for (Row& row : sheet->rows)
            for (Cell& cell : row.cells) {
                if (cell.type != ctFormula)
                    continue;
                std::string& text = pkg.formulas[static_cast<size_t>(cell.formula)];
                if (!own && text.find(targetName) == std::string::npos)
                    continue;
                text = TransformFormula(text, [&](std::string& name, Ref& ref) {
                    // On another sheet an unqualified reference means that sheet, and a reference
                    // qualified with a different sheet name is never the target; returning true
                    // keeps such references unchanged.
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
            // A defined name's reference counts only when it is qualified with the target's name;
            // unqualified ones are left alone.
            if (sheetName.empty() || !SameSheetName(sheetName, target.name))
                return true;
            return change(ref);
        });
    }
    // The sheet's own range lists and the formulas of its conditional formats and validations.
    pugi::xml_node ws = target.doc.child("worksheet");
    // Returns false only when the transformed list ends up empty, meaning every range in it was
    // deleted; a node without the attribute counts as kept.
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
    // Nodes to drop are gathered and removed after all the loops, so no children() iteration sees
    // its current node removed.
    std::vector<pugi::xml_node> gone;
    if (pugi::xml_node merges = ws.child("mergeCells")) {
        for (pugi::xml_node m : merges.children("mergeCell")) {
            Ref ref;
            size_t end = 0;
            // The usual "A1:B2" is read once, and written only when it changes.
            pugi::xml_attribute a = m.attribute("ref");
            // For a merge, a false result from change means it was deleted. A result that is no
            // longer a range, or that covers a single cell, is also dropped.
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
            // Any other ref form goes through the list path and is then re-parsed to apply the
            // same drop rules.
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
    // Emptied containers are removed, and a count attribute is refreshed only where the file
    // already had one; conditionalFormatting elements stand alone and need no container pass.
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

// move maps a break's row id to its new id, and a result of zero or less deletes the break.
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
} // namespace

} // namespace xlsx

using namespace xlsx;

// Inserts count copies of rows first..last before row dest. For first=2, last=3, dest=6, count=2:
// height is 2 and inserted is 4, rows 6 and up move to 10 and up, and the copies land at 6-7 and
// 8-9.
void TXlsxWorkbook::InsertAndCopyRows(int first, int last, int dest, int count)
{
    Package& pkg = Need(m_package);
    Sheet& sheet = pkg.ActiveSheet();
    CheckIndex(first, 1, kMaxRows, "строки");
    CheckIndex(last, first, kMaxRows, "строки");
    CheckIndex(dest, 1, kMaxRows, "строки");
    // dest == first is allowed, because the block then simply moves down past the copies.
    if (dest > first && dest <= last)
        Fail(Tr("Строки %1-%2 нельзя вставить внутрь их самих").arg(first).arg(last));
    if (count <= 0)
        return;
    const int height = last - first + 1;
    // The product is formed in long long so that a huge count cannot overflow int before the limit
    // check.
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
        // For each copy k, this is the row distance from the block's current position to the
        // copy's place.
        const int offset = dest + k * height - from;
        for (const Row& source : block) {
            Row row = source;
            row.index += offset;
            for (Cell& cell : row.cells)
                if (cell.type == ctFormula) {
                    cell.formula = pkg.AddFormula(TransformFormula(
                        pkg.formulas[static_cast<size_t>(cell.formula)],
                        [offset](std::string&, Ref& ref) { return ShiftForCopy(ref, offset, 0); }));
                    // Each new formula cell raises both counters, so ForEachReference's early
                    // exits stay correct.
                    ++sheet.formulaCount;
                    ++pkg.formulaCells;
                }
            fresh.push_back(std::move(row));
        }
    }
    if (!fresh.empty()) {
        // The rows are sorted by index, and after the shift none lies in dest..dest+inserted-1, so
        // inserting the ascending fresh rows at the first index >= dest keeps the order.
        auto at = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), dest,
                                   [](const Row& r, int i) { return r.index < i; });
        sheet.rows.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    }

    // 3. Merges, conditional formats and validations that lie inside the block come along.
    auto inBlock = [from, to](const Ref& ref) {
        // Only cell references lying wholly within the block's rows, at its current position, are
        // copied.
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
                // Absolute flags are cleared so that the merge ref is written in plain A1:B2 form.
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
        // Here TransformRangeList only walks the ranges: the callback changes nothing, its result
        // is discarded, and the copies are appended to the original list.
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
    // Because the rows are sorted by index, two binary searches bound the stored rows in
    // row..last; missing rows simply make the span shorter.
    auto begin = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), row,
                                  [](const Row& r, int i) { return r.index < i; });
    auto end =
        std::lower_bound(begin, sheet.rows.end(), last + 1, [](const Row& r, int i) { return r.index < i; });
    // Formula cells in the doomed rows are subtracted from both counters before the rows are
    // erased.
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
    // ShiftForDelete's false result removes references that lie entirely in the deleted rows.
    ForEachReference(pkg, sheet, [row, count](Ref& ref) { return ShiftForDelete(ref, row, count); });
    // Breaks inside the deleted rows map to 0 and are removed; breaks below them move up by count.
    UpdateRowBreaks(sheet,
                    [row, last, count](int id) { return id < row ? id : (id > last ? id - count : 0); });
}
