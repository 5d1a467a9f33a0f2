/*
 * Opens an .xlsx package into the in-memory model and writes it back. Open reads every zip entry
 * into a map and takes out the parts it models: content types, the workbook and its relationships,
 * styles, shared strings, each worksheet with its relationships. Whatever is left passes through
 * unchanged. It also removes the sheet list, the worksheet relationships and the defined names
 * from the workbook XML, and drops the calculation chain. Save rebuilds these from pkg.sheets and
 * pkg.names for the length of one write, builds the shared strings from the cells in order of
 * first use, and streams every entry through libzip.
 */
#include "XlsxWorkbook.h"

#include "XlsxWorkbookInternal.h"

#include <QFile>

#include <zip.h>

#include <deque>

namespace xlsx {

namespace {

// Relationship types are matched by suffix through EndsWith, so whatever comes before the suffix
// in the type URI is not checked.
const char* const kRelOfficeDocument = "/officeDocument";
const char* const kRelWorksheet = "/worksheet";
const char* const kRelStyles = "/styles";
const char* const kRelSharedStrings = "/sharedStrings";
const char* const kRelCalcChain = "/calcChain";
// Content types of overrides that Save removes and writes again for the current sheets and shared
// strings.
const char* const kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* const kSharedStringsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
// Full relationship types for the relationships Save adds itself.
const char* const kSharedStringsRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
const char* const kWorksheetRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

} // namespace

} // namespace xlsx

using namespace xlsx;

TXlsxWorkbook::TXlsxWorkbook() = default;
TXlsxWorkbook::~TXlsxWorkbook() = default;

// True only after an Open that succeeded and before Close.
bool TXlsxWorkbook::IsOpen() const
{
    return m_package != nullptr;
}

// Drops the whole package, written-out sheets included; after this, any call through Need raises
// EProgramError.
void TXlsxWorkbook::Close()
{
    m_package.reset();
}
// The package is built in a local and moved into m_package only at the end, so any EInOutError
// leaves an already open workbook as it was.
void TXlsxWorkbook::Open(const QString& path)
{
    auto pkg = std::make_unique<Package>();
    pkg->parts = ReadZip(path);
    // Removes the part from the map as it returns its text: what remains in parts at the end is
    // exactly what Save passes through. A missing part raises an error naming it.
    auto take = [&pkg](const std::string& name) {
        auto it = pkg->parts.find(name);
        if (it == pkg->parts.end())
            throw EInOutError(Tr("В книге нет части «%1»").arg(FromUtf8(name)));
        std::string text = std::move(it->second);
        pkg->parts.erase(it);
        return text;
    };
    LoadXml(pkg->contentTypes, take("[Content_Types].xml"), "[Content_Types].xml");
    // _rels/.rels is read without being taken, so it stays in parts and is written back as read.
    // When it is missing, the empty text gives no relationships and the check below fails. The
    // last officeDocument relationship wins.
    for (const Relationship& r : ParseRels(pkg->parts.count("_rels/.rels") ? pkg->parts["_rels/.rels"] : ""))
        if (EndsWith(r.type, kRelOfficeDocument))
            pkg->workbookPart = ResolveTarget("", r.target);
    if (pkg->workbookPart.empty())
        throw EInOutError(Tr("В файле нет книги"));
    // Targets of the workbook's relationships resolve against this folder; Save writes targets
    // relative to it by cutting its length off the part names.
    const std::string base = DirOf(pkg->workbookPart);
    LoadXml(pkg->workbook, take(pkg->workbookPart), pkg->workbookPart);
    const std::string relsPart = RelsPathOf(pkg->workbookPart);
    pkg->workbookRels = ParseRels(take(relsPart));

    // The calcChain branch erases its relationship and advances the iterator itself; only the
    // other branches reach ++it.
    for (auto it = pkg->workbookRels.begin(); it != pkg->workbookRels.end();) {
        const std::string target = ResolveTarget(base, it->target);
        if (EndsWith(it->type, kRelStyles)) {
            pkg->stylesPart = target;
            LoadXml(pkg->styles, take(target), target);
        } else if (EndsWith(it->type, kRelSharedStrings)) {
            pkg->sharedStringsPart = target;
            pugi::xml_document sst;
            LoadXml(sst, take(target), target);
            // Each si becomes the pool entry at its own shared-string position, so a cell's index
            // from the file is its pool index; that is why LoadSheetData gets no stringIds here.
            // Repeated texts keep their own pool entries.
            for (pugi::xml_node si : sst.child("sst").children("si")) {
                const std::string text = ItemText(si);
                pkg->strings.push_back(text);
                std::string rich;
                // Items with runs keep their raw XML, and Save writes it back as is to keep the
                // formatting; plain items get an empty rich text and are rebuilt from text.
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
                const StringIndex::Lookup at = pkg->stringIndex.Find(pkg->strings, text);
                if (at.index < 0) // a repeated text is found at its first place
                    pkg->stringIndex.Insert(at, static_cast<int>(pkg->strings.size() - 1));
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

    // numFormats maps custom format ids to their codes; xfNumFormat holds each cellXfs entry's id
    // in order, so a cell's style index selects it. xfIsDate caches IsDateStyle, with -1 until
    // asked.
    if (pugi::xml_node numFmts = pkg->styles.child("styleSheet").child("numFmts"))
        for (pugi::xml_node f : numFmts.children("numFmt"))
            pkg->numFormats[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
    for (pugi::xml_node xf : pkg->styles.child("styleSheet").child("cellXfs").children("xf"))
        pkg->xfNumFormat.push_back(xf.attribute("numFmtId").as_int());
    pkg->xfIsDate.assign(pkg->xfNumFormat.size(), -1);

    pugi::xml_node wb = pkg->workbook.child("workbook");
    // Chooses the serial day base in DateToSerial and SerialToDate.
    pkg->date1904 = wb.child("workbookPr").attribute("date1904").as_bool();
    for (pugi::xml_node s : wb.child("sheets").children("sheet")) {
        auto sheet = std::make_unique<Sheet>();
        sheet->name = Tr(s.attribute("name").value());
        sheet->sheetId = s.attribute("sheetId").as_int();
        // A missing or unknown state reads as Visible.
        const std::string state = s.attribute("state").value();
        sheet->visibility = state == "veryHidden" ? Visibility::VeryHidden
                            : state == "hidden"   ? Visibility::Hidden
                                                  : Visibility::Visible;
        const std::string rid = s.attribute("r:id").value();
        auto rel = std::find_if(pkg->workbookRels.begin(), pkg->workbookRels.end(),
                                [&rid](const Relationship& r) { return r.id == rid; });
        // The r:id must name a worksheet relationship; a missing id or another kind of sheet
        // raises an error.
        if (rel == pkg->workbookRels.end() || !EndsWith(rel->type, kRelWorksheet))
            throw EInOutError(Tr("Лист «%1» не найден в книге").arg(sheet->name));
        sheet->part = ResolveTarget(base, rel->target);
        LoadXml(sheet->doc, take(sheet->part), sheet->part);
        if (!sheet->doc.child("worksheet"))
            throw EInOutError(Tr("Лист «%1» не является листом таблицы").arg(sheet->name));
        const std::string sheetRels = RelsPathOf(sheet->part);
        // A sheet's relationships are optional and kept only as text.
        if (pkg->parts.count(sheetRels))
            sheet->rels = take(sheetRels);
        LoadSheetData(*pkg, *sheet);
        // Bookkeeping kept alongside the sheets: names are counted after FoldedName, so two names
        // differing only in case count together.
        pkg->nameCount[FoldedName(sheet->name)] += 1;
        pkg->sheetParts.insert(sheet->part);
        pkg->maxSheetId = std::max(pkg->maxSheetId, sheet->sheetId);
        pkg->sheets.push_back(std::move(sheet));
    }
    if (pkg->sheets.empty())
        throw EInOutError(Tr("В книге нет листов"));
    // Worksheet relationships and the sheets element go because Save makes them again from
    // pkg.sheets, in their current order and with fresh ids.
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
            // localSheetId is a position in the sheet list; a name with a value out of range or
            // unreadable (as_int gives -1) is dropped. The name holds the sheet pointer, so it
            // follows the sheet when positions change.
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
    WaitDeflated(pkg); // before anything changes: a failure leaves the workbook as it was
    // Parts are made one at a time while the archive is written: a sheet's XML exists only
    // while the archive reads it, and a written-out sheet goes in as it is.
    struct Entry
    {
        std::string name;
        // An entry fills exactly one of text, make and frozen; the loop that writes the entries
        // checks them in that order.
        const std::string* text = nullptr;
        std::function<std::string()> make;
        const FrozenSheet* frozen = nullptr;
    };
    // A deque keeps the strings in place as more are added, so the text pointers in entries stay
    // valid; a vector could reallocate under them.
    std::deque<std::string> buffers;
    std::vector<Entry> entries;
    auto add = [&](const std::string& name, std::string text) {
        buffers.push_back(std::move(text));
        entries.push_back({name, &buffers.back(), {}, nullptr});
    };

    // Shared strings: only those the cells use, in the order of first use.
    std::vector<int> sst(pkg.strings.size(), -1);
    std::vector<int> order;
    size_t references = 0;
    auto use = [&sst, &order](int text) {
        int& slot = sst[static_cast<size_t>(text)];
        if (slot < 0) {
            slot = static_cast<int>(order.size());
            order.push_back(text);
        }
    };
    for (auto& sheet : pkg.sheets) {
        if (sheet->frozen) {
            // A written-out sheet adds its recorded strings in their first-use order, giving the
            // same indices as walking its cells would.
            references += sheet->frozen->stringCells;
            for (int text : sheet->frozen->strings)
                use(text);
            continue;
        }
        for (const Row& row : sheet->rows)
            for (const Cell& cell : row.cells)
                if (cell.type == ctString) {
                    ++references;
                    use(cell.text);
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
            // Ids come out as "rId1001", "rId1002", ..., skipping any a kept relationship already
            // uses.
            const std::string id = "rId" + std::to_string(1000 + nextId);
            if (usedIds.insert(id).second)
                return id;
        }
    };
    const bool hasSharedStrings = std::any_of(
        rels.begin(), rels.end(), [](const Relationship& r) { return EndsWith(r.type, kRelSharedStrings); });
    // A file without shared strings gets the relationship here, with its target relative to base.
    if (!hasSharedStrings)
        rels.push_back({newId(), kSharedStringsRel, pkg.sharedStringsPart.substr(base.size()), ""});

    int active = pkg.active;
    // A hidden active sheet cannot be the selected one: the first visible sheet is taken instead;
    // if none is visible, the active one stays.
    if (pkg.sheets[static_cast<size_t>(active)]->visibility != Visibility::Visible) {
        for (size_t i = 0; i < pkg.sheets.size(); ++i)
            if (pkg.sheets[i]->visibility == Visibility::Visible) {
                active = static_cast<int>(i);
                break;
            }
    }
    // A written-out sheet whose shared-string indices changed since (a sheet before it gained
    // strings), or the selected one, is made again.
    for (size_t i = 0; i < pkg.sheets.size(); ++i) {
        Sheet& sheet = *pkg.sheets[i];
        if (!sheet.frozen)
            continue;
        // The selected sheet is always made again; any other is kept only while each recorded
        // string still gets the shared-string index it was written with.
        bool same = static_cast<int>(i) != active;
        for (size_t k = 0; same && k < sheet.frozen->strings.size(); ++k)
            same = sst[static_cast<size_t>(sheet.frozen->strings[k])] == sheet.frozen->sstIndex[k];
        if (!same)
            Thaw(pkg, sheet);
    }

    pugi::xml_node wb = pkg.workbook.child("workbook");
    // The sheets element goes after bookViews, or else after workbookPr; when neither exists the
    // insert gives a null node and it goes first.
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
        const bool selected = static_cast<int>(i) == active;
        // A live sheet's XML is made by SheetText only when the archive reads the entry; the
        // lambda holds pkg, sheet and sst by reference, so they must outlive zip_close.
        if (sheet.frozen)
            entries.push_back({sheet.part, nullptr, {}, sheet.frozen.get()});
        else
            entries.push_back(
                {sheet.part, nullptr,
                 [&pkg, &sheet, selected, &sst]() { return SheetText(pkg, sheet, selected, sst); }, nullptr});
        if (!sheet.rels.empty())
            add(RelsPathOf(sheet.part), sheet.rels);
    }
    pugi::xml_node namesNode;
    if (!pkg.names.empty()) {
        namesNode = wb.insert_child_after("definedNames", sheetsNode);
        for (const auto& name : pkg.names) {
            pugi::xml_node n = namesNode.append_child("definedName");
            n.append_attribute("name") = name.name.c_str();
            // The pointer becomes the sheet's current position again; when no sheet matches, no
            // localSheetId is written and the name is global.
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
        // activeTab is set to the selected position; firstSheet is dropped, so the tab bar starts
        // at the first sheet.
        view.remove_attribute("activeTab");
        view.remove_attribute("firstSheet");
        view.append_attribute("activeTab") = active;
    }
    pugi::xml_node calc = wb.child("calcPr");
    if (!calc)
        calc = wb.insert_child_after("calcPr", namesNode ? namesNode : sheetsNode);
    // Makes the spreadsheet program recalculate on opening, with the calculation chain dropped.
    calc.remove_attribute("fullCalcOnLoad");
    calc.append_attribute("fullCalcOnLoad") = "1";
    add(pkg.workbookPart, SaveXml(pkg.workbook));
    // The sheets and definedNames elements were needed only for serialization; taking them out
    // returns the workbook XML to its shape after Open, so a later Save does not add them twice.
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
        // Text with a leading or trailing blank, or holding a line break, is marked
        // xml:space="preserve" so readers keep its whitespace.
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
    // The content types are edited on a copy, so pkg.contentTypes stays as read for the next Save.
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
        // PartName is an absolute name inside the package, hence the leading slash.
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
        // Pass-through parts are referenced in place; map values keep their address while the map
        // is not changed.
        entries.push_back({part.first, &part.second, {}, nullptr});
    }
    // Content types go first in the archive; the stable partition keeps all other entries in their
    // order.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const Entry& e) { return e.name == "[Content_Types].xml"; });

    int error = 0;
    // ZIP_TRUNCATE drops any entries an existing file had; the entries are written when zip_close
    // runs.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw EInOutError(Tr("Не удалось создать файл «%1»").arg(path));
    for (const Entry& entry : entries) {
        zip_source_t* source = entry.text     ? TextSource(archive, *entry.text)
                               : entry.frozen ? DeflatedSource(archive, *entry.frozen)
                                              : LazySource(archive, entry.make);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                   : -1;
        if (index < 0) {
            const QString text = Tr(zip_strerror(archive));
            // On failure the source is freed here, and zip_discard closes the archive without
            // writing it.
            zip_source_free(source);
            zip_discard(archive);
            throw EInOutError(Tr("Ошибка записи файла «%1»: %2").arg(path, text));
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 kReportCompressionLevel);
    }
    // Lazy sources run inside zip_close, so a failure inside SheetText shows up here;
    // RethrowSourceFailure raises it, and otherwise libzip's message is reported.
    if (zip_close(archive) != 0) {
        const QString text = Tr(zip_strerror(archive));
        zip_discard(archive);
        RethrowSourceFailure();
        throw EInOutError(Tr("Ошибка записи файла «%1»: %2").arg(path, text));
    }
}
