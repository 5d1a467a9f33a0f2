// The report commands of the main window: the checks before the statistical form and
// the hand-over to the report builders.
#include "EditCompanyFrame.h"
#include "EditLicenseFrame.h"
#include "LicenceList.h"
#include "MainForm.h"
#include "reports/DM_Form3ZK.h"
#include "reports/DM_Report.h"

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

void TMainForm::aForm3ZK_AllLicsExecute()
{
    if (CurrentLicenceId.isNull() || !DM_Form3ZK)
        return;
    if (!ValidateCompanyShown())
        return;
    if (LicenseFrame)
        LicenseFrame->CommitAll();
    const QVariant incomplete = DM_Form3ZK->FirstIncompleteLicence();
    if (!incomplete.isNull()) {
        // Show the first licence that cannot go into the form, as if the user had picked it,
        // and let its editor say what is missing. No workbook is built.
        SelectLicenceItem(incomplete);
        const int index = cbLicense->IndexOfId(incomplete);
        if (index >= 0 && !SameLicence(CurrentLicenceId, incomplete)) {
            IgnoreListChange = false;
            cbLicenseChange(index);
        }
        ShowLicenceTab(true);
        pcMain->setCurrentWidget(tsLicense);
        repaint();
        if (LicenseFrame)
            LicenseFrame->ValidateLicense();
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
