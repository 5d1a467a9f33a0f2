#pragma once

#include "data/Connection.h"
#include "GUID_ID_Array.h"
#include "ImportRowBatch.h"
#include "ImportRowWriter.h"
#include "ImportStatements.h"
#include "XmlTransformProvider.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class IDataFileHost;
class IProgress;
class TKeyValCollection;

// Import of exchange files of the older format: a ".wpz" archive holding "report.xml", or
// that XML file by itself. A new database is built from the empty template through a
// connection of its own, record set by record set through the transformation files of
// "trans/import/" in the program folder; it then replaces the working data, untitled.
class TDM_ImpExp
{
public:
    explicit TDM_ImpExp(IDataFileHost& host);
    ~TDM_ImpExp();
    TDM_ImpExp(const TDM_ImpExp&) = delete;
    TDM_ImpExp& operator=(const TDM_ImpExp&) = delete;

    bool ImportWpz(const QString& fileName);
    // True when the imported data were opened as the working data.
    bool ImportXml(const QString& fileName);

    // The record sets in the order they are read; each has "<name>.xtr".
    static const QStringList& TableMapping();
    static QString TransformationFile(const QString& name);

private:
    struct JobType
    {
        int id = 0;
        QString title;
        QString lineNum;
        QVariant unit;
    };

    bool ImportXmlFile(const QString& fileName, IProgress& progress, bool ownProgress);
    bool BuildDatabase(const QString& fileName, const QString& databasePath, IProgress& progress);
    // Writes the records of the record set index; false when one of them stops the import.
    bool ReadTable(int index, TExchangeRecordSet& records);
    bool HandleRecord(int index, const TExchangeRecordSet& record);
    bool HandleOrganization(const TExchangeRecordSet& record);
    bool HandleMainLic(const TExchangeRecordSet& record);
    bool HandleProjInfo(const TExchangeRecordSet& record);
    bool HandleJob(const TExchangeRecordSet& record);
    bool HandleProjInfoDocs(const TExchangeRecordSet& record);
    // CleanUpImport and CompleteLines over the rows read.
    void TidyUp();
    void CleanUpImport();
    void CompleteLines();

    int ImportExecSQL(const QString& statement);
    // ImportExecSQL of parts[0] + literals[0] + parts[1] + ... + parts[n], run as a compiled
    // statement with the literals bound.
    int ImportExecBound(const QStringList& parts, const QStringList& literals);
    // The same with the values already made of the literals; literals are needed only
    // while the log is open.
    int RunBound(const QStringList& parts, const QStringList& literals,
                 const QVector<TImportStatements::Value>& values);
    // The same with the log's entry made ahead (QueryEntry).
    int RunEntry(const QStringList& parts, const QByteArray& entry,
                 const QVector<TImportStatements::Value>& values);
    // Runs the statement of parts with the values bound, and logs its outcome.
    int ExecuteBound(const QStringList& parts, const QVector<TImportStatements::Value>& values);
    int ImportInsertRecord(const QString& table, const TKeyValCollection& values);
    // The insert of a row whose id is not needed (stages and works lines), of the insert's parts
    // and the values: it goes to the row writer and is written there with the next rows of its
    // table, in one statement. Every other statement, query, log entry and message box of the
    // import waits for the rows handed over before it (WritePendingRows), so that the database
    // and the log come out as if each row had been run at once.
    void AppendRow(const QStringList& parts, const QVector<QVariant>& values);
    // A row of the insert: its values to bind and its log entry, or its literals when the
    // values cannot be bound.
    static TImportRow MakeRow(const QStringList& parts, const QVector<QVariant>& values,
                              QHash<qint64, QString>& dates);
    // Runs a row made by MakeRow now, on the row writer's thread or after WritePendingRows.
    int RunRow(const TImportRow& row);
    // Hands a row, or work in its place, to the row writer.
    void PostWork(TImportRow work);
    void WritePendingRows();
    // Inserts one row now, on the row writer's thread or after WritePendingRows; its id.
    // Dates are written through the cache given (one for each thread).
    int InsertRowHere(const QStringList& parts, const QVector<QVariant>& values,
                      QHash<qint64, QString>& dates);
    // ImportExecBound now, on the row writer's thread or after WritePendingRows.
    int ExecBoundHere(const QStringList& parts, const QStringList& literals);
    // On the row writer's thread: writes rows from first on; -1, or the index of the row that
    // failed with its error text.
    int WriteRows(const TImportRowWriter::Rows& rows, int first, QString* error);
    // The same for the rows of a batch; the index is within the batch.
    int WriteBatch(const TImportRowBatch& rows, QString* error);
    // ImportExecSQL of a statement without the connection object (which belongs to the
    // import's thread), for statements that may run on the row writer's thread.
    int RunText(const QString& statement);
    // The literals of the values (while the log is open) and the values to bind, dates
    // written through the cache given (one for each thread). False when a value cannot be
    // bound: the literals are then all there, and the statement is run as text.
    static bool MakeValues(const QVector<QVariant>& values, QStringList& literals,
                           QVector<TImportStatements::Value>& bound, QHash<qint64, QString>& dates);
    static QVector<QVariant> ValuesOf(const TKeyValCollection& values);
    // The message box of a record that could not be imported.
    static void ReportRecordError(const QString& error);
    QVariant ImportQueryValue(const QString& query);
    // The same for a query whose answer cannot change during the import (reference tables).
    QVariant ImportQueryReference(const QString& query);
    // The text of the insert around its values: "INSERT INTO " + table + " (" + FieldList +
    // ") VALUES (", ", " between the values, ")".
    const QStringList& InsertParts(const QString& table, const TKeyValCollection& values);
    static QStringList MakeInsertParts(const QString& table, const TKeyValCollection& values);
    // SqlValue of value; dates through the cache given.
    static QString Literal(const QVariant& value, QHash<qint64, QString>& dates);
    int ImportDeleteRecords(const QString& table, const QString& condition = QString());

    void LoadReferences();
    // Stores value under name when name is a column of table (never ID); logs the others.
    void SetColumn(TKeyValCollection& values, const QString& table, const QString& name,
                   const QVariant& value);
    const JobType* FindJobType(const QString& fieldName);

    IDataFileHost& m_host;
    TConnection cnDB;
    TImportStatements m_statements; // on cnDB; released before it closes
    // Rows are handed to the writer in jobs: waking its thread for every row would cost more
    // than the row.
    static constexpr size_t kRowsPerJob = 64;
    std::unique_ptr<TImportRowWriter> m_writer;  // while the record sets are read; stops first
    TImportRowWriter::Rows m_rows;               // the next job
    QHash<qint64, QString> m_writerDateLiterals; // the writer's own
    TXmlTransformProvider m_provider;
    TGUID_ID_Array CompanyMap;
    TGUID_ID_Array LicenseMap;
    QHash<QString, QSet<QString>> m_columns; // table -> upper-cased column names
    QHash<QString, JobType> m_jobTypes;      // case-folded FieldName -> first job type
    QSet<QString> m_licenceKeys;             // case-folded keys of imported licences
    QHash<int, QString> m_licenceTypes;      // deposit id -> its licence's type
    QSet<QString> m_leftOut;                 // "table.field" already logged as left out
    QHash<QString, QVariant> m_references;   // reference query -> its answer
    QHash<qint64, QString> m_dateLiterals;   // Julian day -> SqlValue of the date
    struct InsertShape
    {
        QStringList names; // the collection's names, in order
        QStringList parts; // the insert's text around its values
    };
    QHash<QString, InsertShape> m_insertShapes; // table -> its last insert's columns
    QStringList m_jobParts;                     // the insert of a works line
    // What the fields of the stages' record set are to their insert, found as the first
    // record is read.
    enum class FieldUse
    {
        Unknown,
        Skipped, // the keys: GUID, LUID, FieldName
        Column,
        LeftOut // no column of the table
    };
    static constexpr int kDepositSource = -1;
    static constexpr int kJobTypeSource = -2;
    static constexpr int kTitleSource = -3;
    static constexpr int kLineNumSource = -4;
    struct ProjInfoShape
    {
        QVector<FieldUse> fields;
        QStringList parts;    // the insert's text around its values, once every field is known
        QVector<int> sources; // each value's field, or one of the k...Source of the job type
    };
    ProjInfoShape m_projInfoShape;
    struct BoundShape
    {
        QStringList parts;                             // the statement's text around its values
        QVector<TImportStatements::Value::Kind> kinds; // the kinds of the values bound last
        QString sql;                                   // the text with placeholders for them
    };
    QHash<QString, BoundShape> m_boundShapes;          // first part of a statement -> its last shape
    QHash<QString, const JobType*> m_jobTypeSpellings; // FieldName as written -> job type or null
};
