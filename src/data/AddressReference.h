#pragma once

#include "Connection.h"

#include <QList>
#include <QString>
#include <QVariant>

// One entry of an address list: the text shown and, from the address classifier, the ID of
// its record (null in plain mode).
struct TAddressEntry
{
    QString text;
    QVariant id;
};

// Where the company editor's address lists and look-ups come from. With "kladr.mdb" beside
// the program (opened once, read only) the regions, districts and settlements come from the
// address classifier; without it, or when it cannot be opened, regions and settlements come
// from the system database and districts are free text.
class TAddressReference
{
public:
    TAddressReference();
    TAddressReference(const TAddressReference&) = delete;
    TAddressReference& operator=(const TAddressReference&) = delete;

    bool HasClassifier() const { return cnKladr.IsConnected(); }

    // Every list comes back sorted by its text.
    QList<TAddressEntry> Regions() const;
    // Districts of the region with regionId, or every district when regionId is null.
    QList<TAddressEntry> Districts(const QVariant& regionId) const;
    // Settlements directly under the classifier record parentId.
    QList<TAddressEntry> Settlements(const QVariant& parentId) const;
    // Plain mode: settlements of the region titled regionText, or every one when it has none.
    QList<TAddressEntry> PlainSettlements(const QString& regionText) const;

    // Postal index and telephone code of a classifier settlement; false when it carries none.
    bool SettlementContacts(const QVariant& settlementId, QString* index, QString* code) const;
    // The settlement with this postal index (system database, both modes); empty when none.
    QString SettlementByIndex(const QString& index) const;
    // Plain mode: the settlement with this telephone code; empty when none.
    QString SettlementByCode(const QString& code) const;

    // Classifier records around the settlement with this telephone code; all null when none.
    struct TPlace
    {
        QVariant region, district, settlement;
    };
    TPlace PlaceByCode(const QString& code) const;

    // First column of the first row of a query on the classifier; null when there is no row.
    QVariant AddressValue(const QString& query) const;

    TConnection cnKladr;

private:
    QList<TAddressEntry> Entries(const TConnection& connection, const QString& query, bool withId) const;
};
