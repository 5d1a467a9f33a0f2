/*
 * A table model of the DepositInfo rows of one licence, built on TLicenceTableModel with a name
 * column and two date columns. The name is checked twice, by CheckText as it is typed and by
 * PrepareRow before a row is stored; both trim it and reject it with kEmptyName when empty.
 * AddDeposit appends an unsaved row flagged as inserted. DeleteDeposit drops that row if there is
 * one, otherwise it deletes a stored row in the database at once. Both set DM->Modified.
 */
#include "DepositsTableModel.h"

#include "data/DM.h"
#include "data/SqlLiterals.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"

#include <QSqlQuery>

const QString TDepositsTableModel::kEmptyName =
    QStringLiteral("Не заполнено поле \"Наименование месторождений (части) на участке недр\"!");

TDepositsTableModel::TDepositsTableModel(QObject* parent)
    : TLicenceTableModel({{QStringLiteral("Name"), TKind::Text,
                           QStringLiteral("Наименование месторождений (части) на участке недр"), 2},
                          {QStringLiteral("DatePlan"), TKind::Date, QStringLiteral("по лицензии"), 1},
                          {QStringLiteral("DateFact"), TKind::Date, QStringLiteral("фактически"), 1}},
                         parent)
{
}

QString TDepositsTableModel::Caption() const
{
    return QStringLiteral("Сроки ввода месторождений в разработку");
}

int TDepositsTableModel::MaxLength(int column) const
{
    // The deposit name is limited to 100 characters; other columns use the base limit.
    return column == ColName ? 100 : TLicenceTableModel::MaxLength(column);
}

QString TDepositsTableModel::SelectStatement() const
{
    return QStringLiteral("SELECT ID, ID_License, Name, DatePlan, DateFact, SortOrder\n"
                          "FROM DepositInfo\n"
                          "WHERE ID_License = :ID_License\n"
                          "ORDER BY ID");
}

// The column argument is not used: any text that reaches here is checked as a deposit name.
bool TDepositsTableModel::CheckText(int, const QString& text, QVariant* value, QString* message) const
{
    const QString name = TrimBlanks(text);
    if (name.isEmpty()) {
        *message = kEmptyName;
        return false;
    }
    *value = name;
    return true;
}

// Each inserted row is tied to the licence that is open now.
void TDepositsTableModel::InsertValues(const TRow&, QStringList* fields, QVariantList* values) const
{
    fields->append(QStringLiteral("ID_License"));
    values->append(LicenceId());
}

// When trimming changes the stored name, the trimmed value is written back and marked changed so
// it is saved. For example, " North " becomes "North".
bool TDepositsTableModel::PrepareRow(TRow& row, QString* message) const
{
    const QString stored = row.values.value(QStringLiteral("Name")).toString();
    const QString name = TrimBlanks(stored);
    if (name.isEmpty()) {
        *message = kEmptyName;
        return false;
    }
    if (name != stored) {
        row.values.insert(QStringLiteral("Name"), name);
        row.changed.insert(QStringLiteral("Name"));
    }
    return true;
}

// Returns the first row flagged as inserted, scanning from the top.
int TDepositsTableModel::InsertedRow() const
{
    for (int i = 0; i < rowCount(); ++i)
        if (Row(i).inserted)
            return i;
    return -1;
}

bool TDepositsTableModel::AddDeposit()
{
    // Fails when no licence is open, or when a row being edited cannot be posted first.
    if (!IsOpen() || (IsEditing() && !Post(true)))
        return false;
    TRow row;
    row.inserted = true;
    // ID stays null until the database assigns one on insert.
    row.values.insert(QStringLiteral("ID"), QVariant());
    row.values.insert(QStringLiteral("ID_License"), LicenceId());
    row.values.insert(QStringLiteral("Name"), QVariant());
    AppendRow(row);
    // A new deposit is a change of the data even before it is named.
    if (DM)
        DM->Modified = true;
    return true;
}

bool TDepositsTableModel::DeleteDeposit(int row)
{
    // A row being added is removed whatever row was asked for. For example, with an inserted row
    // 3, DeleteDeposit(0) removes row 3 and leaves row 0.
    const int inserted = InsertedRow();
    if (inserted >= 0) {
        RemoveRow(inserted);
        return true;
    }
    if (row < 0 || row >= rowCount() || !DM)
        return false;
    const QVariant id = Value(row, QStringLiteral("ID"));
    const QString statement = QStringLiteral("DELETE FROM DepositInfo WHERE [ID] = ?");
    // The log shows the statement with the bound ID appended as an SQL comment.
    LogQuery(statement + QStringLiteral("\r\n-- ") + SqlValue(id));
    QSqlQuery query(DM->DB.Database());
    // A failed prepare or exec reports the error and leaves the model untouched.
    if (!query.prepare(statement)) {
        ShowError(QStringLiteral("Не удалось удалить месторождение."), TConnection::ErrorText(query));
        return false;
    }
    query.addBindValue(id);
    if (!query.exec()) {
        ShowError(QStringLiteral("Не удалось удалить месторождение."), TConnection::ErrorText(query));
        return false;
    }
    // The model row goes only after the database delete has succeeded.
    RemoveRow(row);
    DM->Modified = true;
    return true;
}
