#include "ReportDataset.h"

#include "app/Errors.h"
#include "data/Connection.h"
#include "data/RunFormats.h"

#include <QSqlQuery>
#include <QSqlRecord>

void TReportDataset::Open(const TConnection& connection, const QString& statement, const QVariantMap& parameters,
                          const QStringList& dateFields)
{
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
            if (dates.contains(i) && !value.isNull()) {
                const QDateTime when = RunFormats::VariantToDateTime(value);
                if (when.isValid())
                    value = when.time() == QTime(0, 0) ? QVariant(when.date()) : QVariant(when);
            }
            row.append(value);
        }
        rows.push_back(std::move(row));
    }
    SetRows(fields, std::move(rows));
}

void TReportDataset::SetRows(const QStringList& fields, std::vector<QVariantList> rows)
{
    m_fields = fields;
    m_index.clear();
    for (int i = fields.size() - 1; i >= 0; --i)
        m_index.insert(fields[i].toLower(), i);
    m_rows = std::move(rows);
    m_current = 0;
    m_open = true;
}

void TReportDataset::Close()
{
    m_fields.clear();
    m_index.clear();
    m_rows.clear();
    m_current = 0;
    m_open = false;
}

int TReportDataset::FieldIndex(const QString& name) const { return m_index.value(name.toLower(), -1); }

QVariant TReportDataset::Value(int field) const
{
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
