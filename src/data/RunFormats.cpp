/*
 * Converts numbers and dates between values and the program's text forms. Install makes a Russian
 * locale without group separators the default. FormatFloat and ParseFloat write and read numbers
 * with kDecimalSeparator, taking a to_chars or from_chars fast path for short values and plain
 * decimal text and otherwise going through QString::number or QLocale::c(). FormatDate and
 * ParseDate use dd.MM.yyyy, and the stored-date readers accept "yyyy-MM-dd" or "dd.MM.yyyy" text
 * with an optional time, as well as QDate and QDateTime values, only within kFirstStoredYear to
 * kLastStoredYear.
 */
#include "RunFormats.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace RunFormats {

void Install()
{
    QLocale locale(QLocale::Russian, QLocale::Russia);
    // OmitGroupSeparator keeps thousands unseparated in locale output, and RejectGroupSeparator
    // makes locale parsing refuse text such as "1 000".
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    QLocale::setDefault(locale);
}

namespace {

// The text QString::number(value, 'g', 15) gives, for a normal value whose shortest
// round-trip form has at most 15 significant digits (rounding the value to 15 digits then
// gives those digits). False for other values.
bool ShortNumberText(double value, char* out, size_t& length)
{
    // Zero, subnormals, infinities and NaN take the QString::number path instead.
    if (!std::isnormal(value))
        return false;
    char digits[32];
    // Scientific to_chars without a precision gives the shortest digits that read back to the same
    // double, so 0.1 becomes "1e-01".
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific);
    if (written.ec != std::errc())
        return false;
    // "-d.ddde+XX": the sign, the digits without the point, the exponent.
    const char* p = digits;
    size_t n = 0;
    if (*p == '-')
        out[n++] = *p++;
    const char* end = written.ptr;
    const char* e = std::find(p, end, 'e');
    char mantissa[20];
    size_t count = 0;
    for (const char* d = p; d < e; ++d)
        if (*d != '.')
            mantissa[count++] = *d;
    // With more than 15 significant digits, the 'g' form with 15 digits would round them, which
    // this text cannot reproduce.
    if (count > 15)
        return false;
    int exponent = 0;
    // The '+' is stepped over because from_chars does not accept a leading plus sign for integers.
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    // These are the %g thresholds for 15 digits: scientific below 1e-4 or from 1e15 up, so 1.5e-05
    // stays "1.5e-05".
    if (exponent < -4 || exponent >= 15) {
        out[n++] = mantissa[0];
        if (count > 1) {
            out[n++] = '.';
            std::memcpy(out + n, mantissa + 1, count - 1);
            n += count - 1;
        }
        out[n++] = 'e';
        out[n++] = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            out[n++] = '0';
        // n is recomputed from the end pointer to_chars returns, since the exponent may have two
        // or three digits.
        n = static_cast<size_t>(std::to_chars(out + n, out + n + 4, magnitude).ptr - out);
    } else if (exponent < 0) {
        // For 0.00125 the mantissa is "125" and the exponent is -3: "0.", two zeros, then "125".
        out[n++] = '0';
        out[n++] = '.';
        for (int i = -1; i > exponent; --i)
            out[n++] = '0';
        std::memcpy(out + n, mantissa, count);
        n += count;
    } else {
        // For 1234.5 the mantissa is "12345" and the exponent is 3, giving "1234" then ".5"; for
        // 1000 the single digit "1" is padded with zeros to "1000".
        const size_t whole = static_cast<size_t>(exponent) + 1;
        for (size_t i = 0; i < whole; ++i)
            out[n++] = i < count ? mantissa[i] : '0';
        if (count > whole) {
            out[n++] = '.';
            std::memcpy(out + n, mantissa + whole, count - whole);
            n += count - whole;
        }
    }
    length = n;
    return true;
}

} // namespace

QString FormatFloat(double value)
{
    // Infinities and NaN keep Qt's own text.
    if (!std::isfinite(value))
        return QString::number(value);
    char shortText[40];
    size_t shortLength = 0;
    const bool isShort = ShortNumberText(value, shortText, shortLength);
    // Fixed-point short text only needs its point swapped for the program's separator.
    if (isShort && std::find(shortText, shortText + shortLength, 'e') == shortText + shortLength) {
        std::replace(shortText, shortText + shortLength, '.', kDecimalSeparator.toLatin1());
        return QString::fromLatin1(shortText, static_cast<qsizetype>(shortLength));
    }
    // Scientific text from either source is reshaped below into the program's exponent form.
    QString text = isShort ? QString::fromLatin1(shortText, static_cast<qsizetype>(shortLength))
                           : QString::number(value, 'g', 15);
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // "1.5e-05" -> "1.5E-5", "1e+20" -> "1E20"
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        exponent.remove(
            0, exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+')) ? 1 : 0);
        // At least one digit is kept, so a zero exponent would stay "0".
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text = mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    text.replace(QLatin1Char('.'), kDecimalSeparator);
    return text;
}

namespace {

// Whether the text is a plain decimal number: "-" or not, digits, the decimal separator
// (the program's or a point, both of which the slow path reads too) and digits or not.
// Such text needs no locale to be read.
bool IsPlainDecimal(const QString& text)
{
    // Only ASCII digits count, and the 40-character cap keeps the copy within the 48-byte buffer
    // below.
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype digits = i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80)
        ++i;
    // With no digits before the separator, as in ".5" or "-", the text is left to the slow path.
    if (i == digits || text.size() > 40)
        return false;
    if (i == text.size())
        return true;
    if (text[i] != kDecimalSeparator && text[i] != QLatin1Char('.'))
        return false;
    const qsizetype fraction = ++i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80)
        ++i;
    // A separator must be followed by at least one digit, so text ending in the separator is not
    // plain.
    return i > fraction && i == text.size();
}

} // namespace

bool ParseFloat(const QString& text, double* value)
{
    if (IsPlainDecimal(text)) {
        char plain[48];
        for (qsizetype i = 0; i < text.size(); ++i)
            plain[i] = text[i] == kDecimalSeparator ? '.' : text[i].toLatin1();
        double result = 0;
        // With at most 40 characters, the value stays far inside the range of a double.
        std::from_chars(plain, plain + text.size(), result);
        if (value && std::isfinite(result))
            *value = result;
        return std::isfinite(result);
    }
    // The slow path trims blanks and reads with the C locale after mapping the separator to a
    // point, so exponent forms such as "1.5E-5" from FormatFloat read back.
    QString normal = text.trimmed();
    normal.replace(kDecimalSeparator, QLatin1Char('.'));
    if (normal.isEmpty())
        return false;
    bool ok = false;
    const double result = QLocale::c().toDouble(normal, &ok);
    if (ok && value)
        *value = result;
    // A result is reported as read only when it is finite.
    return ok && std::isfinite(result);
}

QString FormatDate(const QDate& date)
{
    if (!date.isValid())
        return QString();
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // Years outside four digits go through QDate::toString; otherwise the ten characters are built
    // directly, so 5 March 2024 gives "05.03.2024".
    if (year < 1000 || year > 9999)
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    const char16_t text[] = {
        char16_t(u'0' + day / 10),    char16_t(u'0' + day % 10),        u'.',
        char16_t(u'0' + month / 10),  char16_t(u'0' + month % 10),      u'.',
        char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10), char16_t(u'0' + year / 10 % 10),
        char16_t(u'0' + year % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

QDate ParseDate(const QString& text)
{
    // The format needs two-digit day and month; text that does not match yields an invalid date.
    return QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
}

QString FormatLongDate(const QDate& date)
{
    static const char* const months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    if (!date.isValid())
        return QString();
    // For example, 5 March 2024 gives "5 марта 2024 г.".
    return QString::number(date.day()) + QLatin1Char(' ') + QString::fromUtf8(months[date.month() - 1]) +
           QLatin1Char(' ') + QString::number(date.year()) + QStringLiteral(" г.");
}

QString DateTimeToIso(const QDateTime& value)
{
    // A midnight or missing time gives only the ISO date, "2024-03-05"; any other time is written
    // after a space.
    if (value.time() == QTime(0, 0) || !value.time().isValid())
        return value.date().toString(Qt::ISODate);
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

namespace {

// Digits of text from position at on, as a number; -1 unless there are count ASCII digits.
int Digits(QStringView text, qsizetype at, int count)
{
    // Bounds are checked first, so callers may pass positions at or past the end.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool InCalendar(const QDate& date)
{
    return date.isValid() && date.year() >= kFirstStoredYear && date.year() <= kLastStoredYear;
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.fff" (any number of fraction digits), then "Z" or nothing.
QTime ParseTime(const QString& text, qsizetype at)
{
    const int hour = Digits(text, at, 2), minute = Digits(text, at + 3, 2);
    // text[at + 2] lies in range because both digit reads succeeded.
    if (hour < 0 || minute < 0 || text[at + 2] != QLatin1Char(':'))
        return {};
    qsizetype end = at + 5;
    int second = 0, millisecond = 0;
    if (end < text.size() && text[end] == QLatin1Char(':')) {
        second = Digits(text, end + 1, 2);
        if (second < 0)
            return {};
        end += 3;
        if (end < text.size() && text[end] == QLatin1Char('.')) {
            const qsizetype fraction = ++end;
            while (end < text.size() && Digits(text, end, 1) >= 0)
                ++end;
            if (end == fraction)
                return {};
            // Only the first three fraction digits count, and shorter fractions are padded: ".5"
            // gives 500 ms and ".1234" gives 123 ms.
            millisecond = Digits(text, fraction, static_cast<int>(std::min<qsizetype>(end - fraction, 3)));
            for (qsizetype n = end - fraction; n < 3; ++n)
                millisecond *= 10;
        }
    }
    if (end < text.size() && text[end] == QLatin1Char('Z'))
        ++end;
    // Anything left after the time makes the whole text invalid.
    if (end != text.size())
        return {};
    return QTime(hour, minute, second, millisecond);
}

} // namespace

QDate StoredDay(QStringView text)
{
    // Only the first ten characters are read here; callers check what follows them.
    if (text.size() < 10)
        return {};
    QDate date;
    // The separators choose the format; an impossible day such as "2024-02-30" makes QDate
    // invalid, so InCalendar rejects it.
    if (text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-')) {
        const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
        if (year >= 0 && month >= 0 && day >= 0)
            date = QDate(year, month, day);
    } else if (text[2] == QLatin1Char('.') && text[5] == QLatin1Char('.')) {
        const int day = Digits(text, 0, 2), month = Digits(text, 3, 2), year = Digits(text, 6, 4);
        if (year >= 0 && month >= 0 && day >= 0)
            date = QDate(year, month, day);
    }
    return InCalendar(date) ? date : QDate();
}

QDateTime VariantToDateTime(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return InCalendar(value.toDate()) ? QDateTime(value.toDate(), QTime(0, 0)) : QDateTime();
    case QMetaType::QDateTime:
        return InCalendar(value.toDateTime().date()) ? value.toDateTime() : QDateTime();
    case QMetaType::QString:
        break;
    default:
        // Numbers (SQLite keeps "20240101" as an integer; a Julian day is a number too),
        // booleans and blobs are no dates.
        return {};
    }
    const QString text = value.toString().trimmed();
    const QDate date = StoredDay(text);
    if (!date.isValid())
        return {};
    // Exactly ten characters mean a day at midnight; longer text needs a space or 'T' before the
    // time.
    if (text.size() == 10)
        return QDateTime(date, QTime(0, 0));
    if (text[10] != QLatin1Char(' ') && text[10] != QLatin1Char('T'))
        return {};
    const QTime time = ParseTime(text, 11);
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}

QDate VariantToDate(const QVariant& value)
{
    // A date needs no detour through a date and time of the local zone.
    if (!value.isNull() && value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    // Nor does a stored day without a time of day.
    if (!value.isNull() && value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.size() == 10)
            return StoredDay(text);
    }
    // Other types take the full reader, and an invalid date and time gives an invalid date.
    return VariantToDateTime(value).date();
}

QVariant VariantToStoredDate(const QVariant& value)
{
    // A date outside the stored years becomes a null variant.
    if (!value.isNull() && value.metaType().id() == QMetaType::QDate)
        return InCalendar(value.toDate()) ? value : QVariant();
    if (!value.isNull() && value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.size() == 10) {
            const QDate day = StoredDay(text);
            return day.isValid() ? QVariant(day) : QVariant();
        }
    }
    const QDateTime when = VariantToDateTime(value);
    if (!when.isValid())
        return {};
    // A midnight result is kept as a plain date, so "2024-03-05 00:00:00" is stored like
    // "2024-03-05".
    return when.time() == QTime(0, 0) ? QVariant(when.date()) : QVariant(when);
}

} // namespace RunFormats
