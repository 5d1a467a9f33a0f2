/*
 * Lists the stage dates of one job category for a licence. The category given to the constructor
 * picks both the caption and the job types the query keeps.
 */
#include "StageTableModel.h"

TStageTableModel::TStageTableModel(int category, QObject* parent)
    : TLicenceTableModel(
          {{QStringLiteral("Title"), TKind::Title, QString(), 3},
           {QStringLiteral("DatePlan"), TKind::Date,
            QStringLiteral("Дата, установленная в лицензии, проектном документе"), 1},
           {QStringLiteral("DateFakt"), TKind::Date, QStringLiteral("Дата фактического выполнения"), 1}},
          parent),
      m_category(category)
{
}

QString TStageTableModel::Caption() const
{
    // Any category other than 9 gets the exploration caption.
    return m_category == 9 ? QStringLiteral("Геологическое изучение недр")
                           : QStringLiteral("Разведка месторождений углеводородного сырья");
}

// The category is written into the text as a number, so 10 gives "AND jt.ID_JobCategory = 10";
// :ID_License stays a named parameter.
QString TStageTableModel::SelectStatement() const
{
    // The title is the job type's; the row's own LineNum orders the rows.
    return QStringLiteral("SELECT pi.[ID] AS ID, pi.[ID_JobType] AS ID_JobType, jt.[Title] AS Title, "
                          "pi.[LineNum] AS LineNum, pi.[DatePlan] AS DatePlan, pi.[DateFakt] AS DateFakt\n"
                          "FROM ProjectsInfo pi LEFT JOIN JobTypes jt ON pi.ID_JobType = jt.ID\n"
                          "WHERE pi.ID_LicenseInfo = :ID_License\n"
                          "AND jt.ID_JobCategory = ") +
           QString::number(m_category) + QStringLiteral("\nORDER BY pi.LineNum, pi.ID");
}
