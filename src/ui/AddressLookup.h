#pragma once

#include "data/AddressReference.h"

#include <QString>
#include <QVariant>

class QComboBox;
class TDropDownBox;

// The company record as the address look-ups see it.
class ICompanyRecord
{
public:
    virtual ~ICompanyRecord() = default;
    // True while the record is being edited (typed into since it was opened or written).
    virtual bool IsEditing() const = 0;
    virtual QString FieldText(const QString& field) const = 0;
    // Sets the field and the editors showing it, then runs the field's change handling.
    virtual void SetFieldText(const QString& field, const QString& text) = 0;
};

// The region, district and settlement lists of the company editor, which clear one another
// when a higher level changes, and the look-ups between settlement, postal index and
// telephone code. The mode (address classifier or plain reference tables) is fixed when
// the object is made.
class TAddressLookup
{
public:
    TAddressLookup(ICompanyRecord& record, TDropDownBox* area, TDropDownBox* district, TDropDownBox* city);
    TAddressLookup(const TAddressLookup&) = delete;
    TAddressLookup& operator=(const TAddressLookup&) = delete;

    bool HasClassifier() const { return m_reference.HasClassifier(); }

    // Fill the lists (when their drop-downs open, and during the code look-up).
    void FillAreaList();
    void FillDistrictList();
    void FillCityList();

    // Change handling of the three lists (typed, chosen or set by a look-up).
    void AreaChanged();
    void DistrictChanged();
    void CityChanged();
    // Change handling of the fields PostalIndex and ContactPersCityCode.
    void IndexChanged();
    void CodeChanged();

    // Selects the first entry carrying id, as if the user chose it; nothing without one.
    void SelectItemById(QComboBox* list, const QVariant& id);

private:
    void Refill(QComboBox* list, const QList<TAddressEntry>& entries, bool keepText);
    QString FieldOf(const QComboBox* list) const;

    ICompanyRecord& m_record;
    TAddressReference m_reference;
    TDropDownBox* m_area;
    TDropDownBox* m_district;
    TDropDownBox* m_city;
    // Set while their look-up runs, so that it does not feed itself.
    bool m_cityGuard = false;
    bool m_indexGuard = false;
    bool m_codeGuard = false;
    QString m_lastRegionText; // region text of the last district fill
};

// Index of the list entry whose text is the one shown, or -1.
int SelectedEntry(const QComboBox* list);
