/*
 * Holds the rows of one exchange record set as raw texts and converts a field's text to its
 * declared type only when Value or Text asks for it, on the record chosen by SetRecord. Field
 * names resolve through an upper-cased index built by the constructor, with a cache keyed by the
 * name as asked, so repeated lookups skip the folding. Dates take the ISO form, optionally
 * followed by a time part, and otherwise go to the program's own date parser. A text that is not a
 * date, number or integer fails with EExchangeError naming the field.
 */
#include "ExchangeRecordSet.h"

#include "data/RunFormats.h"
#include "data/SqlLiterals.h"

#include <QDate>

#include <limits>

namespace {

QString Describe(const QString& text, const QString& field, const char* kind)
{
    // The message quotes at most the first 100 characters of the value, so a long broken text
    // still gives a readable message.
    return QStringLiteral("Значение \"%1\" поля %2 не является %3")
        .arg(text.left(100), field, QString::fromUtf8(kind));
}

// The number written by the ASCII digits text[from, to); -1 when one is no such digit.
int Digits(const QString& text, int from, int to)
{
    int value = 0;
    // Each digit shifts the value one decimal place: "2015" gives 2, 20, 201, 2015. With from
    // equal to to the loop does nothing and the result is 0.
    for (int i = from; i < to; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

QDate ParseExchangeDate(const QString& text)
{
    // ISO dates ("2015-03-01", also with a time part as XML writes date-times) and the
    // program's own "01.03.2015".
    if (text.size() >= 10 && text.at(4) == QLatin1Char('-')) {
        // A character after the tenth must be 'T' or a space: "2015-03-01T10:00:00" passes,
        // "2015-03-01x" gives no date.
        if (text.size() > 10 && text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' '))
            return QDate();
        // The plain form directly (files hold thousands of dates); others as Qt reads them.
        if (text.at(7) == QLatin1Char('-')) {
            const int year = Digits(text, 0, 4), month = Digits(text, 5, 7), day = Digits(text, 8, 10);
            // A negative part means a non-digit. A zero or out-of-range month or day still makes
            // an invalid QDate, and that case falls through to Qt's parse.
            if (year > 0 && month >= 0 && day >= 0) {
                const QDate date(year, month, day);
                if (date.isValid())
                    return date;
            }
        }
        // Anything the direct path did not accept is parsed by Qt from the first ten characters,
        // giving an invalid date when they are not in this form.
        return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    }
    // Texts without a dash at position 4, such as "01.03.2015", go to the program's parser.
    return RunFormats::ParseDate(text);
}

} // namespace

TExchangeRecordSet::TExchangeRecordSet(const QList<Field>& fields) : m_fields(fields)
{
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString key = m_fields.at(i).name.toUpper();
        // Names that differ only in case share one key. The first such field keeps it, so IndexOf
        // finds the earliest one.
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
}

void TExchangeRecordSet::AppendRecord(const QVector<QString>& texts)
{
    QVector<QString> row = texts;
    // Resizing pads a short row with null texts, which read later as null values, and drops texts
    // beyond the field count.
    row.resize(m_fields.size());
    m_rows.append(row);
}

int TExchangeRecordSet::IndexOf(const QString& name) const
{
    // The import asks for the same few names on every record: each is folded once.
    const auto known = m_lookups.constFind(name);
    if (known != m_lookups.constEnd())
        return *known;
    const int index = m_index.value(name.toUpper(), -1);
    // Misses are cached as -1 too, so an absent name is folded only once.
    m_lookups.insert(name, index);
    return index;
}

int TExchangeRecordSet::RequireField(const QString& name) const
{
    const int index = IndexOf(name);
    if (index < 0)
        throw EListError(QStringLiteral("Поле \"%1\" не найдено").arg(name));
    return index;
}

QVariant TExchangeRecordSet::Value(int field) const
{
    const QString& raw = m_rows.at(m_current).at(field);
    // Trimming applies only to typed fields; a text field returns its raw text below.
    const QString text = TrimBlanks(raw);
    const Field& def = m_fields.at(field);
    if (def.type == FieldType::Text)
        return raw.isNull() ? QVariant() : QVariant(raw);
    // For a typed field, a blank text counts as no value rather than as a conversion error.
    if (text.isEmpty())
        return QVariant();
    switch (def.type) {
    case FieldType::Date: {
        const QDate date = ParseExchangeDate(text);
        if (!date.isValid())
            throw EExchangeError(Describe(text, def.name, "датой"));
        return date;
    }
    case FieldType::Number: {
        double value = 0;
        if (!RunFormats::ParseFloat(text, &value))
            throw EExchangeError(Describe(text, def.name, "числом"));
        return value;
    }
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        // The text is parsed as 64-bit first, so "3000000000" is reported as not an integer
        // instead of wrapping into an int.
        if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            throw EExchangeError(Describe(text, def.name, "целым числом"));
        return static_cast<int>(value);
    }
    case FieldType::Text:
        break;
    }
    return QVariant();
}

QVariant TExchangeRecordSet::Value(const QString& name) const
{
    return Value(RequireField(name));
}

QString TExchangeRecordSet::Text(int field) const
{
    // Text fields return the stored text unchanged, spaces included.
    if (m_fields.at(field).type == FieldType::Text)
        return m_rows.at(m_current).at(field);
    const QVariant value = Value(field);
    if (value.isNull())
        return QString();
    switch (m_fields.at(field).type) {
    case FieldType::Date:
        // Dates come out in ISO form whatever form the file used: "01.03.2015" gives "2015-03-01".
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Number:
        // Up to 15 significant digits: 0.1 comes out as "0.1", not as its longer binary expansion.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QString TExchangeRecordSet::Text(const QString& name) const
{
    return Text(RequireField(name));
}
