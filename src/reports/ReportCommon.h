#pragma once

#include "foundation/Errors.h"

#include <QString>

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

// A sheet name spreadsheet programs accept, unique in the workbook (the active sheet's own
// name does not count): invalid characters become "_", the name is cut to 31 characters,
// and " (2)", " (3)"... tell equal names apart.
QString UniqueSheetName(const TExcelReport& report, const QString& wanted);

} // namespace ReportCommon
