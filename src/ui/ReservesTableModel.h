#pragma once

#include "LicenceTableModel.h"

// Movement of the reserves and resources of a licence: one row for every job type of
// category 17, whether or not the licence has its row yet; a missing row is created when
// one of its values is first written.
class TReservesTableModel : public TLicenceTableModel
{
    Q_OBJECT
public:
    explicit TReservesTableModel(QObject* parent = nullptr);

    QString Caption() const override;
    QString EntryPattern(int column) const override;
    bool IsReadOnly(int row, int column) const override;
    bool IsSilver(int row, int column) const override;
    int Decimals(int row) const override;

    enum Column
    {
        ColTitle,
        ColJobFirstLic,
        ColJobDepositOpen,
        ColJobDepositRazrab,
        ColJobYearEnd
    };

protected:
    QString SelectStatement() const override;
    QString TableName() const override { return QStringLiteral("ZapasJob"); }
    QString TitleOf(const TRow& row) const override;
    void InsertValues(const TRow& row, QStringList* fields, QVariantList* values) const override;
};
