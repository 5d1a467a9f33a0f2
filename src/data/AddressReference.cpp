/*
 * Supplies the company editor's address lists and look-ups from one of two sources: the address
 * classifier when it opens and has its tables, otherwise the system database through DM. The
 * constructor decides the mode once, through cnKladr, and each list method checks HasClassifier.
 * Entries turns any two-column query into a list sorted without regard to case. Classifier records
 * are told apart by the typ of their type record: 1 for regions, 2 for districts, 3 for
 * settlements.
 */
#include "AddressReference.h"

#include "DM.h"
#include "FileNames.h"
#include "SqlLiterals.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>

namespace {
// Settlements of this classifier type carry a postal index and a telephone code.
const QString kTownType = QStringLiteral("43");

// A database NULL becomes an empty text.
QString Text(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}
} // namespace

TAddressReference::TAddressReference()
{
    // With an empty path nothing is opened and HasClassifier stays false.
    const QString path = AddressClassifierPath();
    if (!path.isEmpty() && TDM::OpenDatabaseFile(cnKladr, path)) {
        // A file that opens but lacks the classifier's tables would fail every look-up:
        // treat it as absent.
        try {
            // The count itself is not used; the query only has to run, and it fails with an
            // exception when either table or a joined column is missing.
            AddressValue(
                QStringLiteral("SELECT COUNT(*) FROM sKLADR k INNER JOIN sTypes t ON k.ID_Type = t.ID"));
        } catch (const std::exception&) {
            cnKladr.Close();
        }
    }
}

QList<TAddressEntry> TAddressReference::Entries(const TConnection& connection, const QString& query,
                                                bool withId) const
{
    QList<TAddressEntry> entries;
    // Column 0 is the ID and column 1 the text; with withId false every entry's ID is null.
    QSqlQuery rows = connection.Select(query);
    while (rows.next())
        entries.append({Text(rows.value(1)), withId ? rows.value(0) : QVariant()});
    // The list is sorted again here without regard to case, whatever the query's ORDER BY
    // produced. Because the sort is stable, equal texts keep the query's order.
    std::stable_sort(entries.begin(), entries.end(), [](const TAddressEntry& a, const TAddressEntry& b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

QList<TAddressEntry> TAddressReference::Regions() const
{
    // Classifier regions show the region's name and its type title, joined by ", ". Plain mode
    // lists the sAreas titles without IDs.
    if (HasClassifier())
        return Entries(
            cnKladr,
            QStringLiteral("SELECT k.ID, k.[NAME] || ', ' || t.title FROM sKLADR k INNER JOIN sTypes t "
                           "ON k.ID_Type = t.ID WHERE t.typ = 1 ORDER BY 1"),
            true);
    return Entries(DM->cnSystem, QStringLiteral("SELECT NULL, Title FROM sAreas ORDER BY 2"), false);
}

QList<TAddressEntry> TAddressReference::Districts(const QVariant& regionId) const
{
    if (!HasClassifier())
        return {};
    QString query = QStringLiteral(
        "SELECT k.ID, k.[NAME] FROM sKLADR k INNER JOIN sTypes t ON k.ID_Type = t.ID WHERE t.typ = 2");
    // The ID becomes a 64-bit integer literal, so a variant that is not numeric becomes 0.
    if (!regionId.isNull())
        query += QStringLiteral(" AND k.ID_Parent = ") + SqlValue(regionId.toLongLong());
    return Entries(cnKladr, query + QStringLiteral(" ORDER BY 2"), true);
}

QList<TAddressEntry> TAddressReference::Settlements(const QVariant& parentId) const
{
    // A null parent gives an empty list, whereas Districts lists everything when its argument is
    // null.
    if (!HasClassifier() || parentId.isNull())
        return {};
    return Entries(
        cnKladr,
        QStringLiteral("SELECT k.ID, k.[NAME] FROM sKLADR k INNER JOIN sTypes t ON k.ID_Type = t.ID "
                       "WHERE t.typ = 3 AND k.ID_Parent = ") +
            SqlValue(parentId.toLongLong()) + QStringLiteral(" ORDER BY 2"),
        true);
}

QList<TAddressEntry> TAddressReference::PlainSettlements(const QString& regionText) const
{
    QList<TAddressEntry> entries = Entries(
        DM->cnSystem,
        QStringLiteral("SELECT DISTINCT NULL, c.Title FROM sCities c INNER JOIN sAreas a ON c.ID_Area = a.ID "
                       "WHERE a.Title = ") +
            SqlValue(regionText) + QStringLiteral(" ORDER BY 2"),
        false);
    // When no city belongs to a region with this exact title, the list falls back to every city in
    // the system database.
    if (entries.isEmpty())
        entries = Entries(DM->cnSystem, QStringLiteral("SELECT DISTINCT NULL, Title FROM sCities ORDER BY 2"),
                          false);
    return entries;
}

bool TAddressReference::SettlementContacts(const QVariant& settlementId, QString* index, QString* code) const
{
    if (!HasClassifier() || settlementId.isNull())
        return false;
    // Only records of the town type are considered, so any other ID returns false and leaves index
    // and code untouched. Both pointers must be valid.
    QSqlQuery row =
        cnKladr.Select(QStringLiteral("SELECT [INDEX], [CODE] FROM sKLADR WHERE ID_Type = ") + kTownType +
                       QStringLiteral(" AND ID = ") + SqlValue(settlementId.toLongLong()));
    if (!row.next())
        return false;
    *index = Text(row.value(0));
    *code = Text(row.value(1));
    return true;
}

QString TAddressReference::SettlementByIndex(const QString& index) const
{
    // The system database is used in both modes.
    return Text(
        DM->QuerySystemValue(QStringLiteral("SELECT Title FROM sCities WHERE [Index] = ") + SqlValue(index)));
}

QString TAddressReference::SettlementByCode(const QString& code) const
{
    return Text(
        DM->QuerySystemValue(QStringLiteral("SELECT Title FROM sCities WHERE Code = ") + SqlValue(code)));
}

TAddressReference::TPlace TAddressReference::PlaceByCode(const QString& code) const
{
    TPlace place;
    if (!HasClassifier())
        return place;
    // The settlement is the town-type record with this code; if there is none, all three fields
    // stay null.
    place.settlement = AddressValue(QStringLiteral("SELECT ID FROM sKLADR WHERE ID_Type = ") + kTownType +
                                    QStringLiteral(" AND CODE = ") + SqlValue(code));
    if (place.settlement.isNull())
        return place;
    // enclosing finds the record of the given level that is the direct parent of child, by testing
    // whether child is a row under it.
    const auto enclosing = [this](int level, const QVariant& child) {
        return AddressValue(
            QStringLiteral("SELECT k.ID FROM sKLADR k INNER JOIN sTypes t ON k.ID_Type = t.ID "
                           "WHERE t.typ = ") +
            QString::number(level) +
            QStringLiteral(" AND EXISTS(SELECT 1 FROM sKLADR k2 WHERE k2.ID_Parent = k.ID AND k2.ID = ") +
            SqlValue(child.toLongLong()) + QStringLiteral(")"));
    };
    place.district = enclosing(2, place.settlement);
    // When a settlement sits directly under a region, district is null and the region is looked
    // for above the settlement itself.
    place.region = enclosing(1, place.district.isNull() ? place.settlement : place.district);
    return place;
}

QVariant TAddressReference::AddressValue(const QString& query) const
{
    return TDM::FirstValue(cnKladr, query);
}
