#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// How numbers and dates look for the whole run, whatever the system locale says:
// numbers with the decimal comma, dates as dd.MM.yyyy, long dates in Russian.
// SQL literals use the decimal point and ISO dates instead.
namespace RunFormats {

// Makes the run's formats the process default (QLocale) once at start.
void Install();

constexpr QChar kDecimalSeparator = QLatin1Char(',');

// Shortest text of a number with 15 significant digits and the decimal comma:
// 12.5 -> "12,5", 1.5e-5 -> "1,5E-5", 3 -> "3".
QString FormatFloat(double value);
// Reads a number written with the decimal comma (or point); false when it is not one.
bool ParseFloat(const QString& text, double* value);

QString FormatDate(const QDate& date);     // "dd.MM.yyyy"
QDate ParseDate(const QString& text);      // invalid unless the text is a real dd.MM.yyyy date
QString FormatLongDate(const QDate& date); // "12 декабря 2026 г."

// Dates as stored in the database: "yyyy-MM-dd", with " hh:mm:ss" when the time is not midnight.
QString DateTimeToIso(const QDateTime& value);
// A stored date (ISO text, a date or a date-time value) as a date-time; invalid for null or junk.
QDateTime VariantToDateTime(const QVariant& value);
QDate VariantToDate(const QVariant& value);

} // namespace RunFormats
