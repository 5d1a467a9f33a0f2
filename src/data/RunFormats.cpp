#include "RunFormats.h"

#include <QLocale>

#include <cmath>

namespace RunFormats {

void Install()
{
    QLocale locale(QLocale::Russian, QLocale::Russia);
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    QLocale::setDefault(locale);
}

QString FormatFloat(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = QString::number(value, 'g', 15);
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // "1.5e-05" -> "1.5E-5", "1e+20" -> "1E20"
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        exponent.remove(
            0, exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+')) ? 1 : 0);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text = mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    text.replace(QLatin1Char('.'), kDecimalSeparator);
    return text;
}

bool ParseFloat(const QString& text, double* value)
{
    QString normal = text.trimmed();
    normal.replace(kDecimalSeparator, QLatin1Char('.'));
    if (normal.isEmpty())
        return false;
    bool ok = false;
    const double result = QLocale::c().toDouble(normal, &ok);
    if (ok && value)
        *value = result;
    return ok && std::isfinite(result);
}

QString FormatDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDate ParseDate(const QString& text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
}

QString FormatLongDate(const QDate& date)
{
    static const char* const months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    if (!date.isValid())
        return QString();
    return QString::number(date.day()) + QLatin1Char(' ') + QString::fromUtf8(months[date.month() - 1]) +
           QLatin1Char(' ') + QString::number(date.year()) + QStringLiteral(" г.");
}

QString DateTimeToIso(const QDateTime& value)
{
    if (value.time() == QTime(0, 0) || !value.time().isValid())
        return value.date().toString(Qt::ISODate);
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QDateTime VariantToDateTime(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
        return value.toDateTime();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (text.size() == 10) {
        QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            date = ParseDate(text);
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    QDateTime result = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!result.isValid())
        result = QDateTime::fromString(text, Qt::ISODate);
    return result;
}

QDate VariantToDate(const QVariant& value)
{
    return VariantToDateTime(value).date();
}

} // namespace RunFormats
