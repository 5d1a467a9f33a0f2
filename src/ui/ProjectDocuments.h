#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

// The project documents of a licence (`Documents`) and the links of its works rows
// (`GeolJob.ID_IshodDocument`) to them. The works rows of a licence are those tied to it
// directly (`ID_LicenseInfo`) and, for data imported in the per-deposit layout, those of
// its deposits (`ID_Deposit`). Writes set the data's change flag; a failing statement
// raises EDatabaseError and leaves the data as it was.
namespace ProjectDocuments {

struct Document
{
    QVariant id; // null: not stored yet
    QString name;
    QVariant date; // as stored (ISO text); a QDate when it is to be stored
    QString organ;
    QString protocolNumber;
    // Lines of a licence's document list: the works row that points to the document.
    QVariant worksRowId;
    QString indicator;
};

struct WorksRow
{
    QVariant id;
    QString title;
    QVariant documentId; // null: the planned values come from the licence
    QVariant depositId;
};

// The works row with this id; false when there is none.
bool ReadWorksRow(const QVariant& id, WorksRow* row);
bool ReadDocument(const QVariant& id, Document* document);

// Documents that works rows of the licence point to, the given row's own one included,
// ordered by name and date.
QList<Document> DocumentsForRow(const QVariant& worksRowId, const QVariant& licenceId);
// One line per works row of the licence that points to a document, in the rows' order.
QList<Document> DocumentsOfLicence(const QVariant& licenceId);

// How many works rows other than worksRowId point to the document.
int OtherReferences(const QVariant& documentId, const QVariant& worksRowId);

// Points the works row at the document (null: at none).
void Link(const QVariant& worksRowId, const QVariant& documentId);
// Stores the document (a new one when its id is null, then tied to depositId) and points the
// works row at it, in one transaction; returns the document's id.
QVariant StoreAndLink(const Document& document, const QVariant& worksRowId, const QVariant& depositId);
// Clears every link to the document and deletes it, in one transaction.
void Delete(const QVariant& documentId);

// A stored date as the program shows it ("dd.MM.yyyy"); other stored text as it is.
QString ShownDate(const QVariant& stored);

} // namespace ProjectDocuments
