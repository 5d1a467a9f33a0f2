#pragma once

#include <QDate>
#include <QString>

class TConnection;

// Conversion of data files written by earlier format versions: their rows are copied,
// IDs included, into a fresh working database made from the template, under the shared
// progress display. The template's JobTypes, sStates and _METADATA always win.
namespace Conversion {

// Below 2.0: subjects (from 1.7 on), companies and licences only.
bool TransformTo2DB(const QString& path, double version);
// 2.0 up to below 2.4: every table of the data.
bool UpgradeTo24(const QString& path, double version);

// Replaces the working database's rows of table by the source's rows, with the value rules
// that bridge the versions (licence state 6 becomes 7; stage line 90 gets line number "02").
bool CopyTableRows(TConnection& source, const QString& table);
// Copies Companys, splitting each full-name column "<prefix>FIO" into
// <prefix>Surname, <prefix>Name and <prefix>Middle.
bool ConvertCompanyNames(TConnection& source);

struct FullName
{
    QString surname;
    QString name;
    QString middle;
};
// "Петрова (Иванова) Анна Сергеевна" -> "Петрова (Иванова)", "Анна", "Сергеевна";
// all three empty when the text is not at least two words.
FullName SplitFullName(const QString& text);

// The year every converted company row gets: September to December the current year,
// January to May the previous one, never below 2016 (June to August: 2016).
int ConversionReportingYear(const QDate& today);
bool SetReportingYearForAll();

int CountRows(TConnection& source, const QString& table);

} // namespace Conversion
