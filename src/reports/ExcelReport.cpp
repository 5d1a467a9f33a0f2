/*
 * Fills a workbook template by replacing tags such as "<Sum>" in its text cells with values. For
 * each sheet it uses, TExcelReport builds an index of the cells still holding tags, lazily,
 * through Tags(). The index keeps those cells in row and column order, and for each lowercase tag
 * an ascending list of the positions of the cells holding it. The replace and fill methods write
 * the composed text back, and they drop a cell from the live set once no tag remains in it or a
 * typed value has overwritten it. Row and sheet copies and deletions pass through this class so
 * the index keeps pace with the workbook, FinishSheet closes a sheet to further tag calls, and
 * SaveAndOpen ends the report.
 */
#include "ExcelReport.h"

#include "data/FileNames.h"
#include "data/RunFormats.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/Progress.h"
#include "ReportDataset.h"
#include "ReportFiles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {
// Shared by every report; while it is empty, SetBusy does nothing.
std::function<void(bool)> g_busyCursor;

void SetBusy(bool busy)
{
    if (g_busyCursor)
        g_busyCursor(busy);
}

// The tag in lower case, as the index keeps it; reports mostly pass it so already.
QString LowerTag(const QString& tag)
{
    // Only a character in A–Z or outside ASCII can need lowering, so a tag free of them comes back
    // as the same string. Cyrillic text always goes through toLower.
    for (const QChar c : tag)
        if (c.unicode() >= 0x80 || (c.unicode() >= 'A' && c.unicode() <= 'Z'))
            return tag.toLower();
    return tag;
}
} // namespace

void TExcelReport::SetBusyCursorHandler(std::function<void(bool)> handler)
{
    g_busyCursor = std::move(handler);
}

// The name "report1" gets the fixed Russian title; any other template keeps its own name, which
// SaveAndOpen passes on when it delivers the file.
TExcelReport::TExcelReport(const QString& templateName)
    : m_name(templateName == QLatin1String("report1") ? QStringLiteral("Сводная таблица") : templateName)
{
    SetBusy(true);
    try {
        // Opens ProgramFolder + "templates/" + name + ".xdt" and makes sheet 1 active, so the
        // first Tags() call indexes sheet 1.
        m_workbook.Open(ProgramFolder() + QStringLiteral("templates/") + templateName +
                        QStringLiteral(".xdt"));
        m_workbook.SetActiveSheet(1);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Ошибка загрузки шаблона отчёта!"), ExceptionMessage(e));
        // A failed load rethrows, so the destructor never runs and the busy cursor has to be
        // cleared here.
        SetBusy(false);
        throw;
    }
    // The progress object is only created once the template has loaded.
    m_progress = ProgressFactory().CreateProgress();
}

// Pairs with the constructor: it closes the workbook, drops the progress object and clears the
// busy cursor.
TExcelReport::~TExcelReport()
{
    m_workbook.Close();
    m_progress.reset();
    SetBusy(false);
}

// Gives the text a value takes inside a cell. Null or invalid gives an empty string. Doubles and
// floats go through FormatFloat, and booleans become "TRUE" or "FALSE". A date-time exactly at
// midnight shows only its date; any other time adds hh:mm:ss, for example "14:05:09".
QString TExcelReport::ValueText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return RunFormats::FormatFloat(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
        return RunFormats::FormatDate(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        if (when.time() == QTime(0, 0))
            return RunFormats::FormatDate(when.date());
        return RunFormats::FormatDate(when.date()) + QLatin1Char(' ') +
               when.time().toString(QStringLiteral("hh:mm:ss"));
    }
    default:
        return value.toString();
    }
}

// Only doubles and floats change; they are rounded to hundredths. Example: 1.125 × 100 = 112.5,
// which nearbyint takes to the even 112, giving 1.12. A result of zero, such as 0.004 or -0.004,
// becomes a null value, so the cell is left blank.
QVariant TExcelReport::RoundedFieldValue(const QVariant& value)
{
    if (value.isNull())
        return QVariant();
    const int type = value.metaType().id();
    if (type != QMetaType::Double && type != QMetaType::Float)
        return value;
    // nearbyint rounds halves to the even neighbour in the default rounding mode. Dividing the
    // whole hundredths by 100 gives the double nearest to the decimal (217.95); multiplying by
    // 0.01 would leave noise in the last digit (217.95000000000002) that the workbook keeps.
    const double rounded = std::nearbyint(value.toDouble() * 100) / 100;
    if (rounded == 0)
        return QVariant();
    return rounded;
}

QString TExcelReport::CellText(int row, int col) const
{
    return ValueText(m_workbook.GetCellValue(row, col));
}

// Cuts cell text into literal pieces with an empty key and tag pieces whose key is the whole tag,
// brackets included, in lower case. Example: "Total: <Sum> rub" gives "Total: ", then "<Sum>" with
// key "<sum>", then " rub". A "<" with no later ">" ends the scan, and the rest stays literal.
std::vector<TExcelReport::Piece> TExcelReport::Split(const QString& text)
{
    std::vector<Piece> pieces;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), from);
        if (open < 0)
            break;
        qsizetype close = open + 1;
        while (close < text.size() && text[close] != QLatin1Char('>') && text[close] != QLatin1Char('<'))
            ++close;
        if (close >= text.size())
            break;
        // Example: "a<b<c>" first pushes "a<" as a literal, then "b" as a literal and "<c>" as a
        // tag; the merge below joins them into "a<b" and "<c>".
        if (text[close] == QLatin1Char('<') || close == open + 1) {
            // "<<Tag>" or "<>": the first "<" is plain text.
            if (open + 1 > from)
                pieces.push_back({text.mid(from, open + 1 - from), QString()});
            from = open + 1;
            continue;
        }
        if (open > from)
            pieces.push_back({text.mid(from, open - from), QString()});
        const QString tag = text.mid(open, close + 1 - open);
        pieces.push_back({tag, tag.toLower()});
        from = close + 1;
    }
    if (from < text.size())
        pieces.push_back({text.mid(from), QString()});
    // Merge neighbouring literal pieces, so that a cell without tags is one literal.
    std::vector<Piece> merged;
    for (Piece& piece : pieces) {
        if (!merged.empty() && piece.key.isEmpty() && merged.back().key.isEmpty())
            merged.back().text += piece.text;
        else
            merged.push_back(std::move(piece));
    }
    return merged;
}

// Pieces not yet replaced still carry their tag text, so unfilled tags stay visible in the cell.
QString TExcelReport::Compose(const TagCell& cell)
{
    QString text;
    for (const Piece& piece : cell.pieces)
        text += piece.text;
    return text;
}

// A replaced piece loses its key and can never match again. With all false, only the first
// occurrence changes. The result tells the caller whether anything changed and so needs writing.
bool TExcelReport::ReplacePieces(TagCell& cell, const QString& key, const QString& value, bool all)
{
    bool found = false;
    for (Piece& piece : cell.pieces) {
        if (piece.key != key)
            continue;
        piece.text = value;
        piece.key.clear();
        found = true;
        if (!all)
            break;
    }
    return found;
}

// The cell stays in the live set only while at least one tag piece is still unreplaced.
void TExcelReport::WriteText(TagCell& cell)
{
    m_workbook.SetCellValue(cell.row, cell.col, Compose(cell));
    cell.alive =
        std::any_of(cell.pieces.begin(), cell.pieces.end(), [](const Piece& p) { return !p.key.isEmpty(); });
}

// Returns the index of the active sheet, keyed by SheetKey, and throws if FinishSheet already
// closed that sheet. On first use it scans rows 1 to RowCount and, in each row, columns up to
// LastColumnInRow. It keeps string cells that contain at least one real tag, so the cells arrive
// already in row and column order.
TExcelReport::SheetTags& TExcelReport::Tags()
{
    const quintptr key = m_workbook.SheetKey();
    if (m_finished.count(key))
        throw EProgramError(QStringLiteral("Лист «%1» уже заполнен").arg(m_workbook.SheetName()));
    auto found = m_tags.find(key);
    if (found != m_tags.end())
        return found->second;
    SheetTags& tags = m_tags[key];
    const int rows = m_workbook.RowCount();
    for (int row = 1; row <= rows; ++row) {
        const int cols = m_workbook.LastColumnInRow(row);
        for (int col = 1; col <= cols; ++col) {
            const QVariant value = m_workbook.GetCellValue(row, col);
            if (value.metaType().id() != QMetaType::QString)
                continue;
            const QString text = value.toString();
            if (!text.contains(QLatin1Char('<')))
                continue;
            TagCell cell;
            cell.row = row;
            cell.col = col;
            cell.pieces = Split(text);
            if (std::any_of(cell.pieces.begin(), cell.pieces.end(),
                            [](const Piece& p) { return !p.key.isEmpty(); }))
                tags.cells.push_back(std::move(cell));
        }
    }
    Reindex(tags);
    return tags;
}

// Removes dead cells, which shifts positions, so byTag is always rebuilt from scratch. It then
// restores row and column order and lists every tag's cells.
void TExcelReport::Reindex(SheetTags& tags)
{
    tags.cells.erase(
        std::remove_if(tags.cells.begin(), tags.cells.end(), [](const TagCell& c) { return !c.alive; }),
        tags.cells.end());
    const auto before = [](const TagCell& a, const TagCell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    // Row operations leave the cells in order, or in two ordered runs (copies appended):
    // merging those gives what sorting would.
    const auto mid = std::is_sorted_until(tags.cells.begin(), tags.cells.end(), before);
    if (mid != tags.cells.end()) {
        if (std::is_sorted(mid, tags.cells.end(), before))
            std::inplace_merge(tags.cells.begin(), mid, tags.cells.end(), before);
        else
            std::stable_sort(tags.cells.begin(), tags.cells.end(), before);
    }
    tags.byTag.clear();
    tags.outOfOrder = false;
    // Copied cells share their keys' text: the lists are found by that text's address, and
    // by the key itself only when an address is new.
    std::unordered_map<const QChar*, size_t> slotOf;
    QHash<QString, size_t> slotOfKey;
    std::vector<QString> keys;
    std::vector<std::vector<int>> lists;
    for (int i = 0; i < static_cast<int>(tags.cells.size()); ++i) {
        const TagCell& cell = tags.cells[static_cast<size_t>(i)];
        for (const Piece& piece : cell.pieces)
            if (!piece.key.isEmpty()) {
                auto [at, fresh] = slotOf.try_emplace(piece.key.constData(), keys.size());
                size_t slot = at->second;
                if (fresh || keys[slot] != piece.key) {
                    const auto known = slotOfKey.constFind(piece.key);
                    if (known != slotOfKey.constEnd()) {
                        slot = known.value();
                    } else {
                        slot = keys.size();
                        slotOfKey.insert(piece.key, slot);
                        keys.push_back(piece.key);
                        lists.emplace_back();
                    }
                    if (fresh)
                        at->second = slot;
                }
                std::vector<int>& list = lists[slot];
                // A cell holding the same tag twice is listed once. Each list ascends by position
                // and so by row, which the binary search in ReplaceInRow depends on.
                if (list.empty() || list.back() != i)
                    list.push_back(i);
            }
    }
    tags.byTag.reserve(static_cast<qsizetype>(keys.size()));
    for (size_t k = 0; k < keys.size(); ++k)
        tags.byTag.insert(keys[k], std::move(lists[k]));
}

// Binary search on (row, column) that needs ordered cells, which is why callers reindex after
// deletions. It skips entries at that position that are no longer live and returns null if none is
// left.
TExcelReport::TagCell* TExcelReport::CellAt(SheetTags& tags, int row, int col)
{
    const auto before = [](const TagCell& cell, std::pair<int, int> at) {
        return cell.row != at.first ? cell.row < at.first : cell.col < at.second;
    };
    auto it = std::lower_bound(tags.cells.begin(), tags.cells.end(), std::pair(row, col), before);
    for (; it != tags.cells.end() && it->row == row && it->col == col; ++it)
        if (it->alive)
            return &*it;
    return nullptr;
}

// Replaces every occurrence of the tag in every live cell of the active sheet, with emptyText
// standing in for an empty value. The tag is matched regardless of case, and an unknown tag
// changes nothing. Order does not matter here, so no reindex is needed.
void TExcelReport::ReplaceInSheet(const QString& tag, const QString& value, const QString& emptyText)
{
    SheetTags& tags = Tags();
    const QString replacement = value.isEmpty() ? emptyText : value;
    const auto found = tags.byTag.constFind(LowerTag(tag));
    if (found == tags.byTag.constEnd())
        return;
    for (int index : found.value()) {
        TagCell& cell = tags.cells[static_cast<size_t>(index)];
        if (cell.alive && ReplacePieces(cell, found.key(), replacement, true))
            WriteText(cell);
    }
}

// Fills only the first live cell of the row, in column order, that holds the tag, and only its
// first occurrence there. A null value overwrites the whole cell with nullText, any other tags
// included. A string value is written as text. Any other value is set from the composed text, and
// if the workbook then keeps it as non-text, the cell leaves the live set.
void TExcelReport::ReplaceInRow(int row, const QString& tag, const QString& nullText, const QVariant& value)
{
    SheetTags& tags = Tags();
    // Deleted rows leave the cells out of row order: put them back before searching by row.
    if (tags.outOfOrder)
        Reindex(tags);
    const QString key = LowerTag(tag);
    const auto found = tags.byTag.constFind(key);
    if (found == tags.byTag.constEnd())
        return;
    // Cells are kept in row and column order: the row's cells are found by halving, and the
    // first live one wins.
    const std::vector<int>& list = found.value();
    // Finds the first list entry on the row; this works because both the list and the cells ascend
    // by row.
    auto at = std::lower_bound(list.begin(), list.end(), row, [&tags](int index, int wanted) {
        return tags.cells[static_cast<size_t>(index)].row < wanted;
    });
    TagCell* target = nullptr;
    for (; at != list.end() && tags.cells[static_cast<size_t>(*at)].row == row; ++at) {
        TagCell& cell = tags.cells[static_cast<size_t>(*at)];
        if (cell.alive && std::any_of(cell.pieces.begin(), cell.pieces.end(),
                                      [&key](const Piece& p) { return p.key == key; })) {
            target = &cell;
            break;
        }
    }
    if (!target)
        return;
    if (value.isNull() || !value.isValid()) {
        m_workbook.SetCellFromString(target->row, target->col, nullText);
        target->alive = false;
        return;
    }
    ReplacePieces(*target, key, ValueText(value), false);
    if (value.metaType().id() == QMetaType::QString) {
        WriteText(*target);
        return;
    }
    m_workbook.SetCellFromString(target->row, target->col, Compose(*target));
    if (!m_workbook.IsTextCell(target->row, target->col))
        target->alive = false;
}

// Every tag still present in a live cell becomes emptyText, which leaves those cells with no tags,
// so WriteText drops them from the live set.
void TExcelReport::ReplaceRemainingTags(const QString& emptyText)
{
    SheetTags& tags = Tags();
    for (TagCell& cell : tags.cells) {
        if (!cell.alive)
            continue;
        bool found = false;
        for (Piece& piece : cell.pieces)
            if (!piece.key.isEmpty()) {
                piece.text = emptyText;
                piece.key.clear();
                found = true;
            }
        if (found)
            WriteText(cell);
    }
}

// Frees the sheet's index and records its key, so any later tag call on this sheet throws from
// Tags().
void TExcelReport::FinishSheet()
{
    const quintptr key = m_workbook.SheetKey();
    m_tags.erase(key);
    m_finished.insert(key);
    m_workbook.FinishSheet();
}

// A linear pass over the tag's list that ignores order, so it works even while the index is out of
// row order.
bool TExcelReport::RowHasTag(int row, const QString& tag)
{
    SheetTags& tags = Tags();
    const auto found = tags.byTag.constFind(LowerTag(tag));
    if (found == tags.byTag.constEnd())
        return false;
    return std::any_of(found.value().begin(), found.value().end(), [&](int index) {
        const TagCell& cell = tags.cells[static_cast<size_t>(index)];
        return cell.alive && cell.row == row;
    });
}

// Maps each dataset field to the column on this row whose live cell holds "<fieldname>"; the first
// such cell in list order wins. A field with no such cell keeps a default entry, and entries whose
// Column is 0 are skipped. Partial marks a cell with more than the bare tag: for field "Sum",
// "Total <sum> rub" is 15 characters against 5, so it is partial.
void TExcelReport::MapRowFields(int row, const TReportDataset& dataset)
{
    SheetTags& tags = Tags();
    ColumnMap.assign(static_cast<size_t>(dataset.FieldCount()), TColumnMapEntry());
    for (int field = 0; field < dataset.FieldCount(); ++field) {
        const QString name = dataset.FieldName(field);
        const auto found = tags.byTag.constFind(QLatin1Char('<') + name.toLower() + QLatin1Char('>'));
        if (found == tags.byTag.constEnd())
            continue;
        for (int index : found.value()) {
            const TagCell& cell = tags.cells[static_cast<size_t>(index)];
            if (cell.row != row || !cell.alive)
                continue;
            TColumnMapEntry& entry = ColumnMap[static_cast<size_t>(field)];
            entry.Column = cell.col;
            entry.Partial = Compose(cell).size() > name.size() + 2;
            break;
        }
    }
}

// Uses the columns from MapRowFields on any row. A partial cell gets every occurrence of the tag
// replaced by the value's text. Any other mapped cell gets the rounded typed value written whole,
// so numbers and dates stay typed, and it leaves the live set. Taking the smaller of the field
// count and the map size keeps a map made for another dataset in range.
void TExcelReport::FillRow(int row, const TReportDataset& dataset)
{
    SheetTags& tags = Tags();
    if (tags.outOfOrder)
        Reindex(tags);
    const int fields = std::min(dataset.FieldCount(), static_cast<int>(ColumnMap.size()));
    for (int field = 0; field < fields; ++field) {
        const TColumnMapEntry& entry = ColumnMap[static_cast<size_t>(field)];
        if (entry.Column == 0)
            continue;
        const QVariant value = RoundedFieldValue(dataset.Value(field));
        TagCell* cell = CellAt(tags, row, entry.Column);
        if (entry.Partial) {
            const QString key = QLatin1Char('<') + dataset.FieldName(field).toLower() + QLatin1Char('>');
            if (cell) {
                if (ReplacePieces(*cell, key, ValueText(value), true))
                    WriteText(*cell);
            }
            continue;
        }
        m_workbook.SetCellValue(row, entry.Column, value);
        if (cell)
            cell->alive = false;
    }
}

// Inserts one copy of templateRow per record at dest and fills each copy from its record,
// numbering the rows through numberTag and calling afterRow after each one. It works from a
// snapshot of the template row, so no per-row index lookups are needed, and it reindexes once at
// the end.
void TExcelReport::FillRowCopies(int templateRow, int dest, TReportDataset& dataset, const QString& numberTag,
                                 const std::function<void()>& afterRow)
{
    SheetTags& tags = Tags();
    if (tags.outOfOrder)
        Reindex(tags);
    const int count = dataset.RecordCount();
    // The template row's live tag cells, in column order: what every copy starts from.
    std::vector<TagCell> pattern;
    for (const TagCell& cell : tags.cells)
        if (cell.alive && cell.row == templateRow)
            pattern.push_back(cell);

    m_workbook.InsertAndCopyRows(templateRow, templateRow, dest, count);
    if (count <= 0)
        return;
    // The copies occupy rows dest to dest + count − 1, so every indexed cell at or below dest
    // moves down by count.
    for (TagCell& cell : tags.cells)
        if (cell.row >= dest)
            cell.row += count;

    const QString numberKey = LowerTag(numberTag);
    const auto hasKey = [](const std::vector<Piece>& pieces, const QString& key) {
        return std::any_of(pieces.begin(), pieces.end(), [&key](const Piece& p) { return p.key == key; });
    };
    // Only the first occurrence in that cell is numbered, as ReplaceInRow would do.
    int numberCell = -1; // ReplaceInRow takes the first cell of the row with the tag
    for (size_t i = 0; i < pattern.size() && numberCell < 0; ++i)
        if (hasKey(pattern[i].pieces, numberKey))
            numberCell = static_cast<int>(i);
    // The mapped fields in FillRow's order, with the pattern cell at their column and their tag.
    struct Target
    {
        int field, column, cell;
        bool partial;
        QString key;
    };
    std::vector<Target> targets;
    const int fields = std::min(dataset.FieldCount(), static_cast<int>(ColumnMap.size()));
    for (int field = 0; field < fields; ++field) {
        const TColumnMapEntry& entry = ColumnMap[static_cast<size_t>(field)];
        if (entry.Column == 0)
            continue;
        int cell = -1;
        for (size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i].col == entry.Column)
                cell = static_cast<int>(i);
        // A partial target carries its lowercase tag so the key is built once rather than once per
        // record.
        targets.push_back({field, entry.Column, cell, entry.Partial,
                           entry.Partial
                               ? QLatin1Char('<') + dataset.FieldName(field).toLower() + QLatin1Char('>')
                               : QString()});
    }

    // Each copy's cells: alive as the tag index would keep them, their pieces copied from the
    // pattern only when a replacement changes them.
    struct State
    {
        // own is set once the row's pieces are copied from the pattern; until then the pattern's
        // pieces are read without copying.
        bool alive = true;
        bool own = false;
        std::vector<Piece> pieces;
    };
    std::vector<State> states(pattern.size());
    auto piecesOf = [&pattern, &states](size_t i) -> std::vector<Piece>& {
        State& state = states[i];
        if (!state.own) {
            state.pieces = pattern[i].pieces;
            state.own = true;
        }
        return state.pieces;
    };
    // Writes a pattern cell at the copy's row through WriteText and keeps the pieces and liveness
    // it leaves.
    auto writeText = [this, &pattern, &states](size_t i, int row) {
        State& state = states[i];
        TagCell cell;
        cell.row = row;
        cell.col = pattern[i].col;
        cell.pieces = std::move(state.pieces);
        WriteText(cell);
        state.pieces = std::move(cell.pieces);
        state.alive = cell.alive;
    };
    // As ReplacePieces: the tag's first piece, or all of them, becomes the value.
    auto replace = [](std::vector<Piece>& pieces, const QString& key, const QString& value, bool all) {
        for (Piece& piece : pieces)
            if (piece.key == key) {
                piece.text = value;
                piece.key.clear();
                if (!all)
                    break;
            }
    };
    std::vector<TagCell> kept;
    int row = dest;
    int number = 0;
    // row follows the records, starting at dest; the dataset is read from its first record to Eof.
    for (dataset.First(); !dataset.Eof(); dataset.Next(), ++row) {
        // Every copy starts again from the untouched pattern.
        for (State& state : states) {
            state.alive = true;
            state.own = false;
        }
        ++number;
        // The number goes in first, so a field tag in the same cell sees the already numbered
        // pieces.
        if (numberCell >= 0) {
            const size_t i = static_cast<size_t>(numberCell);
            replace(piecesOf(i), numberKey, QString::number(number), false);
            writeText(i, row);
        }
        for (const Target& target : targets) {
            const QVariant value = RoundedFieldValue(dataset.Value(target.field));
            State* state = target.cell >= 0 ? &states[static_cast<size_t>(target.cell)] : nullptr;
            if (target.partial) {
                // Skipped when there is no pattern cell at that column, when the cell was
                // overwritten earlier in this row, or when its tag is already gone; this matches
                // FillRow, which writes nothing when ReplacePieces finds no piece.
                if (!state || !state->alive)
                    continue;
                const size_t i = static_cast<size_t>(target.cell);
                if (!hasKey(state->own ? state->pieces : pattern[i].pieces, target.key))
                    continue;
                replace(piecesOf(i), target.key, ValueText(value), true);
                writeText(i, row);
                continue;
            }
            // A whole-cell field writes the typed value and takes the cell out of the live set for
            // this row.
            m_workbook.SetCellValue(row, target.column, value);
            if (state)
                state->alive = false;
        }
        // Only cells whose tags nothing filled stay indexed for this row, each at that row.
        for (size_t i = 0; i < states.size(); ++i)
            if (states[i].alive) {
                TagCell cell;
                cell.row = row;
                cell.col = pattern[i].col;
                cell.pieces = states[i].own ? std::move(states[i].pieces) : pattern[i].pieces;
                kept.push_back(std::move(cell));
            }
        // Called with the dataset still positioned on the record just written.
        if (afterRow)
            afterRow();
    }
    // The tags no field filled join the index in row order (Reindex merges them in).
    tags.cells.insert(tags.cells.end(), std::make_move_iterator(kept.begin()),
                      std::make_move_iterator(kept.end()));
    Reindex(tags);
}

// Copies sheet source count times before position before. If the source already has an index, each
// copy gets a copy of it, since the cells are identical. The sheet that was active stays active.
// Both sheet keys are read before the insertion shifts positions.
void TExcelReport::InsertSheetCopies(int source, int before, int count)
{
    const int active = m_workbook.ActiveSheet();
    m_workbook.SetActiveSheet(source);
    const quintptr sourceKey = m_workbook.SheetKey();
    m_workbook.SetActiveSheet(active);
    const quintptr activeKey = m_workbook.SheetKey();
    m_workbook.InsertSheetCopies(source, before, count);
    const auto indexed = m_tags.find(sourceKey);
    if (indexed != m_tags.end() && count > 0) {
        // Copying before inserting into m_tags matters because an insertion can rehash the map and
        // invalidate the found iterator; the last copy takes the original by move.
        SheetTags copy = indexed->second; // m_tags may rehash below
        for (int k = 0; k < count; ++k) {
            m_workbook.SetActiveSheet(before + k);
            if (k + 1 < count)
                m_tags[m_workbook.SheetKey()] = copy;
            else
                m_tags[m_workbook.SheetKey()] = std::move(copy);
        }
    }
    // The copies went in before position before: the active sheet moved by count if it was there
    // or after it (looked for among all sheets should that not hold).
    const int moved = active >= before ? active + count : active;
    if (moved >= 1 && moved <= m_workbook.SheetCount()) {
        m_workbook.SetActiveSheet(moved);
        if (m_workbook.SheetKey() == activeKey)
            return;
    }
    for (int i = 1; i <= m_workbook.SheetCount(); ++i) {
        m_workbook.SetActiveSheet(i);
        if (m_workbook.SheetKey() == activeKey)
            break;
    }
}

// Copies rows first to last count times at dest. Indexed cells at or below dest shift, and the
// source block's live cells are then duplicated at each copy's rows. Example: first 5, last 6,
// dest 8, count 3 gives height 2 and 6 inserted rows, with copies at 8–9, 10–11 and 12–13. With
// dest 3 instead, the source itself moves to rows 11–12.
void TExcelReport::InsertRowCopies(int first, int last, int dest, int count)
{
    m_workbook.InsertAndCopyRows(first, last, dest, count);
    const auto indexed = m_tags.find(m_workbook.SheetKey());
    if (indexed == m_tags.end() || count <= 0)
        return;
    SheetTags& tags = indexed->second;
    const int height = last - first + 1;
    const int inserted = height * count;
    for (TagCell& cell : tags.cells)
        if (cell.row >= dest)
            cell.row += inserted;
    const int from = first >= dest ? first + inserted : first;
    const int to = from + height - 1;
    // Copy after copy, so that the copies come in row order (Reindex merges them in).
    std::vector<const TagCell*> block;
    for (const TagCell& cell : tags.cells)
        if (cell.alive && cell.row >= from && cell.row <= to)
            block.push_back(&cell);
    std::vector<TagCell> copies;
    copies.reserve(block.size() * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        for (const TagCell* cell : block) {
            TagCell copy = *cell;
            copy.row = dest + k * height + (cell->row - from);
            copies.push_back(std::move(copy));
        }
    tags.cells.insert(tags.cells.end(), std::make_move_iterator(copies.begin()),
                      std::make_move_iterator(copies.end()));
    Reindex(tags);
}

// Cells on deleted rows are marked dead but stay in place, so the positions stored in byTag remain
// valid. Cells below move up: deleting rows 4–5 (row 4, count 2) turns row 9 into row 7.
void TExcelReport::DeleteRows(int row, int count)
{
    m_workbook.DeleteRows(row, count);
    const auto indexed = m_tags.find(m_workbook.SheetKey());
    if (indexed == m_tags.end() || count <= 0)
        return;
    SheetTags& tags = indexed->second;
    const int last = row + count - 1;
    for (TagCell& cell : tags.cells) {
        if (cell.row >= row && cell.row <= last)
            cell.alive = false;
        else if (cell.row > last)
            cell.row -= count;
    }
    // The tag lists keep their indices (lookups pass over cells that are no longer live);
    // the deleted cells now stand out of row order, so the next search by row or position
    // reindexes first.
    tags.outOfOrder = true;
}

// Can run only once; a second call throws EProgramError. With no target path, the file goes to a
// new temporary ".xlsx" and is handed to ReportFiles::Deliver under the report's name; with a
// path, it is only saved there. All indexes and finished-sheet marks are dropped, and the path
// used is returned.
QString TExcelReport::SaveAndOpen(const QString& targetPath)
{
    if (m_saved)
        throw EProgramError(QStringLiteral("Отчёт уже сохранён"));
    const QString path = targetPath.isEmpty() ? NewTempFileName(QStringLiteral(".xlsx")) : targetPath;
    m_workbook.Save(path);
    m_workbook.Close();
    m_saved = true;
    m_tags.clear();
    m_finished.clear();
    if (targetPath.isEmpty())
        ReportFiles::Deliver(path, m_name);
    return path;
}
