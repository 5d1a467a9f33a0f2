/*
 * Loads a query's result fully into memory and serves it through a current-record cursor. Open
 * reads the rows forward-only, converts the named date columns, then hands the rows to SetRows,
 * which builds the case-insensitive name index. TakeGroups splits the rows by a key column and
 * closes the dataset; Groups::Take then gives each key's rows to a dataset through SetRows, which
 * keeps its index when it gets the same shared field list again.
 */
#include "ReportDataset.h"

#include "data/Connection.h"
#include "data/RunFormats.h"
#include "foundation/Errors.h"

#include <QSqlQuery>
#include <QSqlRecord>

void TReportDataset::Open(const TConnection& connection, const QString& statement,
                          const QVariantMap& parameters, const QStringList& dateFields)
{
    // Closing first means a failed open leaves the dataset closed rather than holding the previous
    // rows.
    Close();
    if (!connection.IsConnected())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        throw EDatabaseError(TConnection::ErrorText(query));
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        query.bindValue(it.key(), it.value());
    if (!query.exec())
        throw EDatabaseError(TConnection::ErrorText(query));

    const QSqlRecord record = query.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(record.fieldName(i));
    // Date names match columns case-insensitively; a name the query lacks marks nothing.
    QSet<int> dates;
    for (const QString& name : dateFields)
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
                dates.insert(i);

    std::vector<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            QVariant value = query.value(i);
            // What does not read as a stored date is no date: never a number in a date cell.
            if (dates.contains(i) && !value.isNull())
                value = RunFormats::VariantToStoredDate(value);
            row.append(value);
        }
        rows.push_back(std::move(row));
    }
    SetRows(fields, std::move(rows));
}

void TReportDataset::SetRows(const QStringList& fields, std::vector<QVariantList> rows)
{
    // Comparing the shared data pointer catches repeated Groups::Take calls into one dataset: the
    // first call copies groups.fields, which shares its data, so later calls skip the rebuild.
    if (m_open && fields.constData() == m_fields.constData() && fields.size() == m_fields.size()) {
        // The same list of fields (shared): the name index stands.
        m_rows = std::move(rows);
        m_current = 0;
        return;
    }
    m_fields = fields;
    m_index.clear();
    m_exact.clear();
    // Filled from the last column back so that, of names equal but for case, the first column
    // wins: with "Name" at 0 and "NAME" at 3, both m_index and m_exact give 0.
    for (int i = fields.size() - 1; i >= 0; --i)
        m_index.insert(fields[i].toLower(), i);
    for (const QString& name : fields)
        m_exact.insert(name, m_index.value(name.toLower()));
    m_rows = std::move(rows);
    m_current = 0;
    m_open = true;
}

void TReportDataset::Close()
{
    m_fields.clear();
    m_index.clear();
    m_exact.clear();
    m_rows.clear();
    m_current = 0;
    m_open = false;
}

int TReportDataset::FieldIndex(const QString& name) const
{
    // Callers mostly spell a field as the query does: that needs no lower-casing.
    const auto exact = m_exact.constFind(name);
    if (exact != m_exact.constEnd())
        return exact.value();
    return m_index.value(name.toLower(), -1);
}

TReportDataset::Groups TReportDataset::TakeGroups(int keyField, bool dropKey)
{
    Groups groups;
    groups.fields = m_fields;
    if (dropKey)
        groups.fields.removeAt(keyField);
    for (QVariantList& row : m_rows) {
        // A null or non-numeric key reads as 0, so such rows join the group of key 0.
        const qint64 key = row.at(keyField).toLongLong();
        if (dropKey)
            row.removeAt(keyField);
        groups.rows[key].push_back(std::move(row));
    }
    Close();
    return groups;
}

void TReportDataset::Groups::Take(qint64 key, TReportDataset& into)
{
    const auto found = rows.find(key);
    // An absent key still sets the field list, so FieldIndex and FieldByName work on the empty
    // dataset.
    if (found == rows.end()) {
        into.SetRows(fields, {});
        return;
    }
    into.SetRows(fields, std::move(found->second));
    rows.erase(found);
}

QVariant TReportDataset::Value(int field) const
{
    // A position past the last record or an unknown column gives a null value, not an error.
    if (Eof() || field < 0 || field >= m_fields.size())
        return QVariant();
    return m_rows[static_cast<size_t>(m_current)].at(field);
}

QVariant TReportDataset::FieldByName(const QString& name) const
{
    const int field = FieldIndex(name);
    if (field < 0)
        throw EListError(QStringLiteral("Поле «%1» не найдено").arg(name));
    return Value(field);
}
