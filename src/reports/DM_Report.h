#pragma once

#include "ReportDataset.h"

#include <QString>

class TExcelReport;

// The summary table: one line per licence in force in its company's reporting year, over
// every company row of the working database, made from the template "report1" (the table
// on sheet 7; sheets 1 to 6 are made very hidden).
class TDM_Report
{
public:
    // Builds the table and opens it; with an output path it is saved there and not opened.
    // Returns true when the workbook was built. Messages go to the user; a file without any
    // reporting year and a template that cannot be loaded raise their errors.
    bool BuildSummaryTable(const QString& outputPath = QString());

    // Reads the lines of the table into qJoint: the licence columns and the calculated
    // fields ("l" + job type + suffix, the earliest deposit dates), computed for all lines
    // at once. A stage, works or reserves row of a job type that has no calculated field
    // raises EListError naming the field.
    void OpenJoint();

    TReportDataset qJoint;
    int ReportYear = 0;

private:
    void FillSheet(TExcelReport& report, TReportDataset& q, int sheet, int firstRow);
};

extern TDM_Report* DM_Report;
