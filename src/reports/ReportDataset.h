#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <unordered_map>
#include <vector>

class TConnection;

// The rows of one query, read in full when it is opened, with a current record. Date
// columns (named when opening: SQLite keeps dates as text) arrive as QDate values; plain
// floating-point columns as double; everything else as the engine gives it.
class TReportDataset
{
public:
    // Runs statement with the named parameters bound (":ID" -> value). EDatabaseError
    // when the statement fails.
    void Open(const TConnection& connection, const QString& statement, const QVariantMap& parameters = {},
              const QStringList& dateFields = {});
    void Close();
    bool IsOpen() const { return m_open; }

    int FieldCount() const { return m_fields.size(); }
    QString FieldName(int field) const { return m_fields.at(field); }
    int FieldIndex(const QString& name) const; // -1 when there is none; case does not matter
    int RecordCount() const { return static_cast<int>(m_rows.size()); }

    void First() { m_current = 0; }
    void Next() { ++m_current; }
    bool Eof() const { return m_current >= static_cast<int>(m_rows.size()); }
    int RecNo() const { return m_current + 1; }

    QVariant Value(int field) const;
    // EListError naming the field when the query has no such column.
    QVariant FieldByName(const QString& name) const;

    // Rows given directly (tests and callers that compute fields themselves).
    void SetRows(const QStringList& fields, std::vector<QVariantList> rows);

    // The rows split by the integer value of one column, each part in the rows' order; the
    // column itself is left out of the parts when dropKey is true. The dataset is closed.
    struct Groups
    {
        QStringList fields;
        std::unordered_map<qint64, std::vector<QVariantList>> rows;
        // Gives the rows of one key to a dataset (no rows when the key has none); they are
        // given once and no longer held here.
        void Take(qint64 key, TReportDataset& into);
    };
    Groups TakeGroups(int keyField, bool dropKey);
    // A row to change in place (callers that compute some fields themselves).
    QVariantList& Row(int index) { return m_rows.at(static_cast<size_t>(index)); }

private:
    QStringList m_fields;
    QHash<QString, int> m_index; // lower-cased name -> column
    QHash<QString, int> m_exact; // a field's own name -> the column m_index gives for it
    std::vector<QVariantList> m_rows;
    int m_current = 0;
    bool m_open = false;
};
