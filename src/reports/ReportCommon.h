#pragma once

#include "foundation/Errors.h"

#include <QHash>
#include <QString>
#include <QVariant>

class IProgress;
class TExcelReport;

// Helpers the two reports share.
namespace ReportCommon {

// Raised by a progress step after the user pressed "Отмена": the build stops at once.
class ECancelled : public Exception
{
public:
    ECancelled() : Exception(QStringLiteral("Построение отчёта прервано")) {}
};

// One step of the progress display; ECancelled when the user has cancelled.
void Step(IProgress& progress);

// The longest sheet name spreadsheet programs accept, in UTF-16 units.
constexpr int kMaxSheetName = 31;

// A sheet name spreadsheet programs accept, made of wanted: the characters a name may not
// hold ("[]:*?/\", control characters, halves of surrogate pairs, U+FFFE and U+FFFF)
// become "_", blanks and apostrophes at the ends go, and the name is cut to
// kMaxSheetName units between two characters. An empty result gives "Лицензия".
QString SafeSheetName(const QString& wanted);

// The names of the licence sheets of one workbook: safe (above) and unique in the workbook
// (the active sheet's own name does not count), " (2)", " (3)"... telling equal names
// apart. The next free number of every name is remembered, so a thousand licences with
// one key cost no more than a thousand different ones.
class SheetNames
{
public:
    QString Unique(const TExcelReport& report, const QString& wanted);

private:
    QHash<QString, int> m_next; // case-folded safe name -> the next number to try
};

// The reporting year of a Companys row when it is one the program works with: a whole
// number from 1950 to 2999, as a number or a text. False for anything else (null, a word,
// a fraction, a number beyond any integer).
bool ReadReportYear(const QVariant& value, int* year);

} // namespace ReportCommon
