/*
 * Table model base for the per-licence tables: it reads one licence's rows through a subclass's
 * SELECT, holds each row as a field-to-value hash, and converts between stored values and the
 * texts cells show and take. Entries pass CheckEntry, which uses the kind of column and the
 * subclass hooks, and then SetValue. SetValue records the changed field on the row and raises the
 * data module's Modified flag. Post writes each inserted or changed row through WriteRow as one
 * UPDATE or INSERT inside one transaction, working on a copy so a failure leaves the pending edits
 * in place. Open must come before Reload, Post or CancelEdits do anything, and Close or CloseTable
 * ends that state.
 */
#include "LicenceTableModel.h"

#include "data/DM.h"
#include "data/RunFormats.h"
#include "data/SqlLiterals.h"
#include "foundation/Errors.h"
#include "foundation/Guarded.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"

#include <QBrush>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <charconv>
#include <cmath>
#include <string>

const QString TLicenceTableModel::kRefusedNumber =
    QStringLiteral("Вы ввели недопустимое значение! Пожалуйста, исправьте!");
const QString TLicenceTableModel::kBadDate = QStringLiteral("Введена неверная дата! Пожалуйста, исправьте!");
const QString TLicenceTableModel::kDateOutOfRange =
    QStringLiteral("Дата не должна выходить за пределы 1950-2999 годов!");

namespace {

const QString kDash = QStringLiteral("---");

// Null, invalid and blank-after-trimming values all count as empty, so an empty string read from
// the database and a missing value look alike everywhere.
bool IsEmptyValue(const QVariant& value)
{
    return value.isNull() || !value.isValid() || TrimBlanks(value.toString()).isEmpty();
}

// A stored number: a number column, or a number written as text by some older file.
bool NumberOf(const QVariant& value, double* number)
{
    // Numeric variants are taken as they are, but only when finite; any other type goes through
    // its trimmed text, so " 12,5 " parses when RunFormats accepts that form.
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        *number = value.toDouble();
        return std::isfinite(*number);
    default:
        return RunFormats::ParseFloat(TrimBlanks(value.toString()), number);
    }
}

// Builds the bound values as one comma-separated line for the query log, each one turned into text
// by SqlValue.
QString ValuesForLog(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& value : values)
        texts.append(SqlValue(value));
    return texts.join(QStringLiteral(", "));
}

} // namespace

// The column list is fixed for the model's life; rows come only from Open, Reload, AppendRow and
// RemoveRow.
TLicenceTableModel::TLicenceTableModel(QList<TColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

// The model is flat, so any valid parent has no children.
int TLicenceTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TLicenceTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QColor TLicenceTableModel::TitleBackground()
{
    return QColor(235, 237, 236);
}

QColor TLicenceTableModel::SilverBackground()
{
    return QColor(192, 192, 192);
}

// Only indices of this model inside the current row and column counts get data; others, including
// those left over from before a reset, give an empty variant.
QVariant TLicenceTableModel::data(const QModelIndex& index, int role) const
{
    if (!IsCell(index))
        return {};
    const TColumn& column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(index.row(), index.column());
    case Qt::EditRole:
        return EditText(index);
    // Silver wins over the title colour, so a silver title cell is painted silver.
    case Qt::BackgroundRole:
        if (IsSilver(index.row(), index.column()))
            return QBrush(SilverBackground());
        if (column.kind == TKind::Title)
            return QBrush(TitleBackground());
        return {};
    case Qt::ForegroundRole:
        // The title takes no focus (it is not enabled) but must not look disabled.
        if (column.kind == TKind::Title)
            return QBrush(QColor(Qt::black));
        return {};
    // Numbers are right-aligned, dates centred, and text and titles left-aligned.
    case Qt::TextAlignmentRole:
        switch (column.kind) {
        case TKind::Number:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        case TKind::Date:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        default:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
    default:
        return {};
    }
}

// Title cells get no enabled or selectable flag, so they take no focus or selection; other cells
// are editable unless IsReadOnly says otherwise for that row and column.
Qt::ItemFlags TLicenceTableModel::flags(const QModelIndex& index) const
{
    if (!IsCell(index))
        return Qt::NoItemFlags;
    if (m_columns.at(index.column()).kind == TKind::Title)
        return Qt::ItemNeverHasChildren;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (!IsReadOnly(index.row(), index.column()))
        result |= Qt::ItemIsEditable;
    return result;
}

// Only edit-role writes to editable cells get through; SetEntry runs inside RunGuarded, with false
// as the fallback result.
bool TLicenceTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return RunGuarded([&] { return SetEntry(index, value.toString()); }, false);
}

QVariant TLicenceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headings come from the columns; anything else falls back to the base
    // class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns.at(section).heading;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Checking the model pointer keeps indices from another model, or a proxy, from reaching into this
// one's rows.
bool TLicenceTableModel::IsCell(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.row() < m_rows.size() &&
           index.column() < m_columns.size();
}

// Gives the first column showing the field, or -1 when no column shows it.
int TLicenceTableModel::ColumnOf(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field == field)
            return i;
    return -1;
}

// An out-of-range row or a field the row lacks gives a null variant.
QVariant TLicenceTableModel::Value(int row, const QString& field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).values.value(field);
}

// A missing or unconvertible job type reads as 0.
int TLicenceTableModel::JobType(int row) const
{
    return VariantToIntDef(Value(row, QStringLiteral("ID_JobType")), 0);
}

// Both parts are trimmed before joining, so ("Depth ", " m") gives "Depth, m"; when either part is
// blank the title comes back untrimmed.
QString TLicenceTableModel::TitleWithUnit(const QVariant& title, const QVariant& unit)
{
    const QString text = TrimBlanks(title.toString());
    const QString unitText = TrimBlanks(unit.toString());
    if (text.isEmpty() || unitText.isEmpty())
        return title.toString();
    return text + QStringLiteral(", ") + unitText;
}

QString TLicenceTableModel::TitleOf(const TRow& row) const
{
    return row.values.value(QStringLiteral("Title")).toString();
}

// Empty dates and numbers show as the dash; a value that does not convert to a date or number
// shows its raw text rather than being hidden.
QString TLicenceTableModel::DisplayText(int row, int column) const
{
    const TColumn& col = m_columns.at(column);
    const QVariant value = m_rows.at(row).values.value(col.field);
    switch (col.kind) {
    case TKind::Title:
        return TitleOf(m_rows.at(row));
    case TKind::Text:
        return value.toString();
    case TKind::Date: {
        if (IsEmptyValue(value))
            return kDash;
        const QDate date = RunFormats::VariantToDate(value);
        return date.isValid() ? RunFormats::FormatDate(date) : value.toString();
    }
    case TKind::Number: {
        if (IsEmptyValue(value))
            return kDash;
        double number = 0;
        return NumberOf(value, &number) ? RunFormats::FormatFloat(number) : value.toString();
    }
    }
    return {};
}

// Same conversions as DisplayText, except that empty values give an empty text instead of the
// dash. SetEntry compares against this text to notice an entry left as it was.
QString TLicenceTableModel::EditText(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const TColumn& col = m_columns.at(index.column());
    const QVariant value = m_rows.at(index.row()).values.value(col.field);
    switch (col.kind) {
    case TKind::Title:
        return DisplayText(index.row(), index.column());
    case TKind::Text:
        return value.toString();
    case TKind::Date: {
        if (IsEmptyValue(value))
            return {};
        const QDate date = RunFormats::VariantToDate(value);
        return date.isValid() ? RunFormats::FormatDate(date) : value.toString();
    }
    case TKind::Number: {
        if (IsEmptyValue(value))
            return {};
        double number = 0;
        return NumberOf(value, &number) ? RunFormats::FormatFloat(number) : value.toString();
    }
    }
    return {};
}

// Date editors may only hold digits and dots, up to 10 characters, matching MaxLength; other
// columns have no pattern here and may be given one by subclasses.
QString TLicenceTableModel::EntryPattern(int column) const
{
    if (column >= 0 && column < m_columns.size() && m_columns.at(column).kind == TKind::Date)
        return QStringLiteral("[0-9.]{0,10}");
    return {};
}

int TLicenceTableModel::MaxLength(int column) const
{
    if (column >= 0 && column < m_columns.size() && m_columns.at(column).kind == TKind::Date)
        return 10;
    return 32767;
}

// Rows are ignored here; only title columns and out-of-range columns are read-only.
bool TLicenceTableModel::IsReadOnly(int, int column) const
{
    return column < 0 || column >= m_columns.size() || m_columns.at(column).kind == TKind::Title;
}

bool TLicenceTableModel::IsSilver(int, int) const
{
    return false;
}

int TLicenceTableModel::Decimals(int) const
{
    return -1;
}

// Accepts any text, storing what TextToVariant makes of it; subclasses may refuse text and set the
// message.
bool TLicenceTableModel::CheckText(int, const QString& text, QVariant* value, QString*) const
{
    *value = TextToVariant(text);
    return true;
}

void TLicenceTableModel::ValueChanged(int, const QString&) {}

void TLicenceTableModel::InsertValues(const TRow&, QStringList*, QVariantList*) const {}

bool TLicenceTableModel::PrepareRow(TRow&, QString*) const
{
    return true;
}

// The value is reset to null first, so a blank entry that is accepted stores no value.
bool TLicenceTableModel::CheckEntry(const QModelIndex& index, const QString& text, QVariant* value,
                                    QString* message) const
{
    *value = QVariant();
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return false;
    const TColumn& col = m_columns.at(index.column());
    const QString trimmed = TrimBlanks(text);
    switch (col.kind) {
    case TKind::Title:
        return false;
    case TKind::Text:
        return CheckText(index.column(), text, value, message);
    case TKind::Date: {
        if (trimmed.isEmpty())
            return true;
        // Dates are checked first for validity, then for the 1950 to 2999 range; for example
        // 31.02.2020 gives kBadDate and 01.01.1949 gives kDateOutOfRange.
        const QDate date = RunFormats::ParseDate(trimmed);
        if (!date.isValid()) {
            *message = kBadDate;
            return false;
        }
        if (date.year() < 1950 || date.year() > 2999) {
            *message = kDateOutOfRange;
            return false;
        }
        *value = date;
        return true;
    }
    case TKind::Number: {
        if (trimmed.isEmpty())
            return true;
        // The number must match the column's whole pattern, when it has one, and also parse;
        // failing either gives kRefusedNumber.
        const QString pattern = EntryPattern(index.column());
        double number = 0;
        if ((!pattern.isEmpty() &&
             !QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(trimmed).hasMatch()) ||
            !RunFormats::ParseFloat(trimmed, &number)) {
            *message = kRefusedNumber;
            return false;
        }
        if (trimmed.startsWith(QLatin1Char('-')))
            return true; // a text beginning with a dash stands for no value
        // Rounding depends on the row, so rows of different job types can keep different numbers
        // of places; -1 keeps the parsed value as it is.
        const int decimals = Decimals(index.row());
        *value = decimals >= 0 ? RoundHalfEven(number, decimals) : number;
        return true;
    }
    }
    return false;
}

// Editability is checked again, because SetEntry can also be reached from outside setData.
bool TLicenceTableModel::SetEntry(const QModelIndex& index, const QString& text)
{
    if (!(flags(index) & Qt::ItemIsEditable))
        return false;
    if (text == EditText(index))
        return true; // left as it was
    QVariant value;
    QString message;
    if (!CheckEntry(index, text, &value, &message)) {
        // A refusal with no message of its own is shown as the invalid-value message.
        ShowMsg(message.isEmpty() ? kRefusedNumber : message, QString(), mkWarning, mbOK);
        return false;
    }
    const QString field = m_columns.at(index.column()).field;
    // An entry that converts to the value already stored, such as "1,50" over 1.5, marks nothing
    // as changed and skips ValueChanged.
    if (SameValue(m_rows.at(index.row()).values.value(field), value))
        return true;
    SetValue(index.row(), field, value);
    ValueChanged(index.row(), field);
    return true;
}

// Writes one field into memory. The whole row is reported as changed, so every cell of that row
// repaints.
void TLicenceTableModel::SetValue(int row, const QString& field, const QVariant& value)
{
    TRow& target = m_rows[row];
    const auto existing = target.values.constFind(field);
    // Equal values still count as a change when only one side is null, so replacing an empty
    // string with null is recorded.
    if (existing != target.values.constEnd() && SameValue(existing.value(), value) &&
        existing.value().isNull() == value.isNull())
        return;
    target.values.insert(field, value);
    target.changed.insert(field);
    if (DM)
        DM->Modified = true;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Two empty values are equal, and an empty one never equals a filled one. When either side is a
// date, both are compared as dates, so a QDate equals the text of the same day. When either side
// is a double, both are compared as numbers. Otherwise their texts are compared.
bool TLicenceTableModel::SameValue(const QVariant& a, const QVariant& b)
{
    const bool aEmpty = IsEmptyValue(a);
    const bool bEmpty = IsEmptyValue(b);
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty;
    if (a.metaType().id() == QMetaType::QDate || b.metaType().id() == QMetaType::QDate) {
        const QDate da = RunFormats::VariantToDate(a);
        const QDate db = RunFormats::VariantToDate(b);
        return da.isValid() && da == db;
    }
    if (a.metaType().id() == QMetaType::Double || b.metaType().id() == QMetaType::Double) {
        double na = 0, nb = 0;
        return NumberOf(a, &na) && NumberOf(b, &nb) && na == nb;
    }
    return a.toString() == b.toString();
}

double TLicenceTableModel::RoundHalfEven(double value, int decimals)
{
    // Rounded in decimal on the shortest text of the value, so that an entered 1,15 is a
    // half like 2,5 is, although the binary value lies a little below it.
    if (!std::isfinite(value) || decimals < 0)
        return value;
    // With no precision given, std::to_chars writes the shortest fixed text that reads back as the
    // same double, e.g. "1.15" rather than a long binary expansion.
    char buffer[512];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (written.ec != std::errc())
        return value;
    std::string text(buffer, written.ptr);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.erase(0, 1);
    const size_t point = text.find('.');
    const std::string whole = point == std::string::npos ? text : text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    const size_t places = static_cast<size_t>(decimals);
    // A value with no more places than asked for is returned as it is.
    if (fraction.size() <= places)
        return value;
    // Worked example: 1.15 to 1 place gives kept "11" and next '5'; with nothing beyond and the
    // last digit odd it rounds up to "12", giving 1.2. For 2.5 to 0 places kept is "2", even, so
    // the result stays 2.
    std::string kept = whole + fraction.substr(0, places);
    const char next = fraction[places];
    const bool beyondHalf = fraction.find_first_not_of('0', places + 1) != std::string::npos;
    const bool odd = (kept.back() - '0') % 2 == 1;
    if (next > '5' || (next == '5' && (beyondHalf || odd))) {
        // The carry runs left over the nines: 9.96 to 1 place gives "99" which becomes "00" and
        // then "100", read back as 10.0.
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9')
            kept[static_cast<size_t>(i--)] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[static_cast<size_t>(i)];
    }
    std::string rounded = negative ? "-" : "";
    rounded += kept.substr(0, kept.size() - places);
    if (places > 0)
        rounded += "." + kept.substr(kept.size() - places);
    double result = value;
    // If from_chars fails, result keeps the input value.
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
    return result == 0 ? 0.0 : result; // no negative zero
}

// Gives no rows when there is no data module or no licence, and throws EDatabaseError when the
// statement fails to prepare or run. Each row keys its values by the result column names, with
// inserted false and no changed fields.
QList<TLicenceTableModel::TRow> TLicenceTableModel::ReadRows() const
{
    QList<TRow> rows;
    if (!DM || m_licenceId.isNull())
        return rows;
    QSqlQuery query(DM->DB.Database());
    query.setForwardOnly(true);
    if (!query.prepare(SelectStatement()))
        throw EDatabaseError(TConnection::ErrorText(query));
    query.bindValue(QStringLiteral(":ID_License"), m_licenceId);
    if (!query.exec())
        throw EDatabaseError(TConnection::ErrorText(query));
    while (query.next()) {
        const QSqlRecord record = query.record();
        TRow row;
        for (int i = 0; i < record.count(); ++i)
            row.values.insert(record.fieldName(i), query.value(i));
        rows.append(row);
    }
    return rows;
}

// m_licenceId is set before ReadRows because ReadRows binds it. The rows are read before the reset
// starts, so views keep showing the old rows until the new ones are ready.
void TLicenceTableModel::Open(const QVariant& licenceId)
{
    const QVariant id = licenceId.isNull() ? QVariant() : licenceId;
    QList<TRow> rows;
    if (!id.isNull()) {
        m_licenceId = id;
        rows = ReadRows();
    }
    beginResetModel();
    m_licenceId = id;
    m_open = !id.isNull();
    m_rows = rows;
    endResetModel();
}

// Replaces every row, pending edits included, which CancelEdits relies on.
void TLicenceTableModel::Reload()
{
    if (!m_open)
        return;
    const QList<TRow> rows = ReadRows();
    // When every row keeps its ID and job type at the same position, and none is a new row, the
    // rows are swapped in with dataChanged so views keep their current cell. Any other difference
    // resets the model.
    bool sameRows = rows.size() == m_rows.size();
    for (int i = 0; sameRows && i < rows.size(); ++i) {
        const TRow& now = rows.at(i);
        const TRow& before = m_rows.at(i);
        sameRows = !before.inserted &&
                   now.values.value(QStringLiteral("ID")) == before.values.value(QStringLiteral("ID")) &&
                   now.values.value(QStringLiteral("ID_JobType")) ==
                       before.values.value(QStringLiteral("ID_JobType"));
    }
    if (sameRows) {
        m_rows = rows;
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void TLicenceTableModel::Close()
{
    beginResetModel();
    m_rows.clear();
    m_licenceId = QVariant();
    m_open = false;
    endResetModel();
}

// True while any row is new or has a field waiting to be written.
bool TLicenceTableModel::IsEditing() const
{
    for (const TRow& row : m_rows)
        if (row.inserted || !row.changed.isEmpty())
            return true;
    return false;
}

// Valid dates are stored as ISO text (2024-03-05); invalid dates and blank strings are stored as
// NULL.
QVariant TLicenceTableModel::StoredForm(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().isValid() ? QVariant(value.toDate().toString(Qt::ISODate)) : QVariant();
    if (value.metaType().id() == QMetaType::QString && TrimBlanks(value.toString()).isEmpty())
        return QVariant();
    return value;
}

// PrepareRow has the last word before anything is built. A row with its own ID that is not new
// becomes an UPDATE of only its changed fields, keyed by [ID]; any other row becomes an INSERT.
// Values are bound in the order of the question marks.
bool TLicenceTableModel::WriteRow(TRow& row, QString* message, QString* details) const
{
    if (!PrepareRow(row, message))
        return false;
    const QVariant id = row.values.value(QStringLiteral("ID"));
    QString statement;
    QVariantList values;
    if (!row.inserted && !id.isNull()) {
        if (row.changed.isEmpty())
            return true;
        QStringList assignments;
        for (const QString& field : std::as_const(row.changed)) {
            assignments.append(QLatin1Char('[') + field + QStringLiteral("] = ?"));
            values.append(StoredForm(row.values.value(field)));
        }
        statement = QStringLiteral("UPDATE ") + TableName() + QStringLiteral(" SET ") +
                    assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE [ID] = ?");
        values.append(id);
    } else {
        QStringList fields;
        // The subclass's creation fields come first; changed fields it already listed are skipped,
        // so no column appears twice.
        InsertValues(row, &fields, &values);
        for (const QString& field : std::as_const(row.changed)) {
            if (fields.contains(field))
                continue;
            fields.append(field);
            values.append(StoredForm(row.values.value(field)));
        }
        QStringList marks;
        QStringList names;
        for (const QString& field : std::as_const(fields)) {
            names.append(QLatin1Char('[') + field + QLatin1Char(']'));
            marks.append(QStringLiteral("?"));
        }
        statement = QStringLiteral("INSERT INTO ") + TableName() + QStringLiteral(" (") +
                    names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                    marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    // The statement and its values are logged before running, so a failing query can be found in
    // the log.
    LogQuery(statement + QStringLiteral("\r\n-- ") + ValuesForLog(values));
    QSqlQuery query(DM->DB.Database());
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QVariant& value : std::as_const(values))
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        *message =
            QStringLiteral("Не удалось записать изменения таблицы \"") + Caption() + QStringLiteral("\".");
        *details = TConnection::ErrorText(query);
        WriteLogRaw(QStringLiteral("!!! Во время выполнения запроса произошла ошибка !!!"));
        return false;
    }
    // After an INSERT the row takes the database's new key, so the next Post updates that row
    // instead of inserting it again.
    if (row.inserted || id.isNull())
        row.values.insert(QStringLiteral("ID"), query.lastInsertId());
    row.inserted = false;
    row.changed.clear();
    return true;
}

// With no data module the post fails without a message. If the transaction cannot be started, the
// rows are still written one by one, with nothing to commit or roll back.
bool TLicenceTableModel::Post(bool showError)
{
    if (!IsEditing())
        return true;
    if (!DM)
        return false;
    QSqlDatabase db = DM->DB.Database();
    const bool inTransaction = db.transaction();
    // Rows are written on a copy, so a failed write or commit leaves m_rows, with their inserted
    // and changed marks, as they were for another try.
    QList<TRow> rows = m_rows;
    QString message;
    QString details;
    bool ok = true;
    for (TRow& row : rows) {
        if (!row.inserted && row.changed.isEmpty())
            continue;
        if (!WriteRow(row, &message, &details)) {
            ok = false;
            break;
        }
    }
    if (ok && inTransaction && !db.commit()) {
        ok = false;
        message =
            QStringLiteral("Не удалось записать изменения таблицы \"") + Caption() + QStringLiteral("\".");
        details = db.lastError().text();
    }
    if (!ok) {
        if (inTransaction)
            db.rollback();
        if (showError)
            ShowError(message, details);
        return false;
    }
    // Only after a full success does the model take the copies whose keys and change marks were
    // updated.
    m_rows = rows;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit Posted();
    return true;
}

void TLicenceTableModel::CancelEdits()
{
    if (m_open)
        Reload();
}

// The table is closed even when the post fails; the result tells whether the pending edits were
// written.
bool TLicenceTableModel::CloseTable()
{
    bool ok = true;
    if (IsEditing()) {
        ok = Post(true);
        if (!ok)
            CancelEdits();
    }
    Close();
    return ok;
}

// Adds a row at the end and tells the views; whether it counts as new depends on the inserted flag
// it comes with.
void TLicenceTableModel::AppendRow(const TRow& row)
{
    const int at = rowCount();
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append(row);
    endInsertRows();
}

// Rows outside the list are ignored.
void TLicenceTableModel::RemoveRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}
