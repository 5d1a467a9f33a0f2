/*
 * Turns variant values into SQL literal text and reads texts typed by users back into variants.
 * SqlValue chooses the form by the variant's type. Texts go through TrimBlanks, then QuotedText.
 * Dates go through RunFormats' ISO text. Floats go through FormatFloat, with the comma swapped for
 * a point. The other readers also trim with TrimBlanks and map blank input to null.
 */
#include "SqlLiterals.h"

#include "RunFormats.h"

#include <QDateTime>

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    // Every character at or below U+0020 counts as blank, so tabs, line breaks and other control
    // characters are trimmed too; an all-blank text gives an empty string.
    while (begin < end && text.at(begin) <= QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) <= QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

namespace {

// 'text' with every quote doubled, written once into a string of its size (statements of
// an import quote hundreds of thousands of texts).
QString QuotedText(const QString& text)
{
    const qsizetype quotes = text.count(QLatin1Char('\''));
    // The size is exact. O'Hara has 6 characters and one quote, so it needs 6+1+2=9 for 'O''Hara'.
    // The loop fills every slot, so no uninitialized character is left.
    QString quoted(text.size() + quotes + 2, Qt::Uninitialized);
    QChar* out = quoted.data();
    *out++ = QLatin1Char('\'');
    for (const QChar c : text) {
        *out++ = c;
        if (c == QLatin1Char('\''))
            *out++ = c;
    }
    *out = QLatin1Char('\'');
    return quoted;
}

} // namespace

QString SqlValue(const QVariant& value)
{
    QString result;
    if (!value.isValid() || value.isNull()) {
        result = QStringLiteral("NULL");
    } else {
        switch (value.metaType().id()) {
        case QMetaType::QString:
            result = QuotedText(TrimBlanks(*static_cast<const QString*>(value.constData())));
            break;
        case QMetaType::QChar:
        case QMetaType::QByteArray:
            result = QuotedText(TrimBlanks(value.toString()));
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            result = QLatin1Char('\'') + RunFormats::DateTimeToIso(RunFormats::VariantToDateTime(value)) +
                     QLatin1Char('\'');
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            result = TrimBlanks(RunFormats::FormatFloat(value.toDouble()));
            // FormatFloat gives "12,5" or "1,5E-5"; swapping the separator gives "12.5" and
            // "1.5E-5", which SQL reads as numbers.
            result.replace(RunFormats::kDecimalSeparator, QLatin1Char('.'));
            break;
        case QMetaType::Bool:
            result = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case QMetaType::Int:
            // The commonest number of all: written without the variant's conversions.
            result = QString::number(*static_cast<const int*>(value.constData()));
            break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Long:
        case QMetaType::ULong:
            result = value.toString();
            break;
        default:
            // Any other kind of value becomes a quoted text: never raw text in a statement.
            result = QuotedText(TrimBlanks(value.toString()));
            break;
        }
    }
    // A text that trims to nothing, such as "   ", ends here as '' and becomes NULL. The same
    // happens to any other value whose text is empty.
    if (result == QLatin1String("''"))
        return QStringLiteral("NULL");
    return result;
}

QVariant TextToVariant(const QString& text)
{
    const QString trimmed = TrimBlanks(text);
    if (trimmed.isEmpty())
        return QVariant();
    // It returns at the first character that is not a dash, so "-5" stays a text while "---" gives
    // null.
    for (const QChar c : trimmed)
        if (c != QLatin1Char('-'))
            return trimmed;
    return QVariant();
}

QVariant TextToFloatVariant(const QString& text)
{
    const QString trimmed = TrimBlanks(text);
    if (trimmed.isEmpty())
        return QVariant();
    double value = 0;
    // Unreadable text gives null, never zero, so a bad number is stored as no value.
    if (!RunFormats::ParseFloat(trimmed, &value))
        return QVariant();
    return value;
}

int VariantToIntDef(const QVariant& value, int fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    bool ok = false;
    // A value toInt rejects is tried once more as trimmed text; when that fails too, fallback is
    // returned.
    int result = value.toInt(&ok);
    if (ok)
        return result;
    const QString text = TrimBlanks(value.toString());
    result = text.toInt(&ok);
    return ok ? result : fallback;
}
