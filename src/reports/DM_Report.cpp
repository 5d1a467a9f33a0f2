#include "DM_Report.h"

#include "ExcelReport.h"
#include "ReportCommon.h"
#include "app/Errors.h"
#include "app/Messages.h"
#include "app/Progress.h"
#include "data/DM.h"

#include <algorithm>

TDM_Report* DM_Report = nullptr;

namespace {

constexpr int kTableSheet = 7;
constexpr int kBlockRow = 10;

const QString kJoins = QStringLiteral(
    "((LicenseInfo li INNER JOIN Companys c ON li.ID_Company = c.[ID]) INNER JOIN sSub s ON li.ID_Subject = s.[ID])");
// A licence is listed when it is in force in its company's reporting year.
const QString kInForce = QStringLiteral(
    "CAST(strftime('%Y', li.DateBegin) AS INTEGER) <= c.YearInfo AND "
    "(CAST(strftime('%Y', li.DateEnd) AS INTEGER) >= c.YearInfo OR li.DateEnd IS NULL)");

struct JobRange
{
    int first, last;
};
constexpr JobRange kStages{114, 118};
constexpr JobRange kWorks{119, 150};
constexpr JobRange kReserves{151, 156};

QString Field(int job, const char* suffix) { return QStringLiteral("l%1_%2").arg(job).arg(QString::fromLatin1(suffix)); }

// One column per job type and value, taken from the licence's single row of that type.
QString Pivot(const QString& table, JobRange range, const QList<QPair<const char*, QString>>& values)
{
    QStringList columns;
    for (int job = range.first; job <= range.last; ++job)
        for (const auto& value : values)
            columns.append(QStringLiteral("MAX(CASE WHEN ID_JobType = %1 THEN %2 END) AS %3")
                               .arg(job)
                               .arg(value.second, Field(job, value.first)));
    return QStringLiteral("(SELECT ID_LicenseInfo AS LID, ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ID_LicenseInfo IS NOT NULL GROUP BY ID_LicenseInfo)");
}

QString JointSql()
{
    QStringList select{QStringLiteral("s.[Name_s] AS subjrf"), QStringLiteral("li.ID"), QStringLiteral("li.ID_Company"),
                       QStringLiteral("li.ID_Subject"), QStringLiteral("li.LUID"), QStringLiteral("li.Name AS LicName"),
                       QStringLiteral("li.Name"), QStringLiteral("li.Series"), QStringLiteral("li.Number"),
                       QStringLiteral("li.Type"), QStringLiteral("li.DateBegin"), QStringLiteral("li.DateEnd"),
                       QStringLiteral("li.ProductType")};
    for (int job = kStages.first; job <= kStages.last; ++job)
        select << QStringLiteral("p.") + Field(job, "dateplan") << QStringLiteral("p.") + Field(job, "datefakt");
    for (int job = kWorks.first; job <= kWorks.last; ++job)
        select << QStringLiteral("g.") + Field(job, "jobplan") << QStringLiteral("g.") + Field(job, "jobfakt");
    for (int job = kReserves.first; job <= kReserves.last; ++job)
        select << QStringLiteral("z.") + Field(job, "JobFirstLic") << QStringLiteral("z.") + Field(job, "JobYearEnd")
               << QStringLiteral("z.") + Field(job, "JobDepositOpen");
    select << QStringLiteral("li.ID_State") << QStringLiteral("li.DateAnnulation") << QStringLiteral("li.FirstLicRegDate")
           << QStringLiteral("c.LegalForm || ' ' || c.Name AS CompanyName")
           << QStringLiteral("c.HoldingTitle AS HoldingTitle");
    for (int job = kWorks.first; job <= kWorks.last; ++job)
        select << QStringLiteral("g.") + Field(job, "jobplan1") << QStringLiteral("g.") + Field(job, "jobfakt1");
    select << QStringLiteral("dd.min_deposit_dateplan") << QStringLiteral("dd.min_deposit_datefakt")
           << QStringLiteral("li.FirstLicSeries") << QStringLiteral("li.FirstLicNumber")
           << QStringLiteral("li.FirstLicType") << QStringLiteral("li.FirstLicName");

    // Stage dates arrive as the program's short date text.
    const QString stages = Pivot(QStringLiteral("ProjectsInfo"), kStages,
                                 {{"dateplan", QStringLiteral("strftime('%d.%m.%Y', DatePlan)")},
                                  {"datefakt", QStringLiteral("strftime('%d.%m.%Y', DateFakt)")}});
    const QString works = Pivot(QStringLiteral("GeolJob"), kWorks,
                                {{"jobplan", QStringLiteral("JobPlan")},
                                 {"jobfakt", QStringLiteral("JobFakt")},
                                 {"jobplan1", QStringLiteral("JobPlan1")},
                                 {"jobfakt1", QStringLiteral("JobFakt1")}});
    const QString reserves = Pivot(QStringLiteral("ZapasJob"), kReserves,
                                   {{"JobFirstLic", QStringLiteral("JobFirstLic")},
                                    {"JobYearEnd", QStringLiteral("JobYearEnd")},
                                    {"JobDepositOpen", QStringLiteral("JobDepositOpen")}});
    // The earliest planned date of a licence's deposits and the earliest actual date among the
    // deposits planned for it; without planned dates, the earliest actual date.
    const QString deposits = QStringLiteral(
        "(SELECT d.ID_License AS LID, d.DatePlan AS min_deposit_dateplan, MIN(d.DateFact) AS min_deposit_datefakt "
        "FROM DepositInfo d INNER JOIN (SELECT ID_License, MIN(DatePlan) AS DatePlan, MIN(DateFact) AS DateFact "
        "FROM DepositInfo GROUP BY ID_License HAVING MIN(DatePlan) IS NOT NULL OR MIN(DateFact) IS NOT NULL) m "
        "ON d.ID_License = m.ID_License AND ((m.DatePlan IS NOT NULL AND d.DatePlan = m.DatePlan) OR "
        "(m.DatePlan IS NULL AND d.DateFact = m.DateFact)) GROUP BY d.ID_License, d.DatePlan)");

    return QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral("\nFROM ") + kJoins +
           QStringLiteral("\nLEFT JOIN ") + stages + QStringLiteral(" p ON p.LID = li.ID") +
           QStringLiteral("\nLEFT JOIN ") + works + QStringLiteral(" g ON g.LID = li.ID") +
           QStringLiteral("\nLEFT JOIN ") + reserves + QStringLiteral(" z ON z.LID = li.ID") +
           QStringLiteral("\nLEFT JOIN ") + deposits + QStringLiteral(" dd ON dd.LID = li.ID") +
           QStringLiteral("\nWHERE ") + kInForce +
           QStringLiteral("\nORDER BY s.[Name_s], li.[Series] || li.[Number] || li.[Type]");
}

// A listed licence's row whose job type has no calculated field of its kind.
QString MissingFieldSql()
{
    return QStringLiteral(
               "SELECT 'l' || COALESCE(x.ID_JobType, '') || x.Suffix FROM ("
               "SELECT ID_LicenseInfo AS LID, ID_JobType, '_jobplan' AS Suffix FROM ProjectsInfo "
               "WHERE ID_LicenseInfo IS NOT NULL AND (ID_JobType IS NULL OR ID_JobType NOT BETWEEN %1 AND %4) "
               "UNION ALL SELECT ID_LicenseInfo, ID_JobType, '_jobplan' FROM GeolJob "
               "WHERE ID_LicenseInfo IS NOT NULL AND (ID_JobType IS NULL OR ID_JobType NOT BETWEEN %1 AND %4) "
               "UNION ALL SELECT ID_LicenseInfo, ID_JobType, '_jobfirstlic' FROM ZapasJob "
               "WHERE ID_LicenseInfo IS NOT NULL AND (ID_JobType IS NULL OR ID_JobType NOT BETWEEN %2 AND %3)) x "
               "INNER JOIN ") +
           kJoins + QStringLiteral(" ON li.ID = x.LID WHERE ") + kInForce +
           QStringLiteral(" ORDER BY li.ID LIMIT 1");
}

} // namespace

void TDM_Report::OpenJoint()
{
    QString missingSql = MissingFieldSql();
    missingSql = missingSql.arg(kStages.first).arg(kReserves.first).arg(kReserves.last).arg(kWorks.last);
    const QVariant missing = DM->QueryValue(missingSql);
    if (!missing.isNull())
        throw EListError(QStringLiteral("Поле «%1» не найдено").arg(missing.toString()));
    qJoint.Open(DM->DB, JointSql(), {},
                {QStringLiteral("DateBegin"), QStringLiteral("DateEnd"), QStringLiteral("DateAnnulation"),
                 QStringLiteral("FirstLicRegDate"), QStringLiteral("min_deposit_dateplan"),
                 QStringLiteral("min_deposit_datefakt")});
}

bool TDM_Report::BuildSummaryTable(const QString& outputPath)
{
    const QVariant year = DM->QueryValue(QStringLiteral("SELECT [YearInfo] FROM Companys WHERE NOT [YearInfo] IS NULL"));
    bool isNumber = false;
    ReportYear = year.toInt(&isNumber);
    if (year.isNull() || !isNumber)
        throw EProgramError(QStringLiteral("Не указан год предоставления сведений: сводную таблицу построить нельзя"));

    TExcelReport report(QStringLiteral("report1"));
    const int lines = DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + kJoins + QStringLiteral(" WHERE ") + kInForce)
                          .toInt();
    IProgress& progress = report.Progress();
    progress.Start(QStringLiteral("Построение отчёта"), lines, true);
    bool built = false;
    try {
        if (report.SheetCount() < kTableSheet)
            throw EProgramError(QStringLiteral("В шаблоне сводной таблицы нет листа %1").arg(kTableSheet));
        for (int sheet = 1; sheet < kTableSheet; ++sheet) {
            report.SelectSheet(sheet);
            report.SetSheetVisibility(TXlsxWorkbook::Visibility::VeryHidden);
        }
        progress.SetOperation(QStringLiteral("Построение сводной таблицы..."));
        FillSheet(report, qJoint, kTableSheet, kBlockRow);
        progress.SetOperation(QStringLiteral("Открывается Excel..."));
        report.SelectSheet(kTableSheet);
        report.SaveAndOpen(outputPath);
        progress.Finish(QStringLiteral("Отчёт построен"));
        built = true;
    } catch (const ReportCommon::ECancelled&) {
        progress.CloseNow();
    } catch (const std::exception& e) {
        progress.Finish(QStringLiteral("Ошибка построения отчёта"));
        ShowError(QStringLiteral("Ошибка передачи данных в Microsoft Excel!"), ExceptionMessage(e));
    }
    qJoint.Close();
    return built;
}

void TDM_Report::FillSheet(TExcelReport& report, TReportDataset& q, int sheet, int firstRow)
{
    struct CloseOnExit
    {
        TReportDataset& q;
        ~CloseOnExit() { q.Close(); }
    } closer{q};

    report.SelectSheet(sheet);
    report.ReplaceInSheet(QStringLiteral("<yearinfo>"), QString::number(ReportYear), QStringLiteral("---"));
    report.ReplaceInSheet(QStringLiteral("<next_year>"), QString::number(ReportYear + 1), QStringLiteral("---"));
    OpenJoint();
    const int templateRow = firstRow + 1;
    report.MapRowFields(templateRow, q);
    const bool mapped = std::any_of(report.ColumnMap.begin(), report.ColumnMap.end(),
                                    [](const TExcelReport::TColumnMapEntry& e) { return e.Column != 0; });
    if (!mapped && !report.RowHasTag(templateRow, QStringLiteral("<no>")))
        throw EProgramError(QStringLiteral("В шаблоне сводной таблицы нет строки с полями (строка %1)").arg(templateRow));
    report.InsertRowCopies(templateRow, templateRow, firstRow + 4, q.RecordCount());
    int row = firstRow + 4;
    int k = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        ++k;
        report.ReplaceInRow(row, QStringLiteral("<no>"), QStringLiteral("---"), QString::number(k));
        report.FillRow(row, q);
        ++row;
        ReportCommon::Step(report.Progress());
    }
    report.DeleteRows(firstRow, 4);
}
