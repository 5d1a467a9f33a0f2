/*
 * Maps exchange-file keys to row ids; Add ignores a repeated key, so its first id stays.
 */
#include "GUID_ID_Array.h"

void TGUID_ID_Array::Add(int id, const QString& key)
{
    if (!m_ids.contains(key))
        m_ids.insert(key, id);
}

QVariant TGUID_ID_Array::Find(const QString& key) const
{
    const auto found = m_ids.constFind(key);
    return found == m_ids.constEnd() ? QVariant() : QVariant(*found);
}
