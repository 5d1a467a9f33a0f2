#include "KeyValCollection.h"

#include "foundation/Errors.h"
#include "SqlLiterals.h"

#include <QStringList>

int TKeyValCollection::IndexOf(const QString& key) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_entries.at(i).first == key)
            return i;
    return -1;
}

void TKeyValCollection::SetValue(const QString& name, const QVariant& value)
{
    const QString key = name.toUpper();
    const int index = IndexOf(key);
    if (index >= 0)
        m_entries[index].second = value;
    else
        m_entries.append({key, value});
}

QVariant TKeyValCollection::GetValue(const QString& name) const
{
    const int index = IndexOf(name.toUpper());
    if (index < 0)
        throw EListError(QStringLiteral("List index out of bounds (-1)"));
    return m_entries.at(index).second;
}

bool TKeyValCollection::Contains(const QString& name) const
{
    return IndexOf(name.toUpper()) >= 0;
}

QString TKeyValCollection::FieldList() const
{
    QStringList names;
    for (const auto& entry : m_entries)
        names.append(QLatin1Char('[') + entry.first + QLatin1Char(']'));
    return names.join(QStringLiteral(", "));
}

QString TKeyValCollection::ValueList() const
{
    QStringList values;
    for (const auto& entry : m_entries)
        values.append(SqlValue(entry.second));
    return values.join(QStringLiteral(", "));
}

void TKeyValCollection::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_entries.removeAt(index);
}
