// The report commands of the main window: the checks before the statistical form and
// the hand-over to the report builders.
#include "data/DM.h"
#include "data/KeyValCollection.h"
#include "data/SqlLiterals.h"
#include "EditCompanyFrame.h"
#include "EditLicenseFrame.h"
#include "foundation/Messages.h"
#include "LicenceList.h"
#include "MainForm.h"
#include "reports/DM_Form3ZK.h"
#include "reports/DM_Report.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTabWidget>

bool TMainForm::ValidateLicenseShown()
{
    if (!LicenseFrame || LicenseFrame->ValidateLicense())
        return true;
    if (pcMain->currentWidget() != tsLicense) {
        // The editor shows its message only on a page in front: bring it forward and ask again.
        ShowLicenceTab(true);
        pcMain->setCurrentWidget(tsLicense);
        repaint();
        LicenseFrame->ValidateLicense();
    }
    return false;
}

void TMainForm::aForm3ZK_CurLicExecute()
{
    if (CurrentLicenceId.isNull() || !DM_Form3ZK)
        return;
    if (!ValidateCompanyShown() || !ValidateLicenseShown())
        return;
    if (!CommitEdits() || !AskSaveChanges())
        return;
    DM_Form3ZK->ExportForm(CurrentCompanyId, CurrentLicenceId);
}

void TMainForm::ShowIncompleteLicence(const QVariant& id)
{
    // The check covers every year, the licence list only the year shown: a licence of another
    // year is reached by switching the window to its year and company row.
    const QVariant company =
        DM->QueryValue(QStringLiteral("SELECT [ID_Company] FROM LicenseInfo WHERE [ID] = ") + SqlValue(id));
    const QVariant year =
        company.isNull() ? QVariant()
                         : DM->QueryValue(QStringLiteral("SELECT [YearInfo] FROM Companys WHERE [ID] = ") +
                                          SqlValue(company));
    const int yearIndex = year.isNull() ? -1 : cbYearInfo->findText(QString::number(year.toInt()));
    if (cbLicense->IndexOfId(id) < 0 && yearIndex >= 0) {
        if (!SetCurrentCompany(company.toInt()))
            return; // the company editor has said why it cannot leave its row
        {
            const QSignalBlocker blocker(cbYearInfo);
            cbYearInfo->setCurrentIndex(yearIndex);
        }
        CurrentYear = year.toInt();
        RebuildLicenceList(id);
    }

    // Shown as if the user had picked it, its editor says what is missing.
    const int index = cbLicense->IndexOfId(id);
    if (index >= 0) {
        SelectLicenceItem(id);
        if (!SameLicence(CurrentLicenceId, id)) {
            IgnoreListChange = false;
            cbLicenseChange(index);
        }
        ShowLicenceTab(true);
        pcMain->setCurrentWidget(tsLicense);
        repaint();
        if (LicenseFrame && !LicenseFrame->ValidateLicense())
            return;
    }

    // What the check found is nothing the licence editor checks (a stage partly filled, a date
    // of a stage after the licence's end), or the licence cannot be shown: it is named.
    TKeyValCollection licence;
    DM->QueryRecord(QStringLiteral("SELECT [Series], [Number], [Type] FROM LicenseInfo WHERE [ID] = ") +
                        SqlValue(id),
                    licence);
    const QString caption = licence.GetValue(QStringLiteral("Series")).toString() + QLatin1Char(' ') +
                            licence.GetValue(QStringLiteral("Number")).toString() + QLatin1Char(' ') +
                            licence.GetValue(QStringLiteral("Type")).toString();
    ShowMsg(QStringLiteral("Сведения по лицензии ") + caption +
                (year.isNull()
                     ? QString()
                     : QStringLiteral(" за ") + QString::number(year.toInt()) + QStringLiteral(" год")) +
                QStringLiteral(" заполнены не полностью или неверно. Отчёт не построен."),
            QStringLiteral("Данные лицензии заполнена не полностью"), mkWarning, mbOK);
}

void TMainForm::aForm3ZK_AllLicsExecute()
{
    if (CurrentLicenceId.isNull() || !DM_Form3ZK)
        return;
    if (!ValidateCompanyShown())
        return;
    if (LicenseFrame && !LicenseFrame->CommitAll())
        return;
    const QVariant incomplete = DM_Form3ZK->FirstIncompleteLicence();
    if (!incomplete.isNull()) {
        ShowIncompleteLicence(incomplete); // no workbook is built
        return;
    }
    if (!CommitEdits() || !AskSaveChanges())
        return;
    DM_Form3ZK->ExportForm(CurrentCompanyId, QVariant());
}

void TMainForm::aReport1Execute()
{
    // The summary table reads the stored data as they are: no check and no question.
    if (DM_Report)
        DM_Report->BuildSummaryTable();
}
