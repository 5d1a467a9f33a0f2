// The main window's file commands: new, open, save, the question about unsaved changes,
// and loading a working database into the window.
#include "data/DM.h"
#include "data/FileNames.h"
#include "data/KeyValCollection.h"
#include "data/SqlLiterals.h"
#include "EditCompanyFrame.h"
#include "EditLicenseFrame.h"
#include "files/DataFileFormat.h"
#include "files/DataFiles.h"
#include "files/UserDialogs.h"
#include "foundation/Errors.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"
#include "foundation/UserSettings.h"
#include "LicenceList.h"
#include "MainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTabWidget>

bool TMainForm::AskSaveChanges()
{
    if (!DM->Modified)
        return true;
    switch (ShowPlatformBox(QStringLiteral("Сохранить введённые данные?"),
                            QStringLiteral("Введённые данные не были сохранены"), MsgIcon::Question,
                            mbYesNoCancel)) {
    case mrYes:
        return SaveData(true, false);
    case mrNo:
        if (AddingLicence)
            DeleteCurrentLicence();
        return true;
    default:
        return false;
    }
}

bool TMainForm::CommitEdits()
{
    // An entry the user is still on that breaks its pattern stops the command here, with its
    // message once; moving the focus first would show it again from the editor being left.
    // The licence page hands over its focused entry itself, before the focus moves, for the
    // same reason. A licence or table write that failed has shown why; the command does not
    // go on over data that are not written.
    if (!CommitCompany())
        return false;
    if (LicenseFrame && !LicenseFrame->CommitAll())
        return false;
    // Moving the focus makes the control being edited hand its text to its field (and may
    // propose a correction); what that changed is written too. Errors of the database are not
    // swallowed: they stop the command and reach the global handler.
    cbLicense->setFocus();
    return CommitCompany();
}

bool TMainForm::SaveData(bool useCurrentName, bool silent)
{
    if (AddingLicence && !DeleteCurrentLicence())
        return false;
    if (!ValidateCompanyShown())
        return false;
    QString target = CurrentFile;
    if (!useCurrentName || CurrentFile.isEmpty()) {
        FileDialogRequest request;
        request.filter = DataFileFormat::SaveFilter();
        request.defaultExtension = QStringLiteral("3zz");
        request.fileName =
            !CurrentFile.isEmpty()
                ? CurrentFile
                : UserSettings::LastFolder() + (CompanyFrame ? CompanyFrame->SuggestedFileName() : QString());
        request.initialFolder = QFileInfo(request.fileName).absolutePath();
        if (!UserDialogs().SaveFileName(request, &target))
            return false;
        UserSettings::SetLastFolder(QFileInfo(target).absolutePath());
    }
    return WriteDataFile(target, silent);
}

bool TMainForm::WriteDataFile(const QString& path, bool silent)
{
    return DataFiles::WriteDataFile(*this, path, silent);
}

bool TMainForm::OpenZippedDataFile(const QString& path)
{
    return DataFiles::OpenZippedDataFile(*this, path);
}

bool TMainForm::OpenPlainDataFile(const QString& path)
{
    return DataFiles::OpenPlainDataFile(*this, path);
}

void TMainForm::aNewFileExecute()
{
    if (!CommitEdits() || !AskSaveChanges())
        return;
    DataFiles::NewDataFile(*this);
}

void TMainForm::aOpenFileExecute()
{
    if (!CommitEdits() || !AskSaveChanges())
        return;
    FileDialogRequest request;
    request.filter = DataFileFormat::OpenFilter();
    request.defaultExtension = QStringLiteral("3ZK");
    request.initialFolder = UserSettings::LastFolder();
    request.fileName = CurrentFile;
    QString chosen;
    if (!UserDialogs().OpenFileName(request, &chosen))
        return;
    UserSettings::SetLastFolder(QFileInfo(chosen).absolutePath());
    const QString extension = QFileInfo(chosen).suffix().toUpper();
    if (extension == QLatin1String("WPZ") || extension == QLatin1String("XML")) {
        if (ImportExchangeFile)
            ImportExchangeFile(chosen);
        else
            WriteLog(QStringLiteral("Импорт файлов обмена недоступен: ") + chosen);
    } else if (extension == QLatin1String("3ZZ")) {
        OpenZippedDataFile(chosen);
    } else {
        OpenPlainDataFile(chosen);
    }
}

void TMainForm::aSaveFileExecute()
{
    // A licence that cannot be written stops the save (its editor said why).
    if (LicenseFrame && !LicenseFrame->CommitAll())
        return;
    SaveData(true, false);
}

void TMainForm::aSaveFileAsExecute()
{
    // A licence that cannot be written stops the save (its editor said why).
    if (LicenseFrame && !LicenseFrame->CommitAll())
        return;
    SaveData(false, false);
}

void TMainForm::LoadWorkingDatabase()
{
    SetBusy(true);
    struct Restore
    {
        TMainForm* form;
        ~Restore() { form->SetBusy(false); }
    } restore{this};
    if (!DM->DB.IsConnected() && !TDM::OpenDatabaseFile(DM->DB, DM->WorkingDatabasePath()))
        throw EDatabaseError(QStringLiteral("Не удалось подключиться к рабочей базе данных!"));
    CurrentYear = CurrentReportingYear();
    SetCurrentLicence(QVariant());
    SetCurrentCompany(0);
    IgnoreListChange = false;
    if (DM->QueryValue(QStringLiteral("SELECT COUNT(*) FROM Companys")).toInt() < 1) {
        TKeyValCollection values;
        values.SetValue(QStringLiteral("GUID"), NewGuidString());
        values.SetValue(QStringLiteral("YearInfo"), CurrentYear);
        DM->InsertRecord(QStringLiteral("Companys"), values);
    }
    SetCurrentLicence(QVariant());
    FillYearList();
    SetCurrentCompany(
        VariantToIntDef(DM->QueryValue(QStringLiteral("SELECT [ID] FROM Companys WHERE [YearInfo] = ") +
                                       SqlValue(CurrentYear) + QStringLiteral(" ORDER BY [ID] DESC")),
                        0));
    if (cbLicense->currentIndex() < 0)
        pcMain->setCurrentWidget(tsCompany);
    DM->Modified = false;
}

bool TMainForm::CommitCompany()
{
    return !CompanyFrame || CompanyFrame->CommitCompany();
}

void TMainForm::CloseLicense()
{
    if (LicenseFrame)
        LicenseFrame->CloseLicense();
}

void TMainForm::ReopenEditors()
{
    if (CompanyFrame)
        CompanyFrame->OpenCompany(CurrentCompanyId);
    // Without a current licence there is nothing to reopen: opening an empty id would
    // start a new licence record.
    if (LicenseFrame && !CurrentLicenceId.isNull())
        LicenseFrame->OpenLicense(CurrentLicenceId, CurrentCompanyId, true);
}

void TMainForm::SetBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
