#include "KeyValCollection.h"

#include "foundation/Errors.h"
#include "SqlLiterals.h"

#include <QHash>
#include <QStringList>

int TKeyValCollection::IndexOf(const QString& key) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_entries.at(i).first == key)
            return i;
    return -1;
}

namespace {

QString UpperCased(const QString& name)
{
    // Column names are nearly always ASCII: those are upper-cased without the Unicode tables.
    qsizetype firstLower = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c >= 0x80)
            return name.toUpper();
        if (firstLower < 0 && c >= u'a' && c <= u'z')
            firstLower = i;
    }
    if (firstLower < 0)
        return name;
    QString key = name;
    QChar* chars = key.data();
    for (qsizetype i = firstLower; i < key.size(); ++i)
        if (chars[i] >= QLatin1Char('a') && chars[i] <= QLatin1Char('z'))
            chars[i] = QChar(static_cast<char16_t>(chars[i].unicode() - (u'a' - u'A')));
    return key;
}

} // namespace

QString TKeyValCollection::Key(const QString& name)
{
    // An import sets hundreds of thousands of values under a few dozen names: each name is
    // upper-cased once and the key shared after that. Names can come from a file, so the
    // memory of them is bounded in count and length.
    thread_local QHash<QString, QString> keys;
    if (name.size() > 64)
        return UpperCased(name);
    const auto found = keys.constFind(name);
    if (found != keys.constEnd())
        return *found;
    const QString key = UpperCased(name);
    if (keys.size() >= 1024)
        keys.clear();
    keys.insert(name, key);
    return key;
}

void TKeyValCollection::SetValue(const QString& name, const QVariant& value)
{
    const QString key = Key(name);
    const int index = IndexOf(key);
    if (index >= 0) {
        m_entries[index].second = value;
        return;
    }
    if (m_entries.isEmpty())
        m_entries.reserve(16); // a row's columns, without growing step by step
    m_entries.append({key, value});
}

QVariant TKeyValCollection::GetValue(const QString& name) const
{
    const int index = IndexOf(Key(name));
    if (index < 0)
        throw EListError(QStringLiteral("List index out of bounds (-1)"));
    return m_entries.at(index).second;
}

bool TKeyValCollection::Contains(const QString& name) const
{
    return IndexOf(Key(name)) >= 0;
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
