/*
 * Copies the rows of an older data file into a freshly reset working database. TransformTo2DB and
 * UpgradeTo24 only choose the table list and the options. Convert resets and reopens the working
 * database, opens the older file as a second connection and sizes the shared progress by row
 * counts. It then runs ConvertCompanyNames, CopyTableRows for each table and
 * SetReportingYearForAll in that order, stopping at the first step that returns false. Each row
 * goes through InsertConverted, which turns a caught Exception into a shown message and a false
 * result, and otherwise steps the progress.
 */
#include "Conversion.h"

#include "data/Connection.h"
#include "data/DM.h"
#include "data/KeyValCollection.h"
#include "data/RunFormats.h"
#include "data/SqlLiterals.h"
#include "foundation/Clock.h"
#include "foundation/Errors.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"
#include "foundation/Progress.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace Conversion {

namespace {

const QString kStarted = QStringLiteral("Преобразование данных из предыдущей версии начато...");
const QString kSucceeded = QStringLiteral("Преобразование данных из предыдущей версии завершено успешно!");
const QString kInterrupted =
    QStringLiteral("Преобразование данных из предыдущей версии прервано из-за ошибки!");

QString TableOperation(const QString& table)
{
    return QStringLiteral("Преобразование таблицы \"") + table + QStringLiteral("\"...");
}

// A value as its SQL literal would store it (SqlValue): texts trimmed, an empty text as
// NULL, dates as ISO text, booleans as 1 and 0; numbers as they are.
QVariant StoredValue(const QVariant& value)
{
    // Invalid and null variants alike become NULL, so a missing value and an SQL NULL from the
    // source are stored the same way.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.metaType().id()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        // A date that RunFormats cannot turn into a valid date-time is stored as NULL rather than
        // as an empty text.
        const QDateTime when = RunFormats::VariantToDateTime(value);
        return when.isValid() ? QVariant(RunFormats::DateTimeToIso(when)) : QVariant();
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value;
    default: {
        // Every other type, texts included, goes through its string form, so a text of only blanks
        // is empty after trimming and is stored as NULL.
        const QString text = TrimBlanks(value.toString());
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    }
}

// Inserts one row with bound values rather than literals: an older file's text may hold any
// character, a NUL included, which would end a statement's text. Column names come from
// the older file too and are quoted as names.
void InsertBound(const QString& table, const TKeyValCollection& values)
{
    QStringList names, marks;
    for (int i = 0; i < values.Count(); ++i) {
        QString name = values.Name(i);
        // A quote inside a name is doubled, so a column called a"b becomes "a""b" and cannot end
        // the quoted name early.
        names << QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    const QString statement = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                              names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                              marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    LogQuery(statement);
    QSqlQuery query(DM->DB.Database());
    // A failed prepare skips binding and execution and falls through to the same error path as a
    // failed exec.
    bool ok = query.prepare(statement);
    if (ok) {
        for (int i = 0; i < values.Count(); ++i)
            query.addBindValue(StoredValue(values.Value(i)));
        ok = query.exec();
    }
    if (!ok) {
        WriteLogRaw(QStringLiteral("!!! Во время выполнения запроса произошла ошибка !!!"));
        throw EDatabaseError(TConnection::ErrorText(query));
    }
    // Modified is set only after a successful exec, so a failed row leaves the flag as it was.
    DM->Modified = true;
    WriteLogRaw(QStringLiteral(" * Запрос выполнен успешно (1 (записей) добавлено/изменено/удалено)"));
}

// Inserts the collection into table, reporting a failure the way conversions do.
bool InsertConverted(const QString& table, const TKeyValCollection& values)
{
    try {
        InsertBound(table, values);
    } catch (const Exception& e) {
        ShowError(QStringLiteral("Во время преобразования возникла ошибка: ") + e.message());
        return false;
    }
    // The progress advances once per inserted row, matching the row counts Convert summed for its
    // total.
    ProgressFactory().SharedProgress().Step();
    return true;
}

// The steps both conversions share. tables lists what is copied row by row, in order;
// nameSplitting converts Companys with ConvertCompanyNames first, yearStep sets the year.
bool Convert(const QString& path, const QStringList& tables, bool nameSplitting, bool yearStep)
{
    WriteLog(kStarted);
    DM->DB.Close();
    try {
        DM->ResetWorkingDatabase();
    } catch (...) {
        // If the reset throws, the working database is reopened before the error propagates, so
        // the caller keeps a connection.
        TDM::OpenDatabaseFile(DM->DB, DM->WorkingDatabasePath());
        throw;
    }
    if (!TDM::OpenDatabaseFile(DM->DB, DM->WorkingDatabasePath()))
        throw EDatabaseError(QStringLiteral("Не удалось подключиться к базе данных программы!"));

    TConnection source;
    bool result = false;
    // FinishWithError is called only for a started progress, so a source that cannot be opened
    // ends without touching the progress window.
    bool progressStarted = false;
    IProgress& progress = ProgressFactory().SharedProgress();
    try {
        if (!TDM::OpenDatabaseFile(source, path)) {
            // A source that will not open is reported here and leaves result false; no exception
            // leaves Convert for it.
            ShowError(QStringLiteral("Не удалось подключиться к файлу!"));
        } else {
            // The name-splitting pass counts the Companys rows on its own, before the listed
            // tables are counted.
            int total = nameSplitting ? CountRows(source, QStringLiteral("Companys")) : 0;
            for (const QString& table : tables)
                total += CountRows(source, table);
            progress.Start(QStringLiteral("Преобразование базы данных"), total, false);
            progressStarted = true;
            result = true;
            if (nameSplitting) {
                progress.SetOperation(QStringLiteral("Преобразование данных о недропользователе..."));
                result = ConvertCompanyNames(source);
            }
            // When names are split, Companys was already filled by ConvertCompanyNames; copying it
            // again would empty the table first and replace the split rows.
            for (const QString& table : tables) {
                if (!result)
                    break;
                if (nameSplitting && table == QLatin1String("Companys"))
                    continue;
                progress.SetOperation(TableOperation(table));
                result = CopyTableRows(source, table);
            }
            // The year step runs only after every copy succeeded, and it rewrites YearInfo of
            // every Companys row.
            if (result && yearStep) {
                progress.SetOperation(QStringLiteral("Преобразование года..."));
                result = SetReportingYearForAll();
            }
        }
    } catch (...) {
        // The error goes to the caller; the progress window must not stay running meanwhile.
        source.Close();
        WriteLog(kInterrupted);
        if (progressStarted)
            progress.FinishWithError(kInterrupted);
        throw;
    }
    source.Close();
    if (result) {
        WriteLog(kSucceeded);
        progress.Finish(kSucceeded);
    } else {
        WriteLog(kInterrupted);
        if (progressStarted)
            progress.FinishWithError(kInterrupted);
    }
    return result;
}

} // namespace

// Example: version 1.05 copies Companys with names split, then LicenseInfo. Version 1.8 copies
// sSub first and Companys unchanged. Both set the reporting year.
bool TransformTo2DB(const QString& path, double version)
{
    QStringList tables;
    if (version >= 1.7)
        tables.append(QStringLiteral("sSub"));
    tables << QStringLiteral("Companys") << QStringLiteral("LicenseInfo");
    return Convert(path, tables, version < 1.06, true);
}

// The version is not used: every file from 2.0 up to below 2.4 gets the same eight tables, in this
// order, with no name split and no year step.
bool UpgradeTo24(const QString& path, double)
{
    const QStringList tables = {QStringLiteral("sSub"),         QStringLiteral("Companys"),
                                QStringLiteral("LicenseInfo"),  QStringLiteral("DepositInfo"),
                                QStringLiteral("ProjectsInfo"), QStringLiteral("Documents"),
                                QStringLiteral("GeolJob"),      QStringLiteral("ZapasJob")};
    return Convert(path, tables, false, false);
}

bool CopyTableRows(TConnection& source, const QString& table)
{
    // The target table is emptied first, so rows copied with their IDs cannot collide with rows
    // already there.
    DM->DeleteRecords(table, QString());
    QSqlQuery rows = source.Select(QStringLiteral("SELECT * FROM [") + table + QLatin1Char(']'));
    // Table names are matched without regard to case; the field names below are matched with it.
    const bool licences = table.compare(QLatin1String("LicenseInfo"), Qt::CaseInsensitive) == 0;
    const bool stages = table.compare(QLatin1String("ProjectsInfo"), Qt::CaseInsensitive) == 0;
    // One collection for the whole table: every row sets the same names in the same order.
    TKeyValCollection values;
    while (rows.next()) {
        const QSqlRecord record = rows.record();
        for (int i = 0; i < record.count(); ++i) {
            QVariant value = rows.value(i);
            // Only a licence state of 6 is changed; a NULL state is left as it is.
            if (licences && record.fieldName(i) == QLatin1String("ID_State") && !value.isNull() &&
                value.toInt() == 6)
                value = 7;
            values.SetValue(record.fieldName(i), value);
        }
        // The line number is set after the row's own columns, so it overrides any LineNum the row
        // brought.
        if (stages && values.Contains(QStringLiteral("ID_JobType")) &&
            values.GetValue(QStringLiteral("ID_JobType")).toInt() == 90)
            values.SetValue(QStringLiteral("LineNum"), QStringLiteral("02"));
        // The first failed row ends the copy; rows inserted before it stay in the working
        // database.
        if (!InsertConverted(table, values))
            return false;
    }
    return true;
}

bool ConvertCompanyNames(TConnection& source)
{
    const QString table = QStringLiteral("Companys");
    DM->DeleteRecords(table, QString());
    QSqlQuery rows = source.Select(QStringLiteral("SELECT * FROM [Companys]"));
    TKeyValCollection values;
    while (rows.next()) {
        const QSqlRecord record = rows.record();
        for (int i = 0; i < record.count(); ++i) {
            const QString column = record.fieldName(i);
            // An index of at least 1 means FIO follows some prefix: DirFIO becomes DirSurname,
            // DirName and DirMiddle. A column named just FIO (index 0), or without FIO, is copied
            // unchanged.
            const int fio = column.indexOf(QLatin1String("FIO"));
            if (fio >= 1) {
                const QString prefix = column.left(fio);
                // A value that cannot be split gives three empty texts, which StoredValue then
                // stores as NULL.
                const FullName parts = SplitFullName(rows.value(i).toString());
                values.SetValue(prefix + QStringLiteral("Surname"), parts.surname);
                values.SetValue(prefix + QStringLiteral("Name"), parts.name);
                values.SetValue(prefix + QStringLiteral("Middle"), parts.middle);
            } else {
                values.SetValue(column, rows.value(i));
            }
        }
        if (!InsertConverted(table, values))
            return false;
    }
    return true;
}

FullName SplitFullName(const QString& text)
{
    // Letters, digits and "_"; the Cyrillic range is named explicitly (А to я, then ё and Ё).
    static const QString word = QStringLiteral("[А-яёЁ\\d\\w]+");
    // Group 1 is one word or a word followed by a bracketed word, group 2 the next word, and group
    // 3 any words after it. For the header's example, the one-word branch takes the surname but
    // then meets "(", so the bracketed branch supplies group 1.
    static const QRegularExpression pattern(
        QLatin1Char('(') + word + QLatin1Char('|') + word + QStringLiteral("\\s+\\(") + word +
        QStringLiteral("\\))\\s+(") + word + QStringLiteral(")\\s*((") + word + QStringLiteral("\\s*)*)"));
    FullName result;
    // The match is not anchored. A single word has no second word for group 2, so it leaves all
    // three parts empty.
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (match.hasMatch()) {
        result.surname = match.captured(1);
        result.name = match.captured(2);
        // Group 3 can end with the blanks after its last word, hence the trim.
        result.middle = match.captured(3).trimmed();
    }
    return result;
}

int ConversionReportingYear(const QDate& today)
{
    // Example with year Y: October gives Y and March gives Y-1. June to August leave year at 0, so
    // qMax yields 2016, as it does for any year below 2016.
    int year = 0;
    if (today.month() >= 9)
        year = today.year();
    else if (today.month() <= 5)
        year = today.year() - 1;
    return qMax(year, 2016);
}

bool SetReportingYearForAll()
{
    // Every Companys row gets the same year in one statement; the function has no failing path of
    // its own and returns true.
    DM->ExecSQL(QStringLiteral("UPDATE Companys SET YearInfo = ") +
                SqlValue(ConversionReportingYear(Clock::Today())));
    return true;
}

int CountRows(TConnection& source, const QString& table)
{
    // COUNT(1) returns the row count as the first column of the single result row.
    return TDM::FirstValue(source, QStringLiteral("SELECT COUNT(1) FROM ") + table).toInt();
}

} // namespace Conversion
