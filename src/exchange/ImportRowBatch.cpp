/*
 * Collects one-row inserts that share a statement so that they can be written as one multi-row
 * insert. Accepts checks a row's shape against the rows held, and Add records each column's kind
 * from its non-null values. Statement and Values then rebuild the text and the bindings for a
 * chunk of rows, whose size ChunkSize picks.
 */
#include "ImportRowBatch.h"

namespace {

using Value = TImportStatements::Value;

bool IsDecimal(const Value& value)
{
    return value.kind == Value::Kind::Real;
}

} // namespace

bool TImportRowBatch::Accepts(const QStringList& parts, const QVector<Value>& values) const
{
    // The rows are joined as "(...), (...)": the statement must end in the values of one row.
    if (values.isEmpty() || parts.size() != values.size() + 1 ||
        !parts.first().endsWith(QLatin1String("VALUES (")) || parts.last() != QLatin1String(")"))
        return false;
    if (IsEmpty())
        return true;
    if (parts != m_parts)
        return false;
    for (int i = 0; i < values.size(); ++i) {
        const Value& value = values.at(i);
        // A null fits any column, and a column that has held only nulls so far takes any kind.
        if (value.kind == Value::Kind::Null || m_columns.at(i) == Column::Any)
            continue;
        if (IsDecimal(value) != (m_columns.at(i) == Column::Decimal))
            return false;
    }
    return true;
}

void TImportRowBatch::Add(const QStringList& parts, const QByteArray& entry, const QVector<Value>& values)
{
    if (IsEmpty()) {
        m_parts = parts;
        m_columns.fill(Column::Any, values.size());
    }
    for (int i = 0; i < values.size(); ++i) {
        const Value& value = values.at(i);
        if (value.kind != Value::Kind::Null)
            m_columns[i] = IsDecimal(value) ? Column::Decimal : Column::Plain;
    }
    m_entries.append(entry);
    m_values.append(values);
}

void TImportRowBatch::Clear()
{
    m_parts.clear();
    m_columns.clear();
    m_entries.clear();
    m_values.clear();
}

QVector<Value> TImportRowBatch::Values(int first, int count) const
{
    const int columns = m_columns.size();
    // Values sit row after row, so row r starts at r times the column count: with 3 columns, rows
    // 2 and 3 are elements 6 to 11.
    return m_values.mid(qsizetype(first) * columns, qsizetype(count) * columns);
}

QString TImportRowBatch::Statement(int count) const
{
    // One row's values in parentheses, as the one-row statement writes them.
    QString row = QStringLiteral("(");
    for (int i = 0; i < m_columns.size(); ++i) {
        row += m_columns.at(i) == Column::Decimal ? QStringLiteral("CAST(? AS REAL)") : QStringLiteral("?");
        row += m_parts.at(i + 1);
    }
    QString text = m_parts.first();
    // Each row below brings its own parentheses.
    text.chop(1); // the "(" that opens the row
    text.reserve(text.size() + count * (row.size() + 2));
    for (int r = 0; r < count; ++r) {
        if (r > 0)
            text += QStringLiteral(", ");
        text += row;
    }
    return text;
}

int TImportRowBatch::ChunkSize(int remaining)
{
    int size = 1;
    // For 50 remaining rows the size doubles 1, 2, 4, 8, 16, 32 and returns 32; for 5 rows it
    // returns 4.
    while (size * 2 <= remaining && size * 2 <= kMaxRows)
        size *= 2;
    return size;
}
