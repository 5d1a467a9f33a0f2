#pragma once

#include "LicenceTableModel.h"

// Planned and actual amounts of the works of a licence for the job types of one category:
// 11 geological study, 13 exploration, 15 production. Values for the reporting year and
// totals at its end.
class TWorksTableModel : public TLicenceTableModel
{
    Q_OBJECT
public:
    TWorksTableModel(int category, QObject* parent = nullptr);

    // A row whose planned values come from a project document shows the document's mark on
    // its title, and the document in the title's tip.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QString Caption() const override;
    int Category() const { return m_category; }

    QString EntryPattern(int column) const override;
    bool IsReadOnly(int row, int column) const override;
    bool IsSilver(int row, int column) const override;
    int Decimals(int row) const override;

    enum Column
    {
        ColTitle,
        ColJobPlan,
        ColJobFakt,
        ColJobPlan1,
        ColJobFakt1
    };

protected:
    QString SelectStatement() const override;
    QString TableName() const override { return QStringLiteral("GeolJob"); }
    QString TitleOf(const TRow& row) const override;
    void ValueChanged(int row, const QString& field) override;

private:
    int m_category;
};
