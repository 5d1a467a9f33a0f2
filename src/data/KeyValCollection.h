#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Ordered column names with values, from which INSERT statements are built. Names are
// kept upper-cased (Cyrillic too), so look-ups ignore case; the order is that of first
// insertion and replacing a value keeps the entry's place.
class TKeyValCollection
{
public:
    void SetValue(const QString& name, const QVariant& value);
    // The name as it is kept: upper-cased (Cyrillic too).
    static QString Key(const QString& name);
    // The value stored under name; EListError when there is none.
    QVariant GetValue(const QString& name) const;
    bool Contains(const QString& name) const;

    // "[NAME], [YEARINFO]"
    QString FieldList() const;
    // The values as SQL literals, in the same order.
    QString ValueList() const;

    void Clear() { m_entries.clear(); }
    void Delete(int index);
    int Count() const { return static_cast<int>(m_entries.size()); }
    QString Name(int index) const { return m_entries.at(index).first; }
    QVariant Value(int index) const { return m_entries.at(index).second; }

private:
    int IndexOf(const QString& key) const;

    QList<QPair<QString, QVariant>> m_entries;
};
