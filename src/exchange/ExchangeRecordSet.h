#pragma once

#include "foundation/Errors.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

// An exchange file that cannot be read as its transformation describes, or a value of a
// record that is not of its field's type.
class EExchangeError : public Exception
{
public:
    using Exception::Exception;
};

// One record set read from an exchange file: named, typed fields and rows of their texts
// as the file holds them. A value is converted to its field's type only when it is asked
// for, so a value of the wrong type fails its own record, not the whole set.
class TExchangeRecordSet
{
public:
    enum class FieldType
    {
        Text,
        Date,
        Number,
        Integer
    };
    struct Field
    {
        QString name;
        FieldType type = FieldType::Text;
    };

    TExchangeRecordSet() = default;
    explicit TExchangeRecordSet(const QList<Field>& fields);

    // One row: a text per field in field order; a null text where the file has no value.
    void AppendRecord(const QVector<QString>& texts);

    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    const Field& FieldAt(int index) const { return m_fields.at(index); }
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    // Position of a field compared without regard to case; -1 when the set has none.
    int IndexOf(const QString& name) const;

    // Selects the record the value accessors read.
    void SetRecord(int index) { m_current = index; }
    int Record() const { return m_current; }

    // The value of a field of the current record in its type (text, QDate, double, int);
    // null for an empty value. EExchangeError when the text is not of the field's type.
    QVariant Value(int field) const;
    // The same by name; EListError when the record set has no such field.
    QVariant Value(const QString& name) const;
    // The text of a field: the file's text for a text field, the value written as the
    // database stores it for the others (ISO dates, numbers with a point); empty for null.
    QString Text(int field) const;
    QString Text(const QString& name) const;

private:
    int RequireField(const QString& name) const;

    QList<Field> m_fields;
    QHash<QString, int> m_index;           // upper-cased name -> position, first wins
    mutable QHash<QString, int> m_lookups; // name as asked for -> position or -1
    QVector<QVector<QString>> m_rows;
    int m_current = 0;
};
