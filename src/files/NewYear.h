#pragma once

#include <QDate>
#include <QString>

// Starting a new reporting year: a new Companys row copied from the row of the latest
// year, so that the subsoil user's details need not be typed again. Licences stay with
// their own years.
namespace NewYear {

// Adds the row for year; returns its ID. The latest row's ID is kept as ID_Old and its
// GUID is copied, so both rows name the same subsoil user.
int AddReportingYear(int year);

// A whole number as the year dialog accepts it: leading blanks and a sign allowed,
// nothing after the digits.
bool ParseYear(const QString& text, int* year);

// Asks for the year until a whole number is entered or the user cancels; adds the row.
// Returns true when a row was added.
// The example year offered is today's year.
bool AskNewReportingYear();

} // namespace NewYear
