#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// Keys of an exchange file (company GUIDs, licence keys) with the row ids they became.
// The first id given for a key stays; keys are compared exactly, with case.
class TGUID_ID_Array
{
public:
    void Add(int id, const QString& key);
    // The id of key; null when the key was never added.
    QVariant Find(const QString& key) const;
    void Clear() { m_ids.clear(); }
    int Count() const { return static_cast<int>(m_ids.size()); }

private:
    QHash<QString, int> m_ids;
};
