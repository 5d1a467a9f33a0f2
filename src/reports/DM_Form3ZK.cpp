/*
 * Builds the Form 3-ZK workbook from its template. ExportForm opens the company and its licences,
 * checks the template, and fills sheet 1 with company data. It then reads all per-licence data for
 * the whole export once (ReadLicenseQueries). For each licence, OpenLicenseQueries loads that
 * licence's rows into the member datasets, a copy of template sheet 2 is appended, and the copy is
 * filled. Finally the template sheet is hidden and the workbook is saved and opened. The datasets,
 * m_licenceRows, m_sheetNames and m_signedOn are shared between these steps, and CloseQueries
 * releases them on every path out of ExportForm.
 */
#include "DM_Form3ZK.h"

#include "data/DM.h"
#include "data/RunFormats.h"
#include "data/SqlLiterals.h"
#include "ExcelReport.h"
#include "foundation/Clock.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/Progress.h"
#include "ReportCommon.h"

#include <QDate>

#include <algorithm>
#include <memory>
#include <unordered_map>

TDM_Form3ZK* DM_Form3ZK = nullptr;

namespace {

using ReportCommon::Step;

const QString kTemplateName = QStringLiteral("Форма № 3-ЖК");
const QString kDash = QStringLiteral("---");

// Rows of the licence sheet of the template.
constexpr int kLicenceSheet = 2;
// These template rows hold before any rows are inserted. FillDeposits shifts the deposits rows by
// the number of reserves lines minus one.
constexpr int kReservesRow = 77;
constexpr int kDepositsHeadingRow = 79;
constexpr int kDepositsRow = 84;

const QString kCompanySql = QStringLiteral("SELECT * FROM Companys WHERE ID = :ID");
// The inner join with sSub leaves out a licence whose subject has no sSub row. If that licence is
// the only one requested, ExportForm reports that there is no data. LUID gives the order of the
// sheets.
const QString kOneLicenceSql =
    QStringLiteral("SELECT LicenseInfo.*, sSub.Name AS Subject FROM (LicenseInfo INNER JOIN sSub ON "
                   "LicenseInfo.ID_Subject = "
                   "sSub.ID) WHERE LicenseInfo.ID = :ID ORDER BY LicenseInfo.LUID");
const QString kAllLicencesSql =
    QStringLiteral("SELECT LicenseInfo.*, sSub.Name AS Subject FROM (LicenseInfo INNER JOIN sSub ON "
                   "LicenseInfo.ID_Subject = "
                   "sSub.ID) WHERE LicenseInfo.ID_Company = :ID ORDER BY LicenseInfo.LUID");

// The per-licence queries are read once for every licence of the export (scope: a
// condition on LicenseInfo li with the parameter :ID) and handed out licence by licence,
// each licence's rows in the order its own query gives them.
//
// Stages, works and reserves are lines of JobTypes of one category (ORDER BY LineNum), each
// with the licence's row of the data table for that line where there is one
// ("JobTypes jt LEFT JOIN <table> d ON d.ID_JobType = jt.ID AND d.ID_LicenseInfo = licence").
// The lines and the data rows are read once and joined here: the engine has no index on
// both link columns, and a join per licence and line scans all the licence's rows.
// Data rows of a table for the licences of the export, by licence and job type, in ID order.
struct LicenceAndJob
{
    // Combines the licence and job type hashes; a collision only costs lookup time.
    size_t operator()(const std::pair<qint64, qint64>& key) const
    {
        return std::hash<qint64>()(key.first) * 31 + std::hash<qint64>()(key.second);
    }
};
using DataRows = std::unordered_map<std::pair<qint64, qint64>, std::vector<QVariantList>, LicenceAndJob>;

// One result column of a LineTable, with the place its value is taken from.
struct LineColumn
{
    enum Source
    {
        Line,
        Data,
        // The data row's value unless it is null, in which case the JobTypes line's value is used.
        DataElseLine
    };
    const char* name; // the column's name in the result
    Source source;
    const char* line; // the JobTypes column (Line, DataElseLine)
    const char* data; // the data table's column (Data, DataElseLine)
};

// One dataset's rows, rebuilt per licence. The data pointer refers into the heap-held LicenceRows,
// which stays at the same address while the unique_ptr is moved, so the pointer stays valid.
struct LineTable
{
    std::vector<QVariantList> lines; // JobTypes rows in the report's order; column 0 is ID
    QStringList fields;              // of the result
    std::vector<std::pair<LineColumn::Source, int>> sources; // each column's source and JobTypes column
    std::vector<int> dataIndex;                              // the data column of each
    DataRows* data = nullptr;
    // NULL obtained from the engine itself, so that a Data column of a line without a data row
    // looks the same as a NULL read from the database.
    QVariant null; // as the engine gives NULL

    // The rows of one licence.
    std::vector<QVariantList> Rows(qint64 licence) const
    {
        std::vector<QVariantList> rows;
        rows.reserve(lines.size());
        // A static empty vector gives matched something to refer to when the key is absent.
        static const std::vector<QVariantList> none;
        for (const QVariantList& line : lines) {
            const auto found = data->find({licence, line.at(0).toLongLong()});
            const std::vector<QVariantList>& matched = found != data->end() ? found->second : none;
            // Even with no data row, one pass is made so that the line still produces a row.
            const size_t count = std::max<size_t>(matched.size(), 1);
            for (size_t m = 0; m < count; ++m) {
                const QVariantList* d = matched.empty() ? nullptr : &matched[m];
                QVariantList row;
                row.reserve(static_cast<qsizetype>(sources.size()));
                for (size_t c = 0; c < sources.size(); ++c) {
                    const auto [source, lineColumn] = sources[c];
                    const int dataColumn = dataIndex[c];
                    switch (source) {
                    case LineColumn::Line:
                        row.append(line.at(lineColumn));
                        break;
                    case LineColumn::Data:
                        row.append(d ? d->at(dataColumn) : null);
                        break;
                    case LineColumn::DataElseLine:
                        row.append(d && !d->at(dataColumn).isNull() ? d->at(dataColumn)
                                                                    : line.at(lineColumn));
                        break;
                    }
                }
                rows.push_back(std::move(row));
            }
        }
        return rows;
    }
};

// Only non-null integer values become keys. A NULL link matches no licence and no line, just as an
// SQL "=" would not.
bool ReadsAsInteger(const QVariant& value)
{
    const int type = value.metaType().id();
    return !value.isNull() && (type == QMetaType::LongLong || type == QMetaType::Int);
}

// The result columns are the two link columns followed by the given columns. Each stored row
// therefore holds the given columns at the positions they have in columns, which is what
// MakeLineTable's dataIndex refers to. The scope is pasted into the SQL, and its :ID is bound to
// scopeId.
DataRows ReadDataRows(const QString& table, const QStringList& columns, const QString& scope,
                      const QVariant& scopeId, const QStringList& dates)
{
    TReportDataset q;
    q.Open(DM->DB,
           QStringLiteral("SELECT ID_LicenseInfo AS LinkLicence, ID_JobType AS LinkJobType, %1 FROM %2 "
                          "WHERE ID_LicenseInfo IN (SELECT li.ID FROM LicenseInfo li WHERE %3) ORDER BY ID")
               .arg(columns.join(QStringLiteral(", ")), table, scope),
           {{QStringLiteral(":ID"), scopeId}}, dates);
    DataRows rows;
    // ORDER BY ID keeps each key's vector in ID order, the order Rows hands the rows out.
    for (q.First(); !q.Eof(); q.Next()) {
        const QVariant licence = q.Value(0), job = q.Value(1);
        if (!ReadsAsInteger(licence) || !ReadsAsInteger(job))
            continue; // "=" never holds for it
        QVariantList row;
        row.reserve(q.FieldCount() - 2);
        for (int i = 2; i < q.FieldCount(); ++i)
            row.append(q.Value(i));
        rows[{licence.toLongLong(), job.toLongLong()}].push_back(std::move(row));
    }
    return rows;
}

// Reads a category's JobTypes lines, ordered by LineNum then ID. Each column's position is looked
// up once: in ID/Title/LineNum/Unit for the line side, and in dataColumns for the data side, with
// -1 where that side has no name. Rows then indexes rows directly.
LineTable MakeLineTable(int category, DataRows& data, const QStringList& dataColumns,
                        const std::vector<LineColumn>& columns, const QVariant& null)
{
    LineTable table;
    TReportDataset q;
    q.Open(DM->DB, QStringLiteral("SELECT ID, Title, LineNum, Unit FROM JobTypes WHERE ID_JobCategory = %1 "
                                  "ORDER BY LineNum, ID")
                       .arg(category));
    for (q.First(); !q.Eof(); q.Next())
        table.lines.push_back({q.Value(0), q.Value(1), q.Value(2), q.Value(3)});
    const QStringList lineColumns{QStringLiteral("ID"), QStringLiteral("Title"), QStringLiteral("LineNum"),
                                  QStringLiteral("Unit")};
    for (const LineColumn& column : columns) {
        table.fields.append(QString::fromLatin1(column.name));
        table.sources.emplace_back(column.source,
                                   column.line ? lineColumns.indexOf(QString::fromLatin1(column.line)) : -1);
        table.dataIndex.push_back(column.data ? dataColumns.indexOf(QString::fromLatin1(column.data)) : -1);
    }
    table.data = &data;
    table.null = null;
    return table;
}

// Keyed by ID_License (column 1).
QString DepositsSql(const QString& scope)
{
    return QStringLiteral("SELECT ID, ID_License, Name, DatePlan, DateFact, SortOrder\nFROM DepositInfo\n"
                          "WHERE ID_License IN (SELECT li.ID FROM LicenseInfo li WHERE %1)\n"
                          "ORDER BY ID_License, ID")
        .arg(scope);
}

// The earliest planned date of the licence's deposits and the earliest actual date among
// the deposits planned for it; without any planned date, the earliest actual date. One row
// per licence, keyed by ID_License (column 0).
QString EarliestDepositSql(const QString& scope)
{
    // Dates are read as the program reads them (STOREDDATE): a value that is no date is none.
    return QStringLiteral(
               "SELECT d.ID_License, STOREDDATE(d.DatePlan) AS DatePlan, MIN(STOREDDATE(d.DateFact)) AS "
               "DateFact "
               "FROM DepositInfo AS d INNER JOIN ("
               "SELECT d.ID_License, MIN(STOREDDATE(d.DatePlan)) AS DatePlan, "
               "CASE WHEN MIN(STOREDDATE(d.DatePlan)) IS NOT NULL THEN 1 ELSE 0 END AS IsNotNullDatePlan, "
               "MIN(STOREDDATE(d.DateFact)) AS DateFact, "
               "CASE WHEN MIN(STOREDDATE(d.DateFact)) IS NOT NULL THEN 1 ELSE 0 END AS IsNotNullDateFact "
               "FROM DepositInfo AS d WHERE d.ID_License IN (SELECT li.ID FROM LicenseInfo li WHERE %1) "
               "GROUP BY d.ID_License "
               "HAVING MIN(STOREDDATE(d.DatePlan)) IS NOT NULL OR MIN(STOREDDATE(d.DateFact)) IS NOT NULL) "
               "AS MinDate "
               "ON d.ID_License = MinDate.ID_License "
               "AND ((STOREDDATE(d.DatePlan) = MinDate.DatePlan AND MinDate.IsNotNullDatePlan = 1) OR "
               "(STOREDDATE(d.DateFact) = MinDate.DateFact "
               "AND MinDate.IsNotNullDateFact = 1 AND MinDate.IsNotNullDatePlan = 0)) "
               "GROUP BY d.ID_License, STOREDDATE(d.DatePlan) "
               "ORDER BY d.ID_License, STOREDDATE(d.DatePlan)")
        .arg(scope);
}

QString Text(const QVariant& value)
{
    return TExcelReport::ValueText(value);
}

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

// A value that VariantToDate cannot turn into a valid date becomes the dash.
QString TDM_Form3ZK::DateOrDash(const QVariant& value)
{
    const QDate date = RunFormats::VariantToDate(value);
    return date.isValid() ? RunFormats::FormatDate(date) : kDash;
}

// Null or blank values give an empty string instead of the formatting of an invalid date.
QString TDM_Form3ZK::LongDateText(const QVariant& value)
{
    if (value.isNull() || Text(value).trimmed().isEmpty())
        return QString();
    return RunFormats::FormatLongDate(RunFormats::VariantToDate(value));
}

// The six parts are joined with ", ", and the empty ones left between filled parts are collapsed.
// Example: "123", "", "", "X" joins to "123, , , X". The first pass gives "123, , X" and the
// second gives "123, X".
QString TDM_Form3ZK::PostalAddress(const TReportDataset& company)
{
    QString address = QStringList{Trimmed(company, "PostalIndex"),    Trimmed(company, "PostalArea"),
                                  Trimmed(company, "PostalDistrict"), Trimmed(company, "PostalCity"),
                                  Trimmed(company, "PostalStreet"),   Trimmed(company, "PostalHouse")}
                          .join(QStringLiteral(", "));
    while (address.contains(QStringLiteral(", ,")))
        address.replace(QStringLiteral(", ,"), QStringLiteral(","));
    return address;
}

// Returns the lowest ID (ORDER BY 1) of a licence that has at least one deposit with a project row
// and meets any listed condition. Licences without deposits or projects are never returned. The
// last condition holds when the fact date, organ and protocol number are filled in part but not in
// full.
QVariant TDM_Form3ZK::FirstIncompleteLicence() const
{
    const QString today = SqlValue(Clock::Today());
    auto empty = [](const QString& column) { return QStringLiteral("(%1 = '' OR %1 IS NULL)").arg(column); };
    const QStringList conditions = {
        empty(QStringLiteral("li.[Name]")),
        empty(QStringLiteral("li.[Series]")),
        empty(QStringLiteral("li.[Number]")),
        empty(QStringLiteral("li.[Type]")),
        QStringLiteral("(li.[ID_Subject] IS NULL)"),
        QStringLiteral("(STOREDDATE(li.[DateBegin]) IS NULL)"),
        QStringLiteral(
            "(STOREDDATE(li.[DateEnd]) < STOREDDATE(li.[DateBegin]) AND NOT STOREDDATE(li.[DateEnd]) "
            "IS NULL)"),
        QStringLiteral("(STOREDDATE(li.[DateBegin]) > %1)").arg(today),
        empty(QStringLiteral("li.[ProductType]")),
        QStringLiteral(
            "(STOREDDATE(pi.[DatePlan]) > STOREDDATE(li.[DateEnd]) AND NOT STOREDDATE(li.[DateEnd]) "
            "IS NULL)"),
        QStringLiteral(
            "(STOREDDATE(pi.[DateFakt]) > STOREDDATE(li.[DateEnd]) AND NOT STOREDDATE(li.[DateEnd]) "
            "IS NULL)"),
        QStringLiteral(
            "(((STOREDDATE(pi.[DateFakt]) IS NULL) OR (pi.[Organ] IS NULL OR pi.[Organ] = '') OR "
            "(pi.[ProtocolNumber] IS NULL OR pi.[ProtocolNumber] = '')) AND ((NOT STOREDDATE(pi.[DateFakt]) "
            "IS "
            "NULL) "
            "OR (NOT pi.[Organ] IS NULL AND pi.[Organ] <> '') OR (NOT pi.[ProtocolNumber] IS NULL AND "
            "pi.[ProtocolNumber] <> '')))")};
    return DM->QueryValue(
        QStringLiteral(
            "SELECT li.[ID] FROM (LicenseInfo li INNER JOIN DepositInfo di ON li.ID = di.ID_License) "
            "INNER JOIN ProjectsInfo pi ON di.[ID] = pi.ID_Deposit WHERE ") +
        conditions.join(QStringLiteral(" OR ")) + QStringLiteral(" ORDER BY 1"));
}

// Also drops the per-licence cache, so the next export reads its own data.
void TDM_Form3ZK::CloseQueries()
{
    for (TReportDataset* q : {&qCompany, &qLicenseInfo, &qProjInfo, &qProjInfo2, &qGeolJob2, &qGeolJob3,
                              &qGeolJob4, &qZapases, &qDeposites, &qDepositeFiveString})
        q->Close();
    m_licenceRows.reset();
}

struct TDM_Form3ZK::LicenceRows
{
    DataRows stages, works, reserves;
    std::vector<LineTable> lines;                 // qProjInfo..qZapases
    std::vector<TReportDataset::Groups> deposits; // qDeposites, qDepositeFiveString
};

TDM_Form3ZK::TDM_Form3ZK() = default;
TDM_Form3ZK::~TDM_Form3ZK() = default;

// The scope is an SQL condition on LicenseInfo li with the parameter :ID. Everything the licence
// loop needs is read here in one go, before the first licence.
void TDM_Form3ZK::ReadLicenseQueries(const QString& scope, const QVariant& scopeId)
{
    const QStringList dates{QStringLiteral("DatePlan"), QStringLiteral("DateFakt"),
                            QStringLiteral("DateFact")};
    auto rows = std::make_unique<LicenceRows>();
    TReportDataset all;
    // Reads NULL as the engine returns it, for LineTable::null. The same dataset is then reused
    // for the deposit queries.
    all.Open(DM->DB, QStringLiteral("SELECT NULL"));
    const QVariant null = all.Value(0);

    const QStringList stageColumns{QStringLiteral("ID"), QStringLiteral("DatePlan"),
                                   QStringLiteral("DateFakt"), QStringLiteral("Organ"),
                                   QStringLiteral("ProtocolNumber")};
    const QStringList workColumns{QStringLiteral("ID"),       QStringLiteral("JobPlan"),
                                  QStringLiteral("JobFakt"),  QStringLiteral("JobPlan1"),
                                  QStringLiteral("JobFakt1"), QStringLiteral("ID_IshodDocument")};
    const QStringList reserveColumns{
        QStringLiteral("ID"),         QStringLiteral("ID_LicenseInfo"), QStringLiteral("JobFirstLic"),
        QStringLiteral("JobYearEnd"), QStringLiteral("JobDepositOpen"), QStringLiteral("JobDepositRazrab"),
        QStringLiteral("LineNum")};
    rows->stages = ReadDataRows(QStringLiteral("ProjectsInfo"), stageColumns, scope, scopeId, dates);
    rows->works = ReadDataRows(QStringLiteral("GeolJob"), workColumns, scope, scopeId, {});
    rows->reserves = ReadDataRows(QStringLiteral("ZapasJob"), reserveColumns, scope, scopeId, {});

    using C = LineColumn;
    const std::vector<LineColumn> stages{{"ID", C::Data, nullptr, "ID"},
                                         {"Title", C::Line, "Title", nullptr},
                                         {"LineNum", C::Line, "LineNum", nullptr},
                                         {"DatePlan", C::Data, nullptr, "DatePlan"},
                                         {"DateFakt", C::Data, nullptr, "DateFakt"},
                                         {"Organ", C::Data, nullptr, "Organ"},
                                         {"ProtocolNumber", C::Data, nullptr, "ProtocolNumber"}};
    const std::vector<LineColumn> works{{"ID", C::Data, nullptr, "ID"},
                                        {"Title", C::Line, "Title", nullptr},
                                        {"LineNum", C::Line, "LineNum", nullptr},
                                        {"Unit", C::Line, "Unit", nullptr},
                                        {"JobPlan", C::Data, nullptr, "JobPlan"},
                                        {"JobFakt", C::Data, nullptr, "JobFakt"},
                                        {"JobPlan1", C::Data, nullptr, "JobPlan1"},
                                        {"JobFakt1", C::Data, nullptr, "JobFakt1"},
                                        {"ID_IshodDocument", C::Data, nullptr, "ID_IshodDocument"}};
    const std::vector<LineColumn> reserves{{"ID", C::Data, nullptr, "ID"},
                                           {"ID_LicenseInfo", C::Data, nullptr, "ID_LicenseInfo"},
                                           {"ID_JobType", C::Line, "ID", nullptr},
                                           {"JobFirstLic", C::Data, nullptr, "JobFirstLic"},
                                           {"JobYearEnd", C::Data, nullptr, "JobYearEnd"},
                                           {"JobDepositOpen", C::Data, nullptr, "JobDepositOpen"},
                                           {"JobDepositRazrab", C::Data, nullptr, "JobDepositRazrab"},
                                           {"Title", C::Line, "Title", nullptr},
                                           {"Unit", C::Line, "Unit", nullptr},
                                           {"LineNum", C::DataElseLine, "LineNum", "LineNum"}};
    // The order must match the dataset array in OpenLicenseQueries, because that function assigns
    // by index. Stages feed two tables and works feed three, sharing their maps.
    rows->lines.push_back(MakeLineTable(9, rows->stages, stageColumns, stages, null));
    rows->lines.push_back(MakeLineTable(10, rows->stages, stageColumns, stages, null));
    rows->lines.push_back(MakeLineTable(11, rows->works, workColumns, works, null));
    rows->lines.push_back(MakeLineTable(13, rows->works, workColumns, works, null));
    rows->lines.push_back(MakeLineTable(15, rows->works, workColumns, works, null));
    rows->lines.push_back(MakeLineTable(17, rows->reserves, reserveColumns, reserves, null));

    const QVariantMap id{{QStringLiteral(":ID"), scopeId}};
    // The deposit rows are grouped by ID_License, which is column 1 here and column 0 in the
    // earliest-date query.
    all.Open(DM->DB, DepositsSql(scope), id, dates);
    rows->deposits.push_back(all.TakeGroups(1, false));
    all.Open(DM->DB, EarliestDepositSql(scope), id, dates);
    rows->deposits.push_back(all.TakeGroups(0, false));
    m_licenceRows = std::move(rows);
}

// Requires ReadLicenseQueries to have run, because m_licenceRows is dereferenced without a check.
void TDM_Form3ZK::OpenLicenseQueries(const QVariant& licenseId)
{
    const qint64 key = licenseId.toLongLong();
    TReportDataset* lines[] = {&qProjInfo, &qProjInfo2, &qGeolJob2, &qGeolJob3, &qGeolJob4, &qZapases};
    for (size_t i = 0; i < m_licenceRows->lines.size(); ++i) {
        const LineTable& table = m_licenceRows->lines[i];
        lines[i]->SetRows(table.fields, table.Rows(key));
    }
    // Each licence is read once: its rows need not be held any longer.
    for (const LineTable& table : m_licenceRows->lines)
        for (const QVariantList& line : table.lines)
            table.data->erase({key, line.at(0).toLongLong()});
    // These are handed out by licence key in the same way as the line tables.
    m_licenceRows->deposits[0].Take(key, qDeposites);
    m_licenceRows->deposits[1].Take(key, qDepositeFiveString);
}

// Returns true only when the workbook was saved and opened. When both IDs are null it returns
// false without showing any message.
bool TDM_Form3ZK::ExportForm(const QVariant& companyIdIn, const QVariant& licenseId,
                             const QString& outputPath)
{
    QVariant companyId = companyIdIn;
    if (companyId.isNull()) {
        if (licenseId.isNull())
            return false;
        // With only a licence given, the company is taken from that licence.
        companyId = DM->QueryValue(QStringLiteral("SELECT ID_Company FROM LicenseInfo WHERE ID = ") +
                                   SqlValue(licenseId));
    }
    TExcelReport report(kTemplateName);
    try {
        // A failure while opening the company or licence queries is reported here, before any
        // workbook work starts.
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
    // No licence to export means no workbook is built.
    if (qLicenseInfo.RecordCount() == 0) {
        CloseQueries();
        ShowError(QStringLiteral("Нет данных для экспорта"));
        return false;
    }

    IProgress& progress = report.Progress();
    bool built = false;
    m_sheetNames = ReportCommon::SheetNames();
    const QString blanks(9, QLatin1Char(' '));
    // Nine blanks on each side. The date is taken once, so every sheet carries the same day even
    // if the run passes midnight.
    m_signedOn = blanks + LongDateText(Clock::Today()) + blanks; // one day for the whole form
    try {
        // FillLicenseSheet steps nine times per licence and FillCompanySheet once. Example: 3
        // licences give a maximum of 28.
        progress.Start(QStringLiteral("Построение отчёта"), 9 * qLicenseInfo.RecordCount() + 1, true);
        // The template is checked before any sheet is filled, so a broken template fails before
        // any sheet is copied.
        CheckTemplate(report);
        progress.SetOperation(QStringLiteral("Передача данных компании..."));
        report.SelectSheet(1);
        FillCompanySheet(report);
        progress.SetOperation(QStringLiteral("Передача данных по лицензиям..."));
        if (!licenseId.isNull())
            ReadLicenseQueries(QStringLiteral("li.ID = :ID"), licenseId);
        else
            ReadLicenseQueries(QStringLiteral("li.ID_Company = :ID"), companyId);
        // OpenLicenseQueries must come before AddLicenseSheet and FillLicenseSheet, which read the
        // datasets it fills.
        for (qLicenseInfo.First(); !qLicenseInfo.Eof(); qLicenseInfo.Next()) {
            progress.SetOperation(QStringLiteral("Передача лицензии ") +
                                  Text(qLicenseInfo.FieldByName("Series")) + QLatin1Char(' ') +
                                  Text(qLicenseInfo.FieldByName("Number")) + QLatin1Char(' ') +
                                  Text(qLicenseInfo.FieldByName("Type")) + QStringLiteral("..."));
            OpenLicenseQueries(qLicenseInfo.FieldByName(QStringLiteral("ID")));
            AddLicenseSheet(report);
            FillLicenseSheet(report);
        }
        // Template sheet 2 stays in the file as the source of the copies but is made very hidden,
        // so the user does not see it.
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
    // Reached on success, cancellation and failure alike.
    CloseQueries();
    return built;
}

// The licence sheet and the tags at its fixed reserves and deposits rows must be present. The
// EProgramError thrown here is reported by ExportForm.
void TDM_Form3ZK::CheckTemplate(TExcelReport& report)
{
    if (report.SheetCount() < kLicenceSheet)
        throw EProgramError(
            QStringLiteral("В шаблоне отчёта нет листа лицензии (лист %1)").arg(kLicenceSheet));
    report.SelectSheet(kLicenceSheet);
    if (!report.RowHasTag(kReservesRow, QStringLiteral("<JobFirstLic>")))
        throw EProgramError(
            QStringLiteral("В шаблоне отчёта нет строки запасов (строка %1)").arg(kReservesRow));
    if (!report.RowHasTag(kDepositsRow, QStringLiteral("<DepositTitle>")))
        throw EProgramError(
            QStringLiteral("В шаблоне отчёта нет строки месторождений (строка %1)").arg(kDepositsRow));
}

void TDM_Form3ZK::FillCompanySheet(TExcelReport& report)
{
    auto put = [&](const char* tag, const QString& value) {
        report.ReplaceInSheet(QString::fromLatin1(tag), value, kDash);
    };
    // Each company tag is filled from the field of the same name.
    put("<YearInfo>", Text(qCompany.FieldByName("YearInfo")));
    put("<HoldingTitle>", Text(qCompany.FieldByName("HoldingTitle")));
    put("<Name>", Text(qCompany.FieldByName("LegalForm")) + QStringLiteral(" \"") +
                      Text(qCompany.FieldByName("Name")) + QLatin1Char('"'));
    put("<PostalAddress>", PostalAddress(qCompany));
    // The tag is built from the field name, for example "<kodOKPO>".
    for (const char* code : {"kodOKPO", "kodOKBAD", "kodOKATO", "kodOKOGU", "kodOKOPF", "kodOKFS"})
        put(QStringLiteral("<%1>").arg(QString::fromLatin1(code)).toLatin1().constData(),
            Text(qCompany.FieldByName(QString::fromLatin1(code))));
    // Tags of the company sheet not listed above are filled with the dash.
    report.ReplaceRemainingTags(kDash);
    Step(report.Progress());
}

// The copy is appended after the last sheet and selected, so every later replacement goes to it.
// The template itself stays unfilled for the next licence.
void TDM_Form3ZK::AddLicenseSheet(TExcelReport& report)
{
    const int last = report.SheetCount();
    report.InsertSheetCopies(kLicenceSheet, last + 1, 1);
    report.SelectSheet(last + 1);
}

// Fills the selected copy in nine steps, one Step each.
void TDM_Form3ZK::FillLicenseSheet(TExcelReport& report)
{
    IProgress& progress = report.Progress();
    const TReportDataset& li = qLicenseInfo;
    auto put = [&](const QString& tag, const QString& value) { report.ReplaceInSheet(tag, value, kDash); };
    auto field = [](const TReportDataset& q, const char* name) {
        return q.FieldByName(QString::fromLatin1(name));
    };

    // 1. The sheet's name and the licence header.
    report.RenameSheet(m_sheetNames.Unique(report, Text(field(li, "Series")) + Text(field(li, "Number")) +
                                                       Text(field(li, "Type"))));
    // Tags are written in lower case, as the index keeps them.
    static const char* const header[][2] = {{"ProductType", "<producttype>"}, {"Series", "<series>"},
                                            {"Number", "<number>"},           {"Type", "<type>"},
                                            {"Subject", "<subject>"},         {"Name", "<name>"}};
    for (const auto& [name, tag] : header)
        put(QString::fromLatin1(tag), Text(field(li, name)));
    put(QStringLiteral("<datebegin>"), DateOrDash(field(li, "DateBegin")));
    put(QStringLiteral("<dateend>"), DateOrDash(field(li, "DateEnd")));
    // This date is formatted without DateOrDash, so it gets no dash fallback.
    put(QStringLiteral("<firstlicregdate>"),
        RunFormats::FormatDate(RunFormats::VariantToDate(field(li, "FirstLicRegDate"))));
    static const char* const first[][2] = {{"FirstLicSeries", "<firstlicseries>"},
                                           {"FirstLicNumber", "<firstlicnumber>"},
                                           {"FirstLicType", "<firstlictype>"},
                                           {"FirstLicName", "<firstlicname>"}};
    for (const auto& [name, tag] : first)
        put(QString::fromLatin1(tag), Text(field(li, name)));
    Step(progress);

    // 2, 3. Stage dates; line 05.2 from the deposits.
    auto stages = [&](TReportDataset& q) {
        // Column positions are looked up once per dataset. A negative index falls back to a lookup
        // by name on each row.
        const int lineNum = q.FieldIndex(QStringLiteral("LineNum")),
                  plan = q.FieldIndex(QStringLiteral("DatePlan")),
                  fact = q.FieldIndex(QStringLiteral("DateFakt"));
        for (q.First(); !q.Eof(); q.Next()) {
            const QString line = Text(lineNum < 0 ? field(q, "LineNum") : q.Value(lineNum));
            // Tags come from the lowercased line number: a LineNum of "05.1" gives
            // "<05.1_dateplan>".
            put(QLatin1Char('<') + line.toLower() + QStringLiteral("_dateplan>"), DateOrDash(q.Value(plan)));
            put(QLatin1Char('<') + line.toLower() + QStringLiteral("_datefakt>"), DateOrDash(q.Value(fact)));
        }
    };
    stages(qProjInfo);
    qDepositeFiveString.First();
    put(QStringLiteral("<05.2_dateplan>"), DateOrDash(qDepositeFiveString.Value(1)));
    put(QStringLiteral("<05.2_datefakt>"), DateOrDash(qDepositeFiveString.Value(2)));
    Step(progress);
    stages(qProjInfo2);
    Step(progress);

    // 4 to 6. Works; the lines of sections 4 and 5 take their titles and units from the data.
    auto works = [&](TReportDataset& q, bool titles) {
        static const char* const names[] = {"JobPlan", "JobFakt", "JobPlan1", "JobFakt1"};
        static const char* const suffixes[] = {"_jobplan>", "_jobfakt>", "_jobplan1>", "_jobfakt1>"};
        int columns[4];
        for (int i = 0; i < 4; ++i)
            columns[i] = q.FieldIndex(QString::fromLatin1(names[i]));
        const int lineNum = q.FieldIndex(QStringLiteral("LineNum"));
        const int title = titles ? q.FieldIndex(QStringLiteral("Title")) : -1;
        const int unit = titles ? q.FieldIndex(QStringLiteral("Unit")) : -1;
        // The tags of a line are "<line" and a suffix, made in one buffer.
        QString tag;
        // Length of "<line" in tag. tagWith cuts back to it and appends a suffix, and each
        // reference it returns is used by put before the next call.
        qsizetype prefix = 0;
        auto tagWith = [&tag, &prefix](QLatin1String suffix) -> const QString& {
            tag.truncate(prefix);
            tag.append(suffix);
            return tag;
        };
        for (q.First(); !q.Eof(); q.Next()) {
            tag = QLatin1Char('<') + Text(lineNum < 0 ? field(q, "LineNum") : q.Value(lineNum)).toLower();
            prefix = tag.size();
            if (titles) {
                put(tagWith(QLatin1String("_title>")), Text(title < 0 ? field(q, "Title") : q.Value(title)));
                put(tagWith(QLatin1String("_unit>")), Text(unit < 0 ? field(q, "Unit") : q.Value(unit)));
            }
            for (int i = 0; i < 4; ++i)
                put(tagWith(QLatin1String(suffixes[i])),
                    Text(columns[i] < 0 ? field(q, names[i]) : q.Value(columns[i])));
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
    put(QStringLiteral("<DirectorFIO>"),
        FullName(qCompany, "DirectorSurname", "DirectorName", "DirectorMiddle"));
    put(QStringLiteral("<ContactPersJob>"), Text(field(qCompany, "ContactPersJob")));
    put(QStringLiteral("<ContactPersFIO>"),
        FullName(qCompany, "ContactPersSurname", "ContactPersName", "ContactPersMiddle"));
    put(QStringLiteral("<ContactPersCityCode>"), Text(field(qCompany, "ContactPersCityCode")));
    put(QStringLiteral("<ContactPersPhone>"), Text(field(qCompany, "ContactPersPhone")));
    put(QStringLiteral("<DATE>"), m_signedOn);
    // Lines the file's reference of work types lacks (deleted, or moved to another category
    // or line number) leave their tags: they are written as empty.
    report.ReplaceRemainingTags(kDash);
    report.FinishSheet();
    Step(progress);
}

void TDM_Form3ZK::FillReserves(TExcelReport& report)
{
    // n copies of template row 77 are inserted below it and filled as rows 78 to 77+n. Row 77 is
    // then deleted, so the block ends up at rows 77 to 76+n. With n equal to 0 the block
    // disappears.
    const int n = qZapases.RecordCount();
    report.InsertRowCopies(kReservesRow, kReservesRow, kReservesRow + 1, n);
    // Non-null values are passed as text and nulls as an empty QVariant.
    auto text = [](const QVariant& value) { return value.isNull() ? QVariant() : QVariant(Text(value)); };
    int k = 0;
    for (qZapases.First(); !qZapases.Eof(); qZapases.Next()) {
        ++k;
        const int row = kReservesRow + k;
        const QString cross = QStringLiteral("X");
        report.ReplaceInRow(row, QStringLiteral("<zapastitle>"), QString(),
                            text(qZapases.FieldByName("Title")));
        report.ReplaceInRow(row, QStringLiteral("<linenum>"), QString(),
                            text(qZapases.FieldByName("LineNum")));
        report.ReplaceInRow(row, QStringLiteral("<unit>"), QString(), text(qZapases.FieldByName("Unit")));
        report.ReplaceInRow(row, QStringLiteral("<jobfirstlic>"), kDash, qZapases.FieldByName("JobFirstLic"));
        report.ReplaceInRow(row, QStringLiteral("<jobdepositopen>"), k == 1 ? cross : kDash,
                            qZapases.FieldByName("JobDepositOpen"));
        report.ReplaceInRow(row, QStringLiteral("<jobdepositrazrab>"),
                            k == 1 || (k >= 4 && k <= 6) ? cross : kDash,
                            qZapases.FieldByName("JobDepositRazrab"));
        report.ReplaceInRow(row, QStringLiteral("<jobyearend>"), kDash, qZapases.FieldByName("JobYearEnd"));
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
    // With no deposits, the rows from the headings through the template row are deleted, six rows
    // in all.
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
        report.ReplaceInRow(row, QStringLiteral("<deposittitle>"), QString(),
                            name.isNull() ? QVariant() : QVariant(Text(name)));
        // The line number is the deposit's position in the block, counted from 1.
        report.ReplaceInRow(row, QStringLiteral("<linenum>"), QString(), k);
        report.ReplaceInRow(row, QStringLiteral("<dateplan>"), kDash,
                            qDeposites.FieldByName(QStringLiteral("DatePlan")));
        report.ReplaceInRow(row, QStringLiteral("<datefact>"), kDash,
                            qDeposites.FieldByName(QStringLiteral("DateFact")));
    }
    // Only the copies remain after the template row is deleted.
    report.DeleteRows(templateRow, 1);
}
