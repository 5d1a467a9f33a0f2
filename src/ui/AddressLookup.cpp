/*
 * Keeps the region, district and settlement drop-downs of the company editor in step with the
 * record and with the address reference. The Fill methods load the lists from TAddressReference,
 * and the Changed handlers clear the lower fields or run look-ups. SelectItemById writes a chosen
 * entry back through SetFieldText, which runs change handling again; the three guard flags, set by
 * TFlagSetter, stop a look-up from feeding itself. Classifier mode builds the lists by entry id,
 * while plain mode matches settlements by text.
 */
#include "AddressLookup.h"

#include "DropDownBox.h"

#include <QGuiApplication>
#include <QLineEdit>

namespace {

// The record fields that the look-ups read and write. FieldOf maps each list to one of the first
// three.
const QString kArea = QStringLiteral("PostalArea");
const QString kDistrict = QStringLiteral("PostalDistrict");
const QString kCity = QStringLiteral("PostalCity");
const QString kIndex = QStringLiteral("PostalIndex");
const QString kCode = QStringLiteral("ContactPersCityCode");

// Shows the hourglass for the length of a fill and restores the cursor on any exit, including an
// exception.
class TWaitCursor
{
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Sets the guard flag for one scope and clears it on every exit, including the early returns.
class TFlagSetter
{
public:
    explicit TFlagSetter(bool& flag) : m_flag(flag) { m_flag = true; }
    ~TFlagSetter() { m_flag = false; }
    TFlagSetter(const TFlagSetter&) = delete;
    TFlagSetter& operator=(const TFlagSetter&) = delete;

private:
    bool& m_flag;
};

} // namespace

// Matches on text, not on currentIndex, because Refill leaves the index at -1 while the edit text
// stays. When several entries share a text, the first one wins.
int SelectedEntry(const QComboBox* list)
{
    const QString shown = list->currentText();
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i) == shown)
            return i;
    return -1;
}

TAddressLookup::TAddressLookup(ICompanyRecord& record, TDropDownBox* area, TDropDownBox* district,
                               TDropDownBox* city)
    : m_record(record), m_area(area), m_district(district), m_city(city)
{
}

// Any list other than area or district maps to the city field.
QString TAddressLookup::FieldOf(const QComboBox* list) const
{
    if (list == m_area)
        return kArea;
    if (list == m_district)
        return kDistrict;
    return kCity;
}

void TAddressLookup::Refill(QComboBox* list, const QList<TAddressEntry>& entries, bool keepText)
{
    // Emptying an editable drop-down empties its text too; the text is the field's and
    // stays unless the caller means to clear it.
    const QString text = list->currentText();
    list->setUpdatesEnabled(false);
    list->clear();
    for (const TAddressEntry& entry : entries)
        list->addItem(entry.text, entry.id);
    // The index is -1, so no entry counts as chosen until the user or SelectItemById picks one.
    list->setCurrentIndex(-1);
    list->setEditText(keepText ? text : QString());
    list->setUpdatesEnabled(true);
}

void TAddressLookup::FillAreaList()
{
    // Regions are loaded only once; a list that is not empty counts as already filled.
    if (m_area->count() > 0)
        return;
    TWaitCursor wait;
    Refill(m_area, m_reference.Regions(), true);
}

void TAddressLookup::FillDistrictList()
{
    if (!HasClassifier())
        return;
    const QString regionText = m_area->currentText();
    // The district list is not reloaded while the region text is unchanged since the last fill,
    // for example when the drop-down is opened again.
    if (regionText == m_lastRegionText)
        return;
    m_lastRegionText = regionText;
    TWaitCursor wait;
    const int region = SelectedEntry(m_area);
    // When no entry matches or the matched entry is blank, the reference gets a null id, meaning
    // no region filter.
    const bool anyRegion = region < 0 || m_area->itemText(region).trimmed().isEmpty();
    Refill(m_district, m_reference.Districts(anyRegion ? QVariant() : m_area->itemData(region)), true);
}

void TAddressLookup::FillCityList()
{
    TWaitCursor wait;
    if (HasClassifier()) {
        QVariant parent;
        const int district = SelectedEntry(m_district);
        const int region = SelectedEntry(m_area);
        // The parent is the most specific level selected: the district, else the region, else
        // null.
        if (district >= 0)
            parent = m_district->itemData(district);
        else if (region >= 0)
            parent = m_area->itemData(region);
        Refill(m_city, m_reference.Settlements(parent), true);
    } else {
        // In plain mode the settlements are looked up by region text. The edit text is kept only
        // while a city look-up is running.
        Refill(m_city, m_reference.PlainSettlements(m_area->currentText()), m_cityGuard);
    }
}

void TAddressLookup::AreaChanged()
{
    if (!m_record.IsEditing())
        return;
    m_record.SetFieldText(kDistrict, QString());
    m_record.SetFieldText(kCity, QString());
}

void TAddressLookup::DistrictChanged()
{
    if (!m_record.IsEditing())
        return;
    m_record.SetFieldText(kCity, QString());
}

void TAddressLookup::CityChanged()
{
    // m_cityGuard blocks re-entry when the SetFieldText calls below run change handling again.
    if (m_cityGuard || !HasClassifier() || m_city->count() == 0 || !m_record.IsEditing())
        return;
    const int city = SelectedEntry(m_city);
    if (city < 0)
        return;
    TFlagSetter guard(m_cityGuard);
    QString index, code;
    // When the reference has no contacts for the settlement, neither field is filled.
    if (!m_reference.SettlementContacts(m_city->itemData(city), &index, &code))
        return;
    // A look-up fills what is missing and never overwrites what the user entered.
    if (m_record.FieldText(kIndex).isEmpty() && !m_indexGuard)
        m_record.SetFieldText(kIndex, index);
    if (m_record.FieldText(kCode).isEmpty() && !m_codeGuard)
        m_record.SetFieldText(kCode, code);
}

void TAddressLookup::IndexChanged()
{
    // The index fills only an empty city, and only when no index look-up is already running.
    if (!m_record.FieldText(kCity).isEmpty() || m_indexGuard)
        return;
    TFlagSetter guard(m_indexGuard);
    m_record.SetFieldText(kCity, m_reference.SettlementByIndex(m_record.FieldText(kIndex)));
}

void TAddressLookup::CodeChanged()
{
    if (!m_record.FieldText(kCity).isEmpty() || m_codeGuard)
        return;
    TFlagSetter guard(m_codeGuard);
    const QString code = m_record.FieldText(kCode);
    if (!HasClassifier()) {
        m_record.SetFieldText(kCity, m_reference.SettlementByCode(code));
        return;
    }
    // A null settlement means the code is unknown, so nothing is selected.
    const TAddressReference::TPlace place = m_reference.PlaceByCode(code);
    if (place.settlement.isNull())
        return;
    // The lists are filled and selected from the top down, because each lower list depends on the
    // selection above it. Any clearing that follows a higher level's change therefore happens
    // before the lower level is set.
    FillAreaList();
    SelectItemById(m_area, place.region);
    if (!place.district.isNull()) {
        FillDistrictList();
        SelectItemById(m_district, place.district);
    }
    FillCityList();
    SelectItemById(m_city, place.settlement);
}

void TAddressLookup::SelectItemById(QComboBox* list, const QVariant& id)
{
    // A null id selects nothing and leaves the record unchanged.
    if (id.isNull())
        return;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemData(i) == id) {
            list->setCurrentIndex(i);
            // The text is written to the record as well, so the choice counts as if the user had
            // made it.
            m_record.SetFieldText(FieldOf(list), list->itemText(i));
            return;
        }
    }
}
