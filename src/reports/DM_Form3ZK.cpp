#include "DM_Form3ZK.h"

#include "ExcelReport.h"
#include "ReportCommon.h"
#include "app/Errors.h"
#include "app/Messages.h"
#include "app/Progress.h"
#include "data/DM.h"
#include "data/RunFormats.h"
#include "data/SqlLiterals.h"

#include <QDate>

TDM_Form3ZK* DM_Form3ZK = nullptr;

namespace {

using ReportCommon::Step;

const QString kTemplateName = QStringLiteral("Форма № 3-ЖК");
const QString kDash = QStringLiteral("---");

// Rows of the licence sheet of the template.
constexpr int kLicenceSheet = 2;
constexpr int kReservesRow = 77;
constexpr int kDepositsHeadingRow = 79;
constexpr int kDepositsRow = 84;

const QString kCompanySql = QStringLiteral("SELECT * FROM Companys WHERE ID = :ID");
const QString kOneLicenceSql = QStringLiteral(
    "SELECT LicenseInfo.*, sSub.Name AS Subject FROM (LicenseInfo INNER JOIN sSub ON LicenseInfo.ID_Subject = "
    "sSub.ID) WHERE LicenseInfo.ID = :ID ORDER BY LicenseInfo.LUID");
const QString kAllLicencesSql = QStringLiteral(
    "SELECT LicenseInfo.*, sSub.Name AS Subject FROM (LicenseInfo INNER JOIN sSub ON LicenseInfo.ID_Subject = "
    "sSub.ID) WHERE LicenseInfo.ID_Company = :ID ORDER BY LicenseInfo.LUID");

QString StagesSql(int category)
{
    return QStringLiteral("SELECT lj.ID, jt.Title, jt.LineNum, lj.DatePlan, lj.DateFakt, lj.Organ, lj.ProtocolNumber\n"
                          "FROM JobTypes jt LEFT JOIN ProjectsInfo lj ON (lj.ID_JobType = jt.ID AND "
                          "lj.ID_LicenseInfo = :ID_License)\n"
                          "WHERE jt.ID_JobCategory = %1\n"
                          "ORDER BY jt.LineNum")
        .arg(category);
}

// Every line of one category with the licence's figures where it has them. The category
// test is on the JobTypes side, so the query never yields the lines of other sections.
QString WorksSql(int category)
{
    return QStringLiteral("SELECT gj.ID, jt.Title, jt.LineNum, jt.Unit, gj.JobPlan, gj.JobFakt, gj.JobPlan1, "
                          "gj.JobFakt1, gj.ID_IshodDocument\n"
                          "FROM JobTypes jt LEFT JOIN GeolJob gj ON (gj.ID_JobType = jt.ID AND "
                          "gj.ID_LicenseInfo = :ID_License)\n"
                          "WHERE jt.ID_JobCategory = %1\n"
                          "ORDER BY jt.LineNum")
        .arg(category);
}

const QString kReservesSql = QStringLiteral(
    "SELECT gj.ID, gj.ID_LicenseInfo, jt.ID AS ID_JobType, gj.JobFirstLic, gj.JobYearEnd, gj.JobDepositOpen, "
    "gj.JobDepositRazrab, jt.Title, jt.Unit, COALESCE(gj.LineNum, jt.LineNum) AS LineNum\n"
    "FROM JobTypes jt\n"
    "LEFT JOIN ZapasJob gj ON (gj.ID_JobType = jt.ID AND gj.ID_LicenseInfo = :ID_License)\n"
    "WHERE jt.ID_JobCategory = 17\n"
    "ORDER BY jt.LineNum");

const QString kDepositsSql = QStringLiteral(
    "SELECT ID, ID_License, Name, DatePlan, DateFact, SortOrder\nFROM DepositInfo\nWHERE ID_License = :ID_License\n"
    "ORDER BY ID");

// The earliest planned date of the licence's deposits and the earliest actual date among
// the deposits planned for it; without any planned date, the earliest actual date.
const QString kEarliestDepositSql = QStringLiteral(
    "SELECT d.ID_License, d.DatePlan, MIN(d.DateFact) AS DateFact FROM DepositInfo AS d INNER JOIN ("
    "SELECT d.ID_License, MIN(d.DatePlan) AS DatePlan, "
    "CASE WHEN MIN(d.DatePlan) IS NOT NULL THEN 1 ELSE 0 END AS IsNotNullDatePlan, "
    "MIN(d.DateFact) AS DateFact, CASE WHEN MIN(d.DateFact) IS NOT NULL THEN 1 ELSE 0 END AS IsNotNullDateFact "
    "FROM DepositInfo AS d WHERE d.ID_License = :ID_License GROUP BY d.ID_License "
    "HAVING MIN(d.DatePlan) IS NOT NULL OR MIN(d.DateFact) IS NOT NULL) AS MinDate "
    "ON d.ID_License = MinDate.ID_License "
    "AND ((d.DatePlan = MinDate.DatePlan AND MinDate.IsNotNullDatePlan = 1) OR (d.DateFact = MinDate.DateFact "
    "AND MinDate.IsNotNullDateFact = 1 AND MinDate.IsNotNullDatePlan = 0)) "
    "GROUP BY d.ID_License, d.DatePlan");

QString Text(const QVariant& value) { return TExcelReport::ValueText(value); }

QString Trimmed(const TReportDataset& data, const char* field)
{
    return Text(data.FieldByName(QString::fromLatin1(field))).trimmed();
}

// A name from its three parts: "Surname Name Middle" (two blanks when all are empty).
QString FullName(const TReportDataset& data, const char* surname, const char* name, const char* middle)
{
    return Text(data.FieldByName(QString::fromLatin1(surname))) + QLatin1Char(' ') +
           Text(data.FieldByName(QString::fromLatin1(name))) + QLatin1Char(' ') +
           Text(data.FieldByName(QString::fromLatin1(middle)));
}

} // namespace

QString TDM_Form3ZK::DateOrDash(const QVariant& value)
{
    const QDate date = RunFormats::VariantToDate(value);
    return date.isValid() ? RunFormats::FormatDate(date) : kDash;
}

QString TDM_Form3ZK::LongDateText(const QVariant& value)
{
    if (value.isNull() || Text(value).trimmed().isEmpty())
        return QString();
    return RunFormats::FormatLongDate(RunFormats::VariantToDate(value));
}

QString TDM_Form3ZK::PostalAddress(const TReportDataset& company)
{
    QString address = QStringList{Trimmed(company, "PostalIndex"),  Trimmed(company, "PostalArea"),
                                  Trimmed(company, "PostalDistrict"), Trimmed(company, "PostalCity"),
                                  Trimmed(company, "PostalStreet"), Trimmed(company, "PostalHouse")}
                          .join(QStringLiteral(", "));
    while (address.contains(QStringLiteral(", ,")))
        address.replace(QStringLiteral(", ,"), QStringLiteral(","));
    return address;
}

QVariant TDM_Form3ZK::FirstIncompleteLicence() const
{
    const QString today = SqlValue(QDate::currentDate());
    auto empty = [](const QString& column) {
        return QStringLiteral("(%1 = '' OR %1 IS NULL)").arg(column);
    };
    const QStringList conditions = {
        empty(QStringLiteral("li.[Name]")),
        empty(QStringLiteral("li.[Series]")),
        empty(QStringLiteral("li.[Number]")),
        empty(QStringLiteral("li.[Type]")),
        QStringLiteral("(li.[ID_Subject] IS NULL)"),
        QStringLiteral("(li.[DateBegin] IS NULL)"),
        QStringLiteral("(li.[DateEnd] < li.[DateBegin] AND NOT li.[DateEnd] IS NULL)"),
        QStringLiteral("(li.[DateBegin] > %1)").arg(today),
        empty(QStringLiteral("li.[ProductType]")),
        QStringLiteral("(pi.[DatePlan] > li.[DateEnd] AND NOT li.[DateEnd] IS NULL)"),
        QStringLiteral("(pi.[DateFakt] > li.[DateEnd] AND NOT li.[DateEnd] IS NULL)"),
        QStringLiteral("(((pi.[DateFakt] IS NULL) OR (pi.[Organ] IS NULL OR pi.[Organ] = '') OR "
                       "(pi.[ProtocolNumber] IS NULL OR pi.[ProtocolNumber] = '')) AND ((NOT pi.[DateFakt] IS NULL) "
                       "OR (NOT pi.[Organ] IS NULL AND pi.[Organ] <> '') OR (NOT pi.[ProtocolNumber] IS NULL AND "
                       "pi.[ProtocolNumber] <> '')))")};
    return DM->QueryValue(
        QStringLiteral("SELECT li.[ID] FROM (LicenseInfo li INNER JOIN DepositInfo di ON li.ID = di.ID_License) "
                       "INNER JOIN ProjectsInfo pi ON di.[ID] = pi.ID_Deposit WHERE ") +
        conditions.join(QStringLiteral(" OR ")) + QStringLiteral(" ORDER BY 1"));
}

void TDM_Form3ZK::CloseQueries()
{
    for (TReportDataset* q : {&qCompany, &qLicenseInfo, &qProjInfo, &qProjInfo2, &qGeolJob2, &qGeolJob3, &qGeolJob4,
                              &qZapases, &qDeposites, &qDepositeFiveString})
        q->Close();
}

void TDM_Form3ZK::OpenLicenseQueries(const QVariant& licenseId)
{
    const QVariantMap id{{QStringLiteral(":ID_License"), licenseId}};
    const QStringList dates{QStringLiteral("DatePlan"), QStringLiteral("DateFakt"), QStringLiteral("DateFact")};
    qProjInfo.Open(DM->DB, StagesSql(9), id, dates);
    qProjInfo2.Open(DM->DB, StagesSql(10), id, dates);
    qGeolJob2.Open(DM->DB, WorksSql(11), id);
    qGeolJob3.Open(DM->DB, WorksSql(13), id);
    qGeolJob4.Open(DM->DB, WorksSql(15), id);
    qZapases.Open(DM->DB, kReservesSql, id);
    qDeposites.Open(DM->DB, kDepositsSql, id, dates);
    qDepositeFiveString.Open(DM->DB, kEarliestDepositSql, id, dates);
}

bool TDM_Form3ZK::ExportForm(const QVariant& companyIdIn, const QVariant& licenseId, const QString& outputPath)
{
    QVariant companyId = companyIdIn;
    if (companyId.isNull()) {
        if (licenseId.isNull())
            return false;
        companyId = DM->QueryValue(QStringLiteral("SELECT ID_Company FROM LicenseInfo WHERE ID = ") + SqlValue(licenseId));
    }
    TExcelReport report(kTemplateName);
    try {
        qCompany.Open(DM->DB, kCompanySql, {{QStringLiteral(":ID"), companyId}});
        if (!licenseId.isNull())
            qLicenseInfo.Open(DM->DB, kOneLicenceSql, {{QStringLiteral(":ID"), licenseId}});
        else
            qLicenseInfo.Open(DM->DB, kAllLicencesSql, {{QStringLiteral(":ID"), companyId}});
    } catch (const std::exception& e) {
        CloseQueries();
        ShowError(QStringLiteral("Ошибка подготовки экспорта в Microsoft Excel:"), ExceptionMessage(e));
        return false;
    }
    if (qLicenseInfo.RecordCount() == 0) {
        CloseQueries();
        ShowError(QStringLiteral("Нет данных для экспорта"));
        return false;
    }

    IProgress& progress = report.Progress();
    bool built = false;
    try {
        progress.Start(QStringLiteral("Построение отчёта"), 9 * qLicenseInfo.RecordCount() + 1, true);
        CheckTemplate(report);
        progress.SetOperation(QStringLiteral("Передача данных компании..."));
        report.SelectSheet(1);
        FillCompanySheet(report);
        progress.SetOperation(QStringLiteral("Передача данных по лицензиям..."));
        for (qLicenseInfo.First(); !qLicenseInfo.Eof(); qLicenseInfo.Next()) {
            progress.SetOperation(QStringLiteral("Передача лицензии ") + Text(qLicenseInfo.FieldByName("Series")) +
                                  QLatin1Char(' ') + Text(qLicenseInfo.FieldByName("Number")) + QLatin1Char(' ') +
                                  Text(qLicenseInfo.FieldByName("Type")) + QStringLiteral("..."));
            OpenLicenseQueries(qLicenseInfo.FieldByName(QStringLiteral("ID")));
            AddLicenseSheet(report);
            FillLicenseSheet(report);
        }
        report.SelectSheet(kLicenceSheet);
        report.SetSheetVisibility(TXlsxWorkbook::Visibility::VeryHidden);
        progress.SetOperation(QStringLiteral("Открывается Excel..."));
        report.SelectSheet(1);
        report.SaveAndOpen(outputPath);
        progress.Finish(QStringLiteral("Отчёт построен"));
        built = true;
    } catch (const ReportCommon::ECancelled&) {
        progress.CloseNow();
    } catch (const std::exception& e) {
        progress.Finish(QStringLiteral("Ошибка при построении отчёта"));
        ShowError(QStringLiteral("Ошибка передачи данных в Microsoft Excel!"), ExceptionMessage(e));
    }
    CloseQueries();
    return built;
}

void TDM_Form3ZK::CheckTemplate(TExcelReport& report)
{
    if (report.SheetCount() < kLicenceSheet)
        throw EProgramError(QStringLiteral("В шаблоне отчёта нет листа лицензии (лист %1)").arg(kLicenceSheet));
    report.SelectSheet(kLicenceSheet);
    if (!report.RowHasTag(kReservesRow, QStringLiteral("<JobFirstLic>")))
        throw EProgramError(QStringLiteral("В шаблоне отчёта нет строки запасов (строка %1)").arg(kReservesRow));
    if (!report.RowHasTag(kDepositsRow, QStringLiteral("<DepositTitle>")))
        throw EProgramError(QStringLiteral("В шаблоне отчёта нет строки месторождений (строка %1)").arg(kDepositsRow));
}

void TDM_Form3ZK::FillCompanySheet(TExcelReport& report)
{
    auto put = [&](const char* tag, const QString& value) {
        report.ReplaceInSheet(QString::fromLatin1(tag), value, kDash);
    };
    put("<YearInfo>", Text(qCompany.FieldByName("YearInfo")));
    put("<HoldingTitle>", Text(qCompany.FieldByName("HoldingTitle")));
    put("<Name>", Text(qCompany.FieldByName("LegalForm")) + QStringLiteral(" \"") + Text(qCompany.FieldByName("Name")) +
                      QLatin1Char('"'));
    put("<PostalAddress>", PostalAddress(qCompany));
    for (const char* code : {"kodOKPO", "kodOKBAD", "kodOKATO", "kodOKOGU", "kodOKOPF", "kodOKFS"})
        put(QStringLiteral("<%1>").arg(QString::fromLatin1(code)).toLatin1().constData(),
            Text(qCompany.FieldByName(QString::fromLatin1(code))));
    Step(report.Progress());
}

void TDM_Form3ZK::AddLicenseSheet(TExcelReport& report)
{
    const int last = report.SheetCount();
    report.InsertSheetCopies(kLicenceSheet, last + 1, 1);
    report.SelectSheet(last + 1);
}

void TDM_Form3ZK::FillLicenseSheet(TExcelReport& report)
{
    IProgress& progress = report.Progress();
    const TReportDataset& li = qLicenseInfo;
    auto put = [&](const QString& tag, const QString& value) { report.ReplaceInSheet(tag, value, kDash); };
    auto field = [](const TReportDataset& q, const char* name) { return q.FieldByName(QString::fromLatin1(name)); };

    // 1. The sheet's name and the licence header.
    report.RenameSheet(ReportCommon::UniqueSheetName(
        report, Text(field(li, "Series")) + Text(field(li, "Number")) + Text(field(li, "Type"))));
    for (const char* name : {"ProductType", "Series", "Number", "Type", "Subject", "Name"})
        put(QStringLiteral("<%1>").arg(QString::fromLatin1(name)), Text(field(li, name)));
    put(QStringLiteral("<DateBegin>"), DateOrDash(field(li, "DateBegin")));
    put(QStringLiteral("<DateEnd>"), DateOrDash(field(li, "DateEnd")));
    put(QStringLiteral("<FirstLicRegDate>"), RunFormats::FormatDate(RunFormats::VariantToDate(field(li, "FirstLicRegDate"))));
    for (const char* name : {"FirstLicSeries", "FirstLicNumber", "FirstLicType", "FirstLicName"})
        put(QStringLiteral("<%1>").arg(QString::fromLatin1(name)), Text(field(li, name)));
    Step(progress);

    // 2, 3. Stage dates; line 05.2 from the deposits.
    auto stages = [&](TReportDataset& q) {
        for (q.First(); !q.Eof(); q.Next()) {
            const QString line = Text(field(q, "LineNum"));
            put(QLatin1Char('<') + line + QStringLiteral("_DatePlan>"), DateOrDash(field(q, "DatePlan")));
            put(QLatin1Char('<') + line + QStringLiteral("_DateFakt>"), DateOrDash(field(q, "DateFakt")));
        }
    };
    stages(qProjInfo);
    qDepositeFiveString.First();
    put(QStringLiteral("<05.2_DatePlan>"), DateOrDash(qDepositeFiveString.Value(1)));
    put(QStringLiteral("<05.2_DateFakt>"), DateOrDash(qDepositeFiveString.Value(2)));
    Step(progress);
    stages(qProjInfo2);
    Step(progress);

    // 4 to 6. Works; the lines of sections 4 and 5 take their titles and units from the data.
    auto works = [&](TReportDataset& q, bool titles) {
        for (q.First(); !q.Eof(); q.Next()) {
            const QString line = QLatin1Char('<') + Text(field(q, "LineNum"));
            if (titles) {
                put(line + QStringLiteral("_Title>"), Text(field(q, "Title")));
                put(line + QStringLiteral("_Unit>"), Text(field(q, "Unit")));
            }
            for (const char* name : {"JobPlan", "JobFakt", "JobPlan1", "JobFakt1"})
                put(line + QLatin1Char('_') + QString::fromLatin1(name) + QLatin1Char('>'), Text(field(q, name)));
        }
        Step(progress);
    };
    works(qGeolJob2, false);
    works(qGeolJob3, true);
    works(qGeolJob4, true);

    // 7, 8. The reserves and deposits blocks.
    FillReserves(report);
    Step(progress);
    FillDeposits(report);
    Step(progress);

    // 9. Signatures and the date.
    put(QStringLiteral("<DirectorFIO>"), FullName(qCompany, "DirectorSurname", "DirectorName", "DirectorMiddle"));
    put(QStringLiteral("<ContactPersJob>"), Text(field(qCompany, "ContactPersJob")));
    put(QStringLiteral("<ContactPersFIO>"),
        FullName(qCompany, "ContactPersSurname", "ContactPersName", "ContactPersMiddle"));
    put(QStringLiteral("<ContactPersCityCode>"), Text(field(qCompany, "ContactPersCityCode")));
    put(QStringLiteral("<ContactPersPhone>"), Text(field(qCompany, "ContactPersPhone")));
    const QString blanks(9, QLatin1Char(' '));
    put(QStringLiteral("<DATE>"), blanks + LongDateText(QDate::currentDate()) + blanks);
    Step(progress);
}

void TDM_Form3ZK::FillReserves(TExcelReport& report)
{
    const int n = qZapases.RecordCount();
    report.InsertRowCopies(kReservesRow, kReservesRow, kReservesRow + 1, n);
    auto text = [](const QVariant& value) { return value.isNull() ? QVariant() : QVariant(Text(value)); };
    int k = 0;
    for (qZapases.First(); !qZapases.Eof(); qZapases.Next()) {
        ++k;
        const int row = kReservesRow + k;
        const QString cross = QStringLiteral("X");
        report.ReplaceInRow(row, QStringLiteral("<ZapasTitle>"), QString(), text(qZapases.FieldByName("Title")));
        report.ReplaceInRow(row, QStringLiteral("<LineNum>"), QString(), text(qZapases.FieldByName("LineNum")));
        report.ReplaceInRow(row, QStringLiteral("<Unit>"), QString(), text(qZapases.FieldByName("Unit")));
        report.ReplaceInRow(row, QStringLiteral("<JobFirstLic>"), kDash, qZapases.FieldByName("JobFirstLic"));
        report.ReplaceInRow(row, QStringLiteral("<JobDepositOpen>"), k == 1 ? cross : kDash,
                            qZapases.FieldByName("JobDepositOpen"));
        report.ReplaceInRow(row, QStringLiteral("<JobDepositRazrab>"), k == 1 || (k >= 4 && k <= 6) ? cross : kDash,
                            qZapases.FieldByName("JobDepositRazrab"));
        report.ReplaceInRow(row, QStringLiteral("<JobYearEnd>"), kDash, qZapases.FieldByName("JobYearEnd"));
    }
    report.DeleteRows(kReservesRow, 1);
}

void TDM_Form3ZK::FillDeposits(TExcelReport& report)
{
    // After the reserves block, the deposits headings begin at row n + 78 and the template
    // row is row n + 83 (n reserves lines in place of the one template row).
    const int shift = qZapases.RecordCount() - 1;
    const int headings = kDepositsHeadingRow + shift;
    const int templateRow = kDepositsRow + shift;
    const int m = qDeposites.RecordCount();
    if (m == 0) {
        report.DeleteRows(headings, templateRow - headings + 1);
        return;
    }
    report.InsertRowCopies(templateRow, templateRow, templateRow + 1, m);
    int k = 0;
    for (qDeposites.First(); !qDeposites.Eof(); qDeposites.Next()) {
        ++k;
        const int row = templateRow + k;
        const QVariant name = qDeposites.FieldByName(QStringLiteral("Name"));
        report.ReplaceInRow(row, QStringLiteral("<DepositTitle>"), QString(),
                            name.isNull() ? QVariant() : QVariant(Text(name)));
        report.ReplaceInRow(row, QStringLiteral("<LineNum>"), QString(), k);
        report.ReplaceInRow(row, QStringLiteral("<DatePlan>"), kDash, qDeposites.FieldByName(QStringLiteral("DatePlan")));
        report.ReplaceInRow(row, QStringLiteral("<DateFact>"), kDash, qDeposites.FieldByName(QStringLiteral("DateFact")));
    }
    report.DeleteRows(templateRow, 1);
}
