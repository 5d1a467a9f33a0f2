/*
 * Table model over sSub with a single edit buffer. Open loads all rows in series order. SetCell
 * copies the edited row into m_buffer and marks it pending; data, IdAt, NameAt and IsUserRow read
 * through Shown, so the pending row shows the buffer. Post checks the row, stores it with INSERT
 * or UPDATE, writes it back into m_rows and moves it to its sorted place. Cancel drops the buffer
 * or the appended row. m_changed records any stored or deleted row for the dialog's caller.
 */
#include "SubjectsModel.h"

#include "data/DM.h"
#include "data/SqlLiterals.h"
#include "foundation/Errors.h"
#include "foundation/Guarded.h"
#include "foundation/Messages.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

// For example, a null series sorts before "ABC"; "abc" and "ABC" compare equal, so their order
// falls to the ID in SortedPosition.
bool SeriesLess(const QString& a, bool aNull, const QString& b, bool bNull)
{
    // The order of "ORDER BY Series" under the connection's NOCASE: empty series first.
    if (aNull != bNull)
        return aNull;
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

} // namespace

TSubjectsModel::TSubjectsModel(QObject* parent) : QAbstractTableModel(parent) {}

void TSubjectsModel::Open()
{
    beginResetModel();
    m_rows.clear();
    m_pendingRow = -1;
    m_inserting = false;
    m_modified = false;
    // Open clears m_changed but Close keeps it, so the flag can still be read after the window has
    // closed.
    m_changed = false;
    QSqlQuery rows = DM->DB.Select(QStringLiteral("SELECT ID, Name, Series FROM sSub ORDER BY Series, ID"));
    while (rows.next()) {
        Row row;
        row.id = VariantToIntDef(rows.value(0), 0);
        row.name = rows.value(1).toString();
        // A null series is kept apart from an empty one, because SeriesLess puts nulls first.
        row.seriesNull = rows.value(2).isNull();
        row.series = rows.value(2).toString();
        m_rows.append(row);
    }
    endResetModel();
}

void TSubjectsModel::Close()
{
    beginResetModel();
    m_rows.clear();
    m_pendingRow = -1;
    m_inserting = false;
    m_modified = false;
    endResetModel();
}

int TSubjectsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TSubjectsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const TSubjectsModel::Row& TSubjectsModel::Shown(int row) const
{
    // While a row is pending its cells show the buffer; m_rows keeps the stored values until Post
    // succeeds.
    return row == m_pendingRow ? m_buffer : m_rows.at(row);
}

QVariant TSubjectsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return QVariant();
    const Row& row = Shown(index.row());
    return index.column() == colSeries ? row.series : row.name;
}

QVariant TSubjectsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case colSeries:
        return QStringLiteral("Серия");
    case colName:
        return QStringLiteral("Субъект РФ");
    default:
        return QVariant();
    }
}

Qt::ItemFlags TSubjectsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only rows with an ID of at least kFirstUserId are editable; an appended row qualifies
    // because NextId never returns less.
    if (IsUserRow(index.row()))
        result |= Qt::ItemIsEditable;
    return result;
}

bool TSubjectsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Reached from the grid's editor: a failure is shown and the cell keeps its value.
    return RunGuarded([&] { return SetCell(index, value, role); }, false);
}

bool TSubjectsModel::SetCell(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    int row = index.row();
    const QString text = value.toString();
    const Row& shown = Shown(row);
    if (text == (index.column() == colSeries ? shown.series : shown.name))
        return true; // an editor closed without a change changes nothing
    // Editing another row while one is pending stores the pending one first; if that store fails,
    // the new edit is refused.
    if (m_pendingRow >= 0 && m_pendingRow != row) {
        // The ID is taken before posting because Post may move rows and shift this index.
        const int id = Shown(row).id;
        if (!Post())
            return false;
        // Posting moves the stored row to its place in series order.
        row = static_cast<int>(
            std::find_if(m_rows.cbegin(), m_rows.cend(), [id](const Row& r) { return r.id == id; }) -
            m_rows.cbegin());
    }
    if (m_pendingRow < 0) {
        // The first change to a stored row starts its buffer from the stored values.
        m_pendingRow = row;
        m_inserting = false;
        m_buffer = m_rows.at(row);
    }
    m_modified = true;
    if (index.column() == colSeries) {
        m_buffer.series = text;
        // A typed series, even an empty one, is no longer null.
        m_buffer.seriesNull = false;
    } else {
        m_buffer.name = text;
    }
    const QModelIndex changed = this->index(row, index.column());
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

int TSubjectsModel::NextId()
{
    // MAX over an empty table is NULL, the sum stays NULL and converts to 0, so the first user ID
    // is kFirstUserId.
    const int next = VariantToIntDef(DM->QueryValue(QStringLiteral("SELECT MAX(ID) + 1 FROM sSub")), 0);
    return std::max(kFirstUserId, next);
}

int TSubjectsModel::Append()
{
    // A pending row that cannot be stored blocks the append, and the caller gets -1.
    if (!Post())
        return -1;
    Row row;
    row.id = NextId();
    row.seriesNull = true;
    const int position = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), position, position);
    m_rows.append(row);
    m_buffer = row;
    m_pendingRow = position;
    m_inserting = true;
    // The row counts as unmodified, so a Post before any typing drops it instead of storing it.
    m_modified = false;
    endInsertRows();
    return position;
}

bool TSubjectsModel::CheckRow(Row& row) const
{
    row.name = TrimBlanks(row.name);
    row.series = TrimBlanks(row.series);
    // Length is counted after TrimBlanks; the series is checked before the name, so only the first
    // problem is shown.
    if (row.series.size() != 3) {
        ShowError(QStringLiteral("Длина серии лицензий должна составлять 3 символа!"));
        return false;
    }
    if (row.name.isEmpty()) {
        ShowError(QStringLiteral("Не заполнено поле \"Субъект РФ\"!"));
        return false;
    }
    row.seriesNull = false;
    return true;
}

void TSubjectsModel::StoreRow(const Row& row, bool inserting)
{
    // The short name of a user's subject is always its full name.
    if (inserting)
        DM->ExecSQL(QStringLiteral("INSERT INTO sSub (ID, Name, Name_s, Series) VALUES (") +
                    SqlValue(row.id) + QStringLiteral(", ") + SqlValue(row.name) + QStringLiteral(", ") +
                    SqlValue(row.name) + QStringLiteral(", ") + SqlValue(row.series) + QLatin1Char(')'));
    else
        DM->ExecSQL(QStringLiteral("UPDATE sSub SET Name = ") + SqlValue(row.name) +
                    QStringLiteral(", Name_s = ") + SqlValue(row.name) + QStringLiteral(", Series = ") +
                    SqlValue(row.series) + QStringLiteral(" WHERE ID = ") + SqlValue(row.id));
}

bool TSubjectsModel::Post()
{
    if (m_pendingRow < 0)
        return true;
    if (!m_modified) {
        // A row appended and left untouched is dropped, not stored.
        Cancel();
        return true;
    }
    // The check works on a copy; m_rows receives the row only once it has been stored.
    Row row = m_buffer;
    const bool checked = CheckRow(row);
    // The trimmed texts stay in the row, also when a check refused it.
    m_buffer.name = row.name;
    m_buffer.series = row.series;
    emit dataChanged(index(m_pendingRow, 0), index(m_pendingRow, ColumnCount - 1),
                     {Qt::DisplayRole, Qt::EditRole});
    if (!checked)
        return false;
    // Store errors are shown here and leave the row pending, just as a refused check does.
    try {
        StoreRow(row, m_inserting);
    } catch (const Exception& e) {
        ShowError(e.message());
        return false;
    }
    m_changed = true;
    const int from = m_pendingRow;
    m_rows[from] = row;
    m_pendingRow = -1;
    m_inserting = false;
    m_modified = false;
    // For example, with rows AAA(1), CCC(2), DDD(3) and row 2 changed to BBB, only AAA sorts
    // before it, so to = 1 and the row moves from 2 to 1.
    const int to = SortedPosition(row, from);
    if (to != from) {
        // QAbstractItemModel counts the destination before the move.
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
        m_rows.move(from, to);
        endMoveRows();
    }
    return true;
}

int TSubjectsModel::SortedPosition(const Row& row, int except) const
{
    // Counts the other rows that sort before the given row: those with a smaller series, or the
    // same series and a smaller ID.
    int position = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i == except)
            continue;
        const Row& other = m_rows.at(i);
        const bool before =
            SeriesLess(other.series, other.seriesNull, row.series, row.seriesNull) ||
            (!SeriesLess(row.series, row.seriesNull, other.series, other.seriesNull) && other.id < row.id);
        if (before)
            ++position;
    }
    return position;
}

void TSubjectsModel::Cancel()
{
    if (m_pendingRow < 0)
        return;
    const int row = m_pendingRow;
    // For an edited stored row, clearing m_pendingRow is enough: Shown reads m_rows again and the
    // buffer is ignored.
    m_pendingRow = -1;
    m_modified = false;
    if (m_inserting) {
        m_inserting = false;
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    } else {
        // Repaints the row with its stored values.
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole, Qt::EditRole});
    }
}

bool TSubjectsModel::DeleteRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    if (row == m_pendingRow) {
        // An appended row is only dropped; a changed one loses its changes before it goes.
        const bool inserting = m_inserting;
        Cancel();
        // The appended row is gone, and there is nothing in the database to delete.
        if (inserting)
            return false;
    }
    const int id = m_rows.at(row).id;
    // The check uses the stored ID, so delivered rows are refused whichever path asked for the
    // deletion.
    if (id < kFirstUserId) {
        ShowError(QStringLiteral("Можно удалять только те субъекты РФ, которые вы сами добавляли!"));
        return false;
    }
    try {
        // Licences of every subsoil user and every year count, not only the shown ones.
        const int users = VariantToIntDef(
            DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM LicenseInfo WHERE ID_Subject = ") +
                           SqlValue(id)),
            0);
        if (users > 0) {
            ShowError(
                QStringLiteral("Невозможно удалить выбранный субъект РФ, т.к. на него ссылаются лицензии!"));
            return false;
        }
        DM->ExecSQL(QStringLiteral("DELETE FROM sSub WHERE ID = ") + SqlValue(id));
    } catch (const Exception& e) {
        ShowError(e.message());
        return false;
    }
    m_changed = true;
    // A pending row after the deleted one moves up by one index.
    if (m_pendingRow > row)
        --m_pendingRow;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    return true;
}

QVariant TSubjectsModel::IdAt(int row) const
{
    // An appended row answers with its new ID from the buffer, though it is not stored yet.
    return row >= 0 && row < m_rows.size() ? QVariant(Shown(row).id) : QVariant();
}

QString TSubjectsModel::NameAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? Shown(row).name : QString();
}

bool TSubjectsModel::IsUserRow(int row) const
{
    return row >= 0 && row < m_rows.size() && Shown(row).id >= kFirstUserId;
}
