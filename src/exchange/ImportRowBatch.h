#pragma once

#include "ImportStatements.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Rows of one insert statement that wait to be written together: a statement that inserts
// many rows at once costs a fraction of as many statements of one row each (the engine's
// work around a statement, the row-id counter of the table, outweighs the row itself).
// Only rows whose id nobody asks for wait here. Each row keeps the log's entry of its own
// one-row insert, so that the log shows it as the statement of one row.
class TImportRowBatch
{
public:
    static constexpr int kMaxRows = 32;

    // True when a row of the statement parts with these values can join the rows held: the
    // same statement, and a value of no conflicting kind in any column (a decimal number
    // needs a placeholder of its own). A row can always start an empty batch when its
    // statement is a plain insert of values.
    bool Accepts(const QStringList& parts, const QVector<TImportStatements::Value>& values) const;
    // Holds the row; Accepts must have said yes.
    void Add(const QStringList& parts, const QByteArray& entry,
             const QVector<TImportStatements::Value>& values);
    void Clear();

    int Size() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.isEmpty(); }
    bool IsFull() const { return Size() >= kMaxRows; }

    // The one-row statement of the rows held and the log's entry of a row (empty while the
    // log is closed).
    const QStringList& Parts() const { return m_parts; }
    const QByteArray& Entry(int row) const { return m_entries.at(row); }
    // The values of a row, and of count rows from first on, in the order of their placeholders.
    QVector<TImportStatements::Value> RowValues(int row) const { return Values(row, 1); }
    QVector<TImportStatements::Value> Values(int first, int count) const;
    // The text of the statement inserting count rows of the held shape, with placeholders.
    QString Statement(int count) const;

    // The number of rows to write in one statement out of remaining: the largest power of two
    // up to kMaxRows, so that a few statement texts serve every run of rows.
    static int ChunkSize(int remaining);

private:
    enum class Column
    {
        Any,     // only empty values so far
        Decimal, // a decimal number: cast from its text
        Plain
    };

    QStringList m_parts;
    QVector<Column> m_columns;
    QVector<QByteArray> m_entries;
    QVector<TImportStatements::Value> m_values; // row after row
};
