#pragma once

#include "LicenceTableModel.h"

// Dates of the stages of a licence (the job types of one category, 9 for geological study
// or 10 for exploration): the date set by the licence or a project document and the date
// of actual completion.
class TStageTableModel : public TLicenceTableModel
{
    Q_OBJECT
public:
    TStageTableModel(int category, QObject* parent = nullptr);

    QString Caption() const override;
    int Category() const { return m_category; }

    enum Column
    {
        ColTitle,
        ColDatePlan,
        ColDateFakt
    };

protected:
    QString SelectStatement() const override;
    QString TableName() const override { return QStringLiteral("ProjectsInfo"); }

private:
    int m_category;
};
