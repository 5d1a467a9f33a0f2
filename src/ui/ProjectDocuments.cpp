/*
 * Reads and writes project documents and the links from GeolJob works rows to them. Reads go
 * through Run with bound parameters. Writes and counts build SQL text with SqlValue and go through
 * DM->ExecSQL or DM->QueryValue. Writes made of several statements run inside InTransaction, which
 * rolls back and restores DM->Modified on any failure. Ids pass through AsId first, so numeric ids
 * bind and compare as integers.
 */
#include "ProjectDocuments.h"

#include "data/DM.h"
#include "data/RunFormats.h"
#include "data/SqlLiterals.h"
#include "foundation/Errors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ProjectDocuments {

namespace {

// The works rows of a licence, for the WHERE clause of a query on GeolJob gj.
const QString kRowsOfLicence =
    QStringLiteral("(gj.ID_LicenseInfo = :ID_License OR gj.ID_Deposit IN "
                   "(SELECT ID FROM DepositInfo WHERE ID_License = :ID_License_Deposits))");

// A numeric id such as "42" becomes the integer 42. A null id becomes an invalid QVariant, and
// anything that does not convert is passed on unchanged.
QVariant AsId(const QVariant& id)
{
    if (id.isNull())
        return QVariant();
    bool ok = false;
    const qlonglong number = id.toLongLong(&ok);
    return ok ? QVariant(number) : id;
}

// Prepares the statement, binds each name, and executes it. A failure in prepare or exec throws
// EDatabaseError with the connection's error text. The query is forward-only because results are
// read once, in order.
QSqlQuery Run(const QString& sql, const QList<QPair<QString, QVariant>>& values)
{
    QSqlQuery query(DM->DB.Database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw EDatabaseError(TConnection::ErrorText(query));
    for (const auto& value : values)
        query.bindValue(value.first, value.second);
    if (!query.exec())
        throw EDatabaseError(TConnection::ErrorText(query));
    return query;
}

// Expects ID, Name, DateDocument, Organ and ProtocolNumber as columns 0 to 4; both document
// queries select them in that order.
Document ReadLine(const QSqlQuery& query)
{
    Document document;
    document.id = query.value(0);
    document.name = query.value(1).toString();
    document.date = query.value(2);
    document.organ = query.value(3).toString();
    document.protocolNumber = query.value(4).toString();
    return document;
}

// Runs body inside one transaction; on failure the data and its change flag stay as they were.
template <typename Body> void InTransaction(Body body)
{
    // The change flag is saved before any write, so a rollback can put it back as well.
    QSqlDatabase db = DM->DB.Database();
    const bool modified = DM->Modified;
    if (!db.transaction())
        throw EDatabaseError(db.lastError().text());
    try {
        body();
    } catch (...) {
        db.rollback();
        DM->Modified = modified;
        throw;
    }
    if (!db.commit()) {
        // The error is read before rollback, which may replace the last error.
        const QString error = db.lastError().text();
        db.rollback();
        DM->Modified = modified;
        throw EDatabaseError(error);
    }
}

} // namespace

bool ReadWorksRow(const QVariant& id, WorksRow* row)
{
    QSqlQuery query =
        Run(QStringLiteral("SELECT ID, Title, ID_IshodDocument, ID_Deposit FROM GeolJob WHERE ID = :ID"),
            {{QStringLiteral(":ID"), AsId(id)}});
    // When no row is found, row is left untouched.
    if (!query.next())
        return false;
    row->id = query.value(0);
    row->title = query.value(1).toString();
    row->documentId = query.value(2);
    row->depositId = query.value(3);
    return true;
}

bool ReadDocument(const QVariant& id, Document* document)
{
    // A null id returns false without querying.
    if (id.isNull())
        return false;
    QSqlQuery query = Run(
        QStringLiteral("SELECT ID, Name, DateDocument, Organ, ProtocolNumber FROM Documents WHERE ID = :ID"),
        {{QStringLiteral(":ID"), AsId(id)}});
    if (!query.next())
        return false;
    *document = ReadLine(query);
    return true;
}

QList<Document> DocumentsForRow(const QVariant& worksRowId, const QVariant& licenceId)
{
    // The gj.ID clause adds the given row's document even when that row is not tied to the
    // licence. DISTINCT collapses documents that several rows point to. The licence id is bound
    // under two names, one for each placeholder in kRowsOfLicence.
    QSqlQuery query =
        Run(QStringLiteral("SELECT DISTINCT d.ID, d.Name, d.DateDocument, d.Organ, d.ProtocolNumber "
                           "FROM Documents d INNER JOIN GeolJob gj ON gj.ID_IshodDocument = d.ID "
                           "WHERE (gj.ID = :ID_GeolJob OR ") +
                kRowsOfLicence + QStringLiteral(") ORDER BY d.[Name], d.DateDocument, d.ID"),
            {{QStringLiteral(":ID_GeolJob"), AsId(worksRowId)},
             {QStringLiteral(":ID_License"), AsId(licenceId)},
             {QStringLiteral(":ID_License_Deposits"), AsId(licenceId)}});
    QList<Document> documents;
    while (query.next())
        documents.append(ReadLine(query));
    return documents;
}

QList<Document> DocumentsOfLicence(const QVariant& licenceId)
{
    // No DISTINCT here: a document that two rows point to appears twice, once with each row's id
    // and title.
    QSqlQuery query =
        Run(QStringLiteral("SELECT d.ID, d.Name, d.DateDocument, d.Organ, d.ProtocolNumber, "
                           "gj.ID AS gj_id, gj.Title "
                           "FROM (Documents d INNER JOIN GeolJob gj ON d.[ID] = gj.ID_IshodDocument) "
                           "WHERE ") +
                kRowsOfLicence + QStringLiteral(" ORDER BY gj.LineNum, gj.ID"),
            {{QStringLiteral(":ID_License"), AsId(licenceId)},
             {QStringLiteral(":ID_License_Deposits"), AsId(licenceId)}});
    QList<Document> documents;
    while (query.next()) {
        Document document = ReadLine(query);
        document.worksRowId = query.value(5);
        document.indicator = query.value(6).toString();
        documents.append(document);
    }
    return documents;
}

int OtherReferences(const QVariant& documentId, const QVariant& worksRowId)
{
    // A null count falls back to 0 through the default of VariantToIntDef.
    return VariantToIntDef(
        DM->QueryValue(QStringLiteral("SELECT COUNT(1) FROM GeolJob WHERE ID_IshodDocument = ") +
                       SqlValue(AsId(documentId)) + QStringLiteral(" AND ID <> ") +
                       SqlValue(AsId(worksRowId))),
        0);
}

void Link(const QVariant& worksRowId, const QVariant& documentId)
{
    DM->ExecSQL(QStringLiteral("UPDATE GeolJob SET [ID_IshodDocument] = ") + SqlValue(AsId(documentId)) +
                QStringLiteral(" WHERE [ID] = ") + SqlValue(AsId(worksRowId)));
}

QVariant StoreAndLink(const Document& document, const QVariant& worksRowId, const QVariant& depositId)
{
    // A null id selects the INSERT path below.
    QVariant id = document.id.isNull() ? QVariant() : AsId(document.id);
    InTransaction([&] {
        if (id.isNull()) {
            DM->ExecSQL(QStringLiteral("INSERT INTO Documents (Name, DateDocument, Organ, ProtocolNumber, "
                                       "ID_Deposit) VALUES (") +
                        SqlValue(document.name) + QStringLiteral(", ") + SqlValue(document.date) +
                        QStringLiteral(", ") + SqlValue(document.organ) + QStringLiteral(", ") +
                        SqlValue(document.protocolNumber) + QStringLiteral(", ") + SqlValue(AsId(depositId)) +
                        QLatin1Char(')'));
            // Read right after the INSERT and before Link, so that Link gets the new document's
            // id.
            id = DM->QueryValue(QStringLiteral("SELECT last_insert_rowid()"));
        } else {
            // An existing document keeps its ID_Deposit; depositId is used only for new ones.
            DM->ExecSQL(QStringLiteral("UPDATE Documents SET Name = ") + SqlValue(document.name) +
                        QStringLiteral(", DateDocument = ") + SqlValue(document.date) +
                        QStringLiteral(", Organ = ") + SqlValue(document.organ) +
                        QStringLiteral(", ProtocolNumber = ") + SqlValue(document.protocolNumber) +
                        QStringLiteral(" WHERE ID = ") + SqlValue(id));
        }
        // Runs in the same transaction, so a failed link also undoes the insert or update.
        Link(worksRowId, id);
    });
    return id;
}

void Delete(const QVariant& documentId)
{
    const QString id = SqlValue(AsId(documentId));
    InTransaction([&] {
        DM->ExecSQL(
            QStringLiteral("UPDATE GeolJob SET [ID_IshodDocument] = NULL WHERE [ID_IshodDocument] = ") + id);
        DM->ExecSQL(QStringLiteral("DELETE FROM Documents WHERE ID = ") + id);
    });
}

QString ShownDate(const QVariant& stored)
{
    // A value that does not convert to a valid date, such as free text, is returned as stored.
    const QDate date = RunFormats::VariantToDate(stored);
    return date.isValid() ? RunFormats::FormatDate(date) : stored.toString();
}

} // namespace ProjectDocuments
