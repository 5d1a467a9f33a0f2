/*
 * Defines the licence table of reserve movements on top of TLicenceTableModel. It passes a title
 * column and four numeric columns to the base class and supplies the overrides the base class
 * declares. These give the row query, the values for a new ZapasJob row, the entry pattern, and
 * per-cell read-only, shading and decimal rules. Read-only and decimals depend on the row's job
 * type; shading depends on the row position.
 */
#include "ReservesTableModel.h"

TReservesTableModel::TReservesTableModel(QObject* parent)
    : TLicenceTableModel(
          {{QStringLiteral("TitleJt"), TKind::Title, QStringLiteral("Перечень показателей"), 3},
           {QStringLiteral("JobFirstLic"), TKind::Number,
            QStringLiteral("На дату выдачи первоначальной лицензии"), 1},
           {QStringLiteral("JobDepositOpen"), TKind::Number,
            QStringLiteral("В период действия  лицензии на дату открытия первого нового месторождения"), 1},
           {QStringLiteral("JobDepositRazrab"), TKind::Number,
            QStringLiteral("В период действия  лицензии на дату ввода месторождения в разработку"), 1},
           {QStringLiteral("JobYearEnd"), TKind::Number, QStringLiteral("На конец отчетного года"), 1}},
          parent)
{
}

QString TReservesTableModel::Caption() const
{
    return QStringLiteral("Сведения о движении запасов и ресурсов углеводородного сырья");
}

// Ordering by zj.ID last keeps several ZapasJob rows of one job type in a stable order.
QString TReservesTableModel::SelectStatement() const
{
    // Every job type of the category, with this licence's row where there is one; "ID" is
    // the ZapasJob row's own key.
    return QStringLiteral(
        "SELECT zj.[ID] AS ID, jt.[ID] AS ID_JobType, jt.[Title] AS JtTitle, jt.[Unit] AS JtUnit, "
        "jt.[LineNum] AS JtLineNum, zj.[JobFirstLic] AS JobFirstLic, zj.[JobDepositOpen] AS JobDepositOpen, "
        "zj.[JobDepositRazrab] AS JobDepositRazrab, zj.[JobYearEnd] AS JobYearEnd\n"
        "FROM JobTypes jt\n"
        "LEFT JOIN ZapasJob zj ON (zj.ID_JobType = jt.ID AND zj.ID_LicenseInfo = :ID_License)\n"
        "WHERE jt.ID_JobCategory = 17\n"
        "ORDER BY jt.LineNum, jt.ID, zj.ID");
}

QString TReservesTableModel::TitleOf(const TRow& row) const
{
    return TitleWithUnit(row.values.value(QStringLiteral("JtTitle")),
                         row.values.value(QStringLiteral("JtUnit")));
}

// A new row copies the job type's title, line number and unit alongside the licence and type ids.
// The values are appended in the same order as the fields.
void TReservesTableModel::InsertValues(const TRow& row, QStringList* fields, QVariantList* values) const
{
    *fields << QStringLiteral("ID_LicenseInfo") << QStringLiteral("ID_JobType") << QStringLiteral("Title")
            << QStringLiteral("LineNum") << QStringLiteral("Unit");
    *values << LicenceId() << row.values.value(QStringLiteral("ID_JobType"))
            << row.values.value(QStringLiteral("JtTitle")) << row.values.value(QStringLiteral("JtLineNum"))
            << row.values.value(QStringLiteral("JtUnit"));
}

// The title column has no pattern. Other cells accept one to three hyphens, or up to 12 digits
// with an optional comma or dot fraction, such as "12,5" or "--".
QString TReservesTableModel::EntryPattern(int column) const
{
    if (column == ColTitle)
        return {};
    return QStringLiteral("(\\-{1,3})|(((\\d{1,12})([,\\.]\\d*)?))");
}

bool TReservesTableModel::IsReadOnly(int row, int column) const
{
    // The base rule is checked first, so the job-type rules below can only add locked cells.
    if (TLicenceTableModel::IsReadOnly(row, column))
        return true;
    const int type = JobType(row);
    if (column == ColJobDepositOpen)
        return type == 151;
    if (column == ColJobDepositRazrab)
        return type == 151 || type == 154 || type == 155 || type == 156;
    return false;
}

// Keyed on row position, unlike IsReadOnly, which looks at the row's job type.
bool TReservesTableModel::IsSilver(int row, int column) const
{
    if (column == ColJobDepositOpen)
        return row == 0;
    if (column == ColJobDepositRazrab)
        return row == 0 || row == 3 || row == 4 || row == 5;
    return false;
}

int TReservesTableModel::Decimals(int row) const
{
    // Job types not listed get 2 decimals.
    switch (JobType(row)) {
    case 151:
    case 154:
        return 0;
    case 152:
    case 153:
        return 1;
    case 155:
    case 156:
        return 3;
    default:
        return 2;
    }
}
