/*
 * Configures the licence table model for one category of works. There are five columns: a title
 * and four amounts. The query loads the licence's GeolJob rows whose job type belongs to that
 * category, and per-category rules decide entry patterns, read-only and silver cells, and
 * decimals. The base model owns the rows and calls these overrides. data adds a document mark and
 * tip to titles linked to a project document, and ValueChanged keeps that link in step with edited
 * plans.
 */
#include "WorksTableModel.h"

#include "data/RunFormats.h"

#include <QIcon>

// The column order here must match the Column enum, since the overrides compare column numbers
// against it.
TWorksTableModel::TWorksTableModel(int category, QObject* parent)
    : TLicenceTableModel({{QStringLiteral("Title"), TKind::Title, QString(), 3},
                          {QStringLiteral("JobPlan"), TKind::Number, QString(), 1},
                          {QStringLiteral("JobFakt"), TKind::Number, QString(), 1},
                          {QStringLiteral("JobPlan1"), TKind::Number, QString(), 1},
                          {QStringLiteral("JobFakt1"), TKind::Number, QString(), 1}},
                         parent),
      m_category(category)
{
}

QString TWorksTableModel::Caption() const
{
    // Any category other than 11 and 13 gets the production caption.
    switch (m_category) {
    case 11:
        return QStringLiteral("Сведения о выполнении условий пользования недрами при геологическом изучении "
                              "участка недр");
    case 13:
        return QStringLiteral("Сведения о выполнении условий пользования недрами при разведке месторождения "
                              "углеводородного сырья");
    default:
        return QStringLiteral(
            "Сведения о выполнении условий пользования недрами при добыче углеводородного сырья");
    }
}

QString TWorksTableModel::SelectStatement() const
{
    // The category is written into the statement text, while the licence ID is a bound parameter.
    // The left join keeps works that have no document, and their document fields then come back
    // null.
    return QStringLiteral(
               "SELECT gj.[ID] AS ID, gj.[ID_JobType] AS ID_JobType, "
               "gj.[ID_IshodDocument] AS ID_IshodDocument, gj.[Title] AS Title, gj.[Unit] AS Unit, "
               "gj.[LineNum] AS LineNum, gj.[JobPlan] AS JobPlan, gj.[JobFakt] AS JobFakt, "
               "gj.[JobPlan1] AS JobPlan1, gj.[JobFakt1] AS JobFakt1, d.[Name] AS DocumentName, "
               "d.[DateDocument] AS DocumentDate\n"
               "FROM (GeolJob gj INNER JOIN JobTypes jt ON gj.ID_JobType = jt.ID)\n"
               "LEFT JOIN Documents d ON d.[ID] = gj.ID_IshodDocument\n"
               "WHERE gj.ID_LicenseInfo = :ID_License AND jt.ID_JobCategory = ") +
           QString::number(m_category) + QStringLiteral("\nORDER BY gj.LineNum, gj.ID");
}

QVariant TWorksTableModel::data(const QModelIndex& index, int role) const
{
    // Everything except the title's icon and tooltip falls through to the base model, and so do
    // titles of rows not linked to a document.
    if ((role != Qt::DecorationRole && role != Qt::ToolTipRole) || !index.isValid() ||
        index.column() != ColTitle || index.row() >= rowCount() ||
        Value(index.row(), QStringLiteral("ID_IshodDocument")).isNull())
        return TLicenceTableModel::data(index, role);
    if (role == Qt::DecorationRole)
        return QIcon(QStringLiteral(":/images/doclist.png"));
    QString tip = QStringLiteral("Проектный документ: ") +
                  Value(index.row(), QStringLiteral("DocumentName")).toString();
    // A missing or unreadable date leaves the tip with the document name alone.
    const QDate date = RunFormats::VariantToDate(Value(index.row(), QStringLiteral("DocumentDate")));
    if (date.isValid())
        tip += QStringLiteral(" от ") + RunFormats::FormatDate(date);
    return tip;
}

QString TWorksTableModel::TitleOf(const TRow& row) const
{
    // The row's unit is joined to its title by the base model's TitleWithUnit.
    return TitleWithUnit(row.values.value(QStringLiteral("Title")), row.values.value(QStringLiteral("Unit")));
}

QString TWorksTableModel::EntryPattern(int column) const
{
    if (column == ColTitle)
        return {};
    // Category 15 accepts up to 13 integer digits with an optional comma or point fraction, and
    // other categories accept up to 15 digits only. Both accept one to three hyphens instead of a
    // number, such as "--".
    if (m_category == 15)
        return QStringLiteral("(\\-{1,3})|(((\\d{1,13})([,\\.]\\d*)?))");
    return QStringLiteral("(\\-{1,3})|(\\d{1,15})");
}

bool TWorksTableModel::IsReadOnly(int row, int column) const
{
    // The base model's read-only rule comes first, so the category rules can only lock more cells.
    if (TLicenceTableModel::IsReadOnly(row, column))
        return true;
    const int type = JobType(row);
    switch (m_category) {
    case 11:
        return (column == ColJobPlan || column == ColJobPlan1) && type == 122;
    case 13:
        return (column == ColJobPlan || column == ColJobPlan1) && type == 130;
    case 15:
        // In category 15 the first pair of amount columns is locked for types 146, 147 and 150,
        // and the second pair for 138, 139 and 142.
        if (column == ColJobPlan || column == ColJobFakt)
            return type == 146 || type == 147 || type == 150;
        return type == 138 || type == 139 || type == 142;
    default:
        return false;
    }
}

bool TWorksTableModel::IsSilver(int row, int column) const
{
    // Unlike IsReadOnly, silver cells are chosen by row position, not by job type, so they follow
    // the row order from ORDER BY LineNum, ID.
    switch (m_category) {
    case 11:
    case 13:
        return (column == ColJobPlan || column == ColJobPlan1) && row == 3;
    case 15:
        if (column == ColJobPlan || column == ColJobFakt)
            return row == 3 || row == 5 || row == 9;
        if (column == ColJobPlan1 || column == ColJobFakt1)
            return row == 4 || row == 6 || row == 10;
        return false;
    default:
        return false;
    }
}

int TWorksTableModel::Decimals(int row) const
{
    // Returns -1 for other categories. In category 15, type 142 gets 1 decimal, for example, and
    // any unlisted type gets 2.
    if (m_category != 15)
        return -1;
    switch (JobType(row)) {
    case 138:
    case 139:
    case 146:
    case 147:
        return 0;
    case 142:
    case 150:
        return 1;
    default:
        return 2;
    }
}

void TWorksTableModel::ValueChanged(int row, const QString& field)
{
    // Planned values of exploration and production come from a project document: a cleared
    // value no longer does, an entered one is written at once.
    if (m_category == 11 || (field != QLatin1String("JobPlan") && field != QLatin1String("JobPlan1")))
        return;
    // Clearing a planned value detaches the row from its document. An entered value is posted at
    // once, and the table is reloaded only when that post succeeds.
    if (Value(row, field).isNull()) {
        SetValue(row, QStringLiteral("ID_IshodDocument"), QVariant());
    } else if (Post(true)) {
        Reload();
    }
}
