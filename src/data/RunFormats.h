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
// The years a stored date may have: what a spreadsheet's date cell can show.
constexpr int kFirstStoredYear = 1900;
constexpr int kLastStoredYear = 9999;

// A stored date as a date-time. Every date read from a database goes through here: the
// program's own text "yyyy-MM-dd" (with " hh:mm:ss" or "Thh:mm:ss", seconds and fraction
// optional), the "dd.MM.yyyy" text of older versions, or a date or date-time value, in the
// years above. Anything else is no date (invalid): null, numbers (which SQLite's own date
// functions would read as Julian days), other texts, impossible dates.
QDateTime VariantToDateTime(const QVariant& value);
QDate VariantToDate(const QVariant& value);
// The same read as a report keeps it: the day alone when the time is midnight, else the date
// and time; null when it is no date. A day without a time is read without making a local
// date and time (which looks the time zone up every time).
QVariant VariantToStoredDate(const QVariant& value);
// The day a stored date's text begins with ("yyyy-MM-dd" or "dd.MM.yyyy", in the years
// above); invalid when it begins with none.
QDate StoredDay(QStringView text);

} // namespace RunFormats
