#pragma once

#include "LicenceTableModel.h"

// The deposits of a licence with the dates they are put into development: a free list, in
// the order the deposits were added.
class TDepositsTableModel : public TLicenceTableModel
{
    Q_OBJECT
public:
    explicit TDepositsTableModel(QObject* parent = nullptr);

    QString Caption() const override;
    int MaxLength(int column) const override;

    // Writes pending edits, then appends an empty deposit (not stored until it has a name);
    // false when the pending edits could not be written. The new row is the last.
    bool AddDeposit();
    // Drops a deposit being added; otherwise deletes the deposit at row from the database at
    // once. False when nothing was deleted.
    bool DeleteDeposit(int row);
    // The row of the deposit being added, or -1.
    int InsertedRow() const;

    static const QString kEmptyName;

    enum Column
    {
        ColName,
        ColDatePlan,
        ColDateFact
    };

protected:
    QString SelectStatement() const override;
    QString TableName() const override { return QStringLiteral("DepositInfo"); }
    bool CheckText(int column, const QString& text, QVariant* value, QString* message) const override;
    void InsertValues(const TRow& row, QStringList* fields, QVariantList* values) const override;
    bool PrepareRow(TRow& row, QString* message) const override;
};
