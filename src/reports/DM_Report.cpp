/*
 * Builds the summary table workbook from the licences in force in their company's reporting year.
 * JointSql gives a statement of the licence, company, subject and deposit columns. OpenJoint reads
 * it into qJoint with NULL place-holders for the per-job-type values, then fills those by reading
 * ProjectsInfo, GeolJob and ZapasJob straight through the SQLite handle, keeping per licence the
 * largest value in MAX() order. BuildSummaryTable checks the reporting year, hides template sheets
 * 1 to 6 and calls FillSheet, which runs OpenJoint and copies a template row on sheet 7 for each
 * record. ReportYear must be set before FillSheet, and qJoint is closed again once the sheet is
 * filled or the build fails.
 */
#include "DM_Report.h"

#include "data/DM.h"
#include "ExcelReport.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "foundation/Progress.h"
#include "ReportCommon.h"

#include <QSqlDatabase>
#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

TDM_Report* DM_Report = nullptr;

namespace {

// The table goes to sheet 7 of the template; BuildSummaryTable makes sheets 1 to 6 very hidden.
constexpr int kTableSheet = 7;
// First row of the template block: the field row is the next one (11), and FillSheet removes four
// rows starting here after the copies are made.
constexpr int kBlockRow = 10;

// Inner joins: a licence without a matching company or subject is never listed, never counted for
// progress and never checked by MissingFieldSql.
const QString kJoins = QStringLiteral("((LicenseInfo li INNER JOIN Companys c ON li.ID_Company = c.[ID]) "
                                      "INNER JOIN sSub s ON li.ID_Subject = s.[ID])");
// A licence is listed when it is in force in its company's reporting year. Dates are read
// as the program reads them (STOREDDATE): a value that is no date counts as none.
const QString kInForce =
    QStringLiteral("CAST(substr(STOREDDATE(li.DateBegin), 1, 4) AS INTEGER) <= c.YearInfo AND "
                   "(CAST(substr(STOREDDATE(li.DateEnd), 1, 4) AS INTEGER) >= c.YearInfo OR "
                   "STOREDDATE(li.DateEnd) IS NULL)");

// An inclusive range of job type ids.
struct JobRange
{
    int first, last;
};
// Inclusive, so 5 stage types, 32 work types and 6 reserve types; a pivot's buffer in OpenJoint
// has (last - first + 1) times its value count slots.
constexpr JobRange kStages{114, 118};
constexpr JobRange kWorks{119, 150};
constexpr JobRange kReserves{151, 156};

// For example Field(121, "jobfakt") gives "l121_jobfakt"; OpenJoint finds qJoint's fields by these
// names, so they must match the names JointSql puts into the layout.
QString Field(int job, const char* suffix)
{
    return QStringLiteral("l%1_%2").arg(job).arg(QString::fromLatin1(suffix));
}

// The calculated fields of stages, works and reserves: one column per job type and value.
// In the statement they are NULL place-holders; OpenJoint fills them in from one plain read
// of each table (the engine evaluated every CASE of a pivot for every row of the table).
struct Pivot
{
    const char* table;
    JobRange range;
    std::vector<std::pair<const char*, const char*>> values; // suffix, expression of the row
};

// Built once, on the first call; within each entry the order of values fixes the order of the
// selected expressions and of the slots in OpenJoint's buffer.
const std::vector<Pivot>& Pivots()
{
    static const std::vector<Pivot> pivots{{"ProjectsInfo",
                                            kStages,
                                            {{"dateplan", "strftime('%d.%m.%Y', STOREDDATE(DatePlan))"},
                                             {"datefakt", "strftime('%d.%m.%Y', STOREDDATE(DateFakt))"}}},
                                           {"GeolJob",
                                            kWorks,
                                            {{"jobplan", "JobPlan"},
                                             {"jobfakt", "JobFakt"},
                                             {"jobplan1", "JobPlan1"},
                                             {"jobfakt1", "JobFakt1"}}},
                                           {"ZapasJob",
                                            kReserves,
                                            {{"JobFirstLic", "JobFirstLic"},
                                             {"JobYearEnd", "JobYearEnd"},
                                             {"JobDepositOpen", "JobDepositOpen"}}}};
    return pivots;
}

// The statement of the table's lines without the calculated fields; layout receives, for
// every field of the lines in order, the calculated field's name or an empty text for the
// statement's next column.
QString JointSql(QStringList& layout)
{
    // The order of this list is the field order of qJoint; work fields jobplan/jobfakt follow the
    // stages, while jobplan1/jobfakt1 come only after the company columns.
    QStringList select{QStringLiteral("s.[Name_s] AS subjrf"),
                       QStringLiteral("li.ID"),
                       QStringLiteral("li.ID_Company"),
                       QStringLiteral("li.ID_Subject"),
                       QStringLiteral("li.LUID"),
                       QStringLiteral("li.Name AS LicName"),
                       QStringLiteral("li.Name"),
                       QStringLiteral("li.Series"),
                       QStringLiteral("li.Number"),
                       QStringLiteral("li.Type"),
                       QStringLiteral("li.DateBegin"),
                       QStringLiteral("li.DateEnd"),
                       QStringLiteral("li.ProductType")};
    // None of the real columns starts with this character, so it marks the place-holders; it is
    // stripped before the name goes to the layout.
    const QString calculatedMark = QStringLiteral("\x01");
    auto calculated = [&calculatedMark](int job, const char* suffix) {
        return calculatedMark + Field(job, suffix);
    };
    for (int job = kStages.first; job <= kStages.last; ++job)
        select << calculated(job, "dateplan") << calculated(job, "datefakt");
    for (int job = kWorks.first; job <= kWorks.last; ++job)
        select << calculated(job, "jobplan") << calculated(job, "jobfakt");
    for (int job = kReserves.first; job <= kReserves.last; ++job)
        select << calculated(job, "JobFirstLic") << calculated(job, "JobYearEnd")
               << calculated(job, "JobDepositOpen");
    select << QStringLiteral("li.ID_State") << QStringLiteral("li.DateAnnulation")
           << QStringLiteral("li.FirstLicRegDate")
           << QStringLiteral("c.LegalForm || ' ' || c.Name AS CompanyName")
           << QStringLiteral("c.HoldingTitle AS HoldingTitle");
    for (int job = kWorks.first; job <= kWorks.last; ++job)
        select << calculated(job, "jobplan1") << calculated(job, "jobfakt1");
    select << QStringLiteral("dd.min_deposit_dateplan") << QStringLiteral("dd.min_deposit_datefakt")
           << QStringLiteral("li.FirstLicSeries") << QStringLiteral("li.FirstLicNumber")
           << QStringLiteral("li.FirstLicType") << QStringLiteral("li.FirstLicName");

    // The earliest planned date of a licence's deposits and the earliest actual date among the
    // deposits planned for it; without planned dates, the earliest actual date.
    const QString deposits = QStringLiteral(
        "(SELECT d.ID_License AS LID, STOREDDATE(d.DatePlan) AS min_deposit_dateplan, "
        "MIN(STOREDDATE(d.DateFact)) AS min_deposit_datefakt "
        "FROM DepositInfo d INNER JOIN (SELECT ID_License, MIN(STOREDDATE(DatePlan)) AS DatePlan, "
        "MIN(STOREDDATE(DateFact)) AS DateFact FROM DepositInfo GROUP BY ID_License "
        "HAVING MIN(STOREDDATE(DatePlan)) IS NOT NULL OR MIN(STOREDDATE(DateFact)) IS NOT NULL) m "
        "ON d.ID_License = m.ID_License AND ((m.DatePlan IS NOT NULL AND STOREDDATE(d.DatePlan) = "
        "m.DatePlan) "
        "OR (m.DatePlan IS NULL AND STOREDDATE(d.DateFact) = m.DateFact)) "
        "GROUP BY d.ID_License, STOREDDATE(d.DatePlan))");

    // For example the first 13 entries are empty, followed by "l114_dateplan" and "l114_datefakt";
    // columns keeps only the real ones, so the statement has fewer columns than the layout has
    // entries.
    layout.clear();
    QStringList columns;
    for (const QString& column : select) {
        if (column.startsWith(calculatedMark)) {
            layout.append(column.mid(calculatedMark.size()));
        } else {
            layout.append(QString());
            columns.append(column);
        }
    }
    // Lines are ordered by subject name, then by series, number and type joined as one text; this
    // is the order of the records in qJoint.
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral("\nFROM ") +
           kJoins + QStringLiteral("\nLEFT JOIN ") + deposits + QStringLiteral(" dd ON dd.LID = li.ID") +
           QStringLiteral("\nWHERE ") + kInForce +
           QStringLiteral("\nORDER BY s.[Name_s], li.[Series] || li.[Number] || li.[Type]");
}

// The order of the engine's MAX(): numbers below texts below blobs; numbers by value,
// texts by their UTF-8 bytes. Null values are never compared.
int StorageClass(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return 1;
    case QMetaType::QString:
        return 2;
    default:
        return 3;
    }
}

// True when a comes after b in MAX() order: class first, so any text beats any number; two
// integers compare exactly as 64-bit values, and a double on either side makes both compare as
// doubles.
bool Greater(const QVariant& a, const QVariant& b)
{
    const int ca = StorageClass(a), cb = StorageClass(b);
    if (ca != cb)
        return ca > cb;
    if (ca == 1) {
        const bool ia = a.metaType().id() != QMetaType::Double, ib = b.metaType().id() != QMetaType::Double;
        if (ia && ib)
            return a.toLongLong() > b.toLongLong();
        return a.toDouble() > b.toDouble();
    }
    if (ca == 2)
        return a.toString().toUtf8() > b.toString().toUtf8();
    return a.toByteArray() > b.toByteArray();
}

// A statement run straight on the engine, its rows read one by one.
struct Statement
{
    sqlite3* db;
    sqlite3_stmt* handle = nullptr;

    // On a failed prepare the message is copied before finalizing, and the throw means the
    // destructor never runs for this object; sqlite3_finalize on a null handle does nothing.
    Statement(sqlite3* engine, const QString& sql) : db(engine)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &handle, nullptr) !=
            SQLITE_OK) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(handle);
            throw EDatabaseError(error);
        }
    }
    ~Statement() { sqlite3_finalize(handle); }
    // Not copyable, so one prepared statement is never finalized twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Steps one row: true while rows come, false at the end; any other result (busy, error) throws
    // with the engine's message.
    bool Next()
    {
        const int result = sqlite3_step(handle);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        return false;
    }
};

// Qt's SQLite driver exposes its connection as a QVariant holding an sqlite3*; a closed database,
// another driver or a null pointer all end in the "no connection" error. The handle stays the
// driver's and is not closed here.
sqlite3* EngineHandle(const TConnection& connection)
{
    const QSqlDatabase database = connection.Database();
    const QVariant handle = database.isOpen() && database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
        !*static_cast<sqlite3* const*>(handle.constData()))
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    return *static_cast<sqlite3* const*>(handle.constData());
}

// A column's value as the Qt SQL driver gives it: integers as qlonglong, reals as double,
// texts as QString, blobs as QByteArray, NULL as a null text.
QVariant ColumnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const char* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return QByteArray(data, sqlite3_column_bytes(statement, column));
    }
    default: {
        // Only SQLITE_TEXT is left here; the UTF-16 text is in native byte order, its byte count
        // is read after the conversion, and halving it gives the number of QChar units.
        const auto* text = static_cast<const QChar*>(sqlite3_column_text16(statement, column));
        return QString(text, sqlite3_column_bytes16(statement, column) / 2);
    }
    }
}

// A listed licence's row whose job type has no calculated field of its kind.
QString MissingFieldSql()
{
    // ProjectsInfo and GeolJob rows are checked against the joint range %1 to %4, ZapasJob rows
    // against %2 to %3; a null job type yields a name without a number, such as "l_jobplan". Only
    // the lowest licence id is reported.
    return QStringLiteral("SELECT 'l' || COALESCE(x.ID_JobType, '') || x.Suffix FROM ("
                          "SELECT ID_LicenseInfo AS LID, ID_JobType, '_jobplan' AS Suffix FROM ProjectsInfo "
                          "WHERE ID_LicenseInfo IS NOT NULL AND (ID_JobType IS NULL OR ID_JobType NOT "
                          "BETWEEN %1 AND %4) "
                          "UNION ALL SELECT ID_LicenseInfo, ID_JobType, '_jobplan' FROM GeolJob "
                          "WHERE ID_LicenseInfo IS NOT NULL AND (ID_JobType IS NULL OR ID_JobType NOT "
                          "BETWEEN %1 AND %4) "
                          "UNION ALL SELECT ID_LicenseInfo, ID_JobType, '_jobfirstlic' FROM ZapasJob "
                          "WHERE ID_LicenseInfo IS NOT NULL AND (ID_JobType IS NULL OR ID_JobType NOT "
                          "BETWEEN %2 AND %3)) x "
                          "INNER JOIN ") +
           kJoins + QStringLiteral(" ON li.ID = x.LID WHERE ") + kInForce +
           QStringLiteral(" ORDER BY li.ID LIMIT 1");
}

} // namespace

void TDM_Report::OpenJoint()
{
    QString missingSql = MissingFieldSql();
    // QString::arg fills the lowest placeholder first, so %1 = 114, %2 = 151, %3 = 156 and %4 =
    // 150.
    missingSql = missingSql.arg(kStages.first).arg(kReserves.first).arg(kReserves.last).arg(kWorks.last);
    // A single offending row stops the whole build with its field name, for example "l160_jobplan"
    // for a GeolJob row of job type 160.
    const QVariant missing = DM->QueryValue(missingSql);
    if (!missing.isNull())
        throw EListError(QStringLiteral("Поле «%1» не найдено").arg(missing.toString()));
    // The rows are rebuilt from scratch on every call.
    qJoint.Close();
    QStringList layout;
    TReportDataset lines;
    // lines holds only the real columns; the place-holders are added below as the rows are copied.
    lines.Open(DM->DB, JointSql(layout), {},
               {QStringLiteral("DateBegin"), QStringLiteral("DateEnd"), QStringLiteral("DateAnnulation"),
                QStringLiteral("FirstLicRegDate"), QStringLiteral("min_deposit_dateplan"),
                QStringLiteral("min_deposit_datefakt")});
    // The calculated fields start as NULL, as the engine gives it.
    TReportDataset nothing;
    nothing.Open(DM->DB, QStringLiteral("SELECT NULL"));
    const QVariant null = nothing.Value(0);
    QStringList fields;
    // Real columns take the statement's field names in order, and the column counter moves only on
    // them; the first 13 fields are the names of the statement's first columns, then
    // "l114_dateplan" and so on.
    for (int i = 0, column = 0; i < layout.size(); ++i)
        fields.append(layout[i].isEmpty() ? lines.FieldName(column++) : layout[i]);
    std::vector<QVariantList> rows;
    rows.reserve(static_cast<size_t>(lines.RecordCount()));
    for (lines.First(); !lines.Eof(); lines.Next()) {
        QVariantList row;
        row.reserve(layout.size());
        // Each row follows the layout, so a real value and a place-holder NULL land in the same
        // field positions as the names above.
        for (int i = 0, column = 0; i < layout.size(); ++i)
            row.append(layout[i].isEmpty() ? lines.Value(column++) : null);
        rows.push_back(std::move(row));
    }
    // The rows are copies, so qJoint no longer depends on this dataset.
    lines.Close();
    qJoint.SetRows(fields, std::move(rows));

    // The calculated fields: per licence, the largest value (as MAX() orders them) of each
    // job type and value over the licence's rows.
    std::unordered_map<qint64, std::vector<int>> rowsOf; // licence -> lines of the table
    // A licence may own several lines; every one of them receives its values. Lines with a null ID
    // receive none.
    const int idField = qJoint.FieldIndex(QStringLiteral("ID"));
    for (int row = 0; row < qJoint.RecordCount(); ++row) {
        const QVariant id = qJoint.Row(row).at(idField);
        if (!id.isNull())
            rowsOf[id.toLongLong()].push_back(row);
    }
    // Tens of thousands of rows: read straight from the engine, each value made as the Qt SQL
    // driver makes it (the driver's row cache cost several times the engine's own work).
    sqlite3* db = EngineHandle(DM->DB);
    for (const Pivot& pivot : Pivots()) {
        QStringList expressions;
        // columns[job - first][v] is the qJoint field for that job type and value, found by name.
        std::vector<std::vector<int>> columns; // job type - first -> value -> field of qJoint
        for (const auto& value : pivot.values)
            expressions << QString::fromLatin1(value.second);
        for (int job = pivot.range.first; job <= pivot.range.last; ++job) {
            std::vector<int> fields;
            for (const auto& value : pivot.values)
                fields.push_back(qJoint.FieldIndex(Field(job, value.first)));
            columns.push_back(std::move(fields));
        }
        // ORDER BY ID_LicenseInfo keeps each licence's rows together; the buffer below is flushed
        // whenever the licence changes, so this order is what lets one buffer per licence suffice.
        Statement data(
            db, QStringLiteral("SELECT ID_LicenseInfo, ID_JobType, %1 FROM %2 WHERE ID_LicenseInfo IS NOT "
                               "NULL ORDER BY ID_LicenseInfo, ID")
                    .arg(expressions.join(QStringLiteral(", ")), QString::fromLatin1(pivot.table)));
        // The rows come licence by licence: a licence's largest values are gathered in a small
        // buffer and merged into its lines once (the lines lie all over memory).
        const size_t width = pivot.values.size();
        // One slot per job type and value: 5 × 2 = 10 for stages, 32 × 4 = 128 for works, 6 × 3 =
        // 18 for reserves; a null slot means no value seen yet.
        std::vector<QVariant> best(columns.size() * width);
        const std::vector<int>* bestLines = nullptr;
        qint64 current = 0;
        // Writes the buffered values into each line of the current licence, then leaves every slot
        // null and no licence selected.
        auto flush = [&]() {
            if (!bestLines)
                return;
            for (size_t slot = 0; slot < best.size(); ++slot) {
                if (best[slot].isNull())
                    continue;
                // For works (width 4), slot 9 is job 119 + 9 / 4 = 121 and value 9 % 4 = 1, the
                // field "l121_jobfakt".
                const int field = columns[slot / width][slot % width];
                for (size_t k = 0; k < bestLines->size(); ++k) {
                    QVariant& target = qJoint.Row((*bestLines)[k])[field];
                    // A line keeps its value unless the buffered one is greater, so writing twice
                    // to the same field still keeps the largest.
                    if (!target.isNull() && !Greater(best[slot], target))
                        continue;
                    // Every line but the last gets a copy; the last takes the value by move, since
                    // the slot is cleared right after.
                    if (k + 1 < bestLines->size())
                        target = best[slot];
                    else
                        target = std::move(best[slot]);
                }
                best[slot].clear();
            }
            bestLines = nullptr;
        };
        while (data.Next()) {
            // "=" with an integer never holds for a value of another kind (NULL included).
            if (sqlite3_column_type(data.handle, 0) != SQLITE_INTEGER ||
                sqlite3_column_type(data.handle, 1) != SQLITE_INTEGER)
                continue;
            const qint64 licence = sqlite3_column_int64(data.handle, 0);
            // After an unlisted licence bestLines stays null, so each further row of that licence
            // repeats the lookup and is skipped as well.
            if (!bestLines || licence != current) {
                flush();
                const auto lines = rowsOf.find(licence);
                if (lines == rowsOf.end())
                    continue;
                bestLines = &lines->second;
                current = licence;
            }
            const qint64 jobType = sqlite3_column_int64(data.handle, 1);
            // Rows with a job type outside this pivot's range are ignored.
            if (jobType < pivot.range.first || jobType > pivot.range.last)
                continue;
            // For a GeolJob row of job type 121: (121 - 119) × 4 = 8, so its values go to slots 8
            // to 11.
            const size_t first = static_cast<size_t>(jobType - pivot.range.first) * width;
            for (size_t v = 0; v < width; ++v) {
                // Value columns start after the licence and job type columns.
                const int column = static_cast<int>(v) + 2;
                // NULL values are passed over, as MAX() passes them over.
                if (sqlite3_column_type(data.handle, column) == SQLITE_NULL)
                    continue;
                QVariant value = ColumnValue(data.handle, column);
                QVariant& slot = best[first + v];
                if (slot.isNull() || Greater(value, slot))
                    slot = std::move(value);
            }
        }
        // The last licence's values are still in the buffer when the rows run out.
        flush();
    }
    qJoint.First();
}

bool TDM_Report::BuildSummaryTable(const QString& outputPath)
{
    // A company without a year is skipped; only when no company has one does the build stop.
    const QVariant year =
        DM->QueryValue(QStringLiteral("SELECT [YearInfo] FROM Companys WHERE NOT [YearInfo] IS NULL"));
    if (year.isNull())
        throw EProgramError(
            QStringLiteral("Не указан год предоставления сведений: сводную таблицу построить нельзя"));
    // The heading computes the next year: a year from a file is checked before any arithmetic.
    if (!ReportCommon::ReadReportYear(year, &ReportYear))
        throw EProgramError(
            QStringLiteral("Год предоставления сведений «%1» не является годом от 1950 до 2999: "
                           "сводную таблицу построить нельзя")
                .arg(year.toString().left(40)));

    // Opens the template workbook named report1.
    TExcelReport report(QStringLiteral("report1"));
    // The number of listed licences, the same joins and condition as the table, sets the progress
    // range.
    const int lines = DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + kJoins +
                                     QStringLiteral(" WHERE ") + kInForce)
                          .toInt();
    IProgress& progress = report.Progress();
    progress.Start(QStringLiteral("Построение отчёта"), lines, true);
    bool built = false;
    try {
        // Sheets are counted from 1; a template with fewer than 7 sheets stops the build before
        // anything is hidden.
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
    // Reached on success, cancel and caught error alike, so the rows never outlive the build.
    qJoint.Close();
    return built;
}

void TDM_Report::FillSheet(TExcelReport& report, TReportDataset& q, int sheet, int firstRow)
{
    // Closes q on every exit, including exceptions from OpenJoint or the template checks.
    struct CloseOnExit
    {
        TReportDataset& q;
        ~CloseOnExit() { q.Close(); }
    } closer{q};

    report.SelectSheet(sheet);
    // With ReportYear 2025 the sheet shows 2025 for <yearinfo> and 2026 for <next_year>.
    report.ReplaceInSheet(QStringLiteral("<yearinfo>"), QString::number(ReportYear), QStringLiteral("---"));
    report.ReplaceInSheet(QStringLiteral("<next_year>"), QString::number(ReportYear + 1),
                          QStringLiteral("---"));
    // OpenJoint fills qJoint, not q; the rows reach the sheet because the caller passes qJoint as
    // q.
    OpenJoint();
    const int templateRow = firstRow + 1;
    report.MapRowFields(templateRow, q);
    // A template row with no mapped field is still accepted when it carries the <no> tag for the
    // running number.
    const bool mapped = std::any_of(report.ColumnMap.begin(), report.ColumnMap.end(),
                                    [](const TExcelReport::TColumnMapEntry& e) { return e.Column != 0; });
    if (!mapped && !report.RowHasTag(templateRow, QStringLiteral("<no>")))
        throw EProgramError(
            QStringLiteral("В шаблоне сводной таблицы нет строки с полями (строка %1)").arg(templateRow));
    // One line per record, numbered from 1.
    report.FillRowCopies(templateRow, firstRow + 4, q, QStringLiteral("<no>"),
                         [&report]() { ReportCommon::Step(report.Progress()); });
    // With kBlockRow 10 the field row is 11 and the copies start at row 14, below the four
    // template rows, which are taken out here.
    report.DeleteRows(firstRow, 4);
    // Every tag that no field filled is shown as "---".
    report.ReplaceRemainingTags(QStringLiteral("---"));
}
