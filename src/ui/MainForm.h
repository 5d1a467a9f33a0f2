#pragma once

#include "files/DataFiles.h"
#include "LicenceHost.h"

#include <QMainWindow>
#include <QStringList>
#include <QVariant>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QTabWidget;
class QToolBar;
class QWidget;
class TEditCompanyFrame;
class TEditLicenseFrame;
class TLicenceList;

// The one working window: menu, tool bar with the licence list, the tabs of the company
// and licence editors, and the status bar that shows the hint under the mouse. It keeps
// which year, company row and licence are current, and runs the file commands.
// It owns both editor frames and the entries of its licence list.
class TMainForm : public QMainWindow, public IDataFileHost, public ILicenceHost
{
    Q_OBJECT
public:
    explicit TMainForm(const QStringList& arguments, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Window state read by the other parts of the program.
    int CurrentYear = 0;
    int CurrentCompanyId = 0;
    QVariant CurrentLicenceId; // null when no licence is current
    bool AddingLicence = false;
    bool IgnoreListChange = false;
    QString CurrentFile;
    bool FirstShow = false;

    // Commands shared by the menu and the tool bar.
    QAction* aNewFile = nullptr;
    QAction* aOpenFile = nullptr;
    QAction* aSaveFile = nullptr;
    QAction* aSaveFileAs = nullptr;
    QAction* aSendFile = nullptr;
    QAction* aManageSubjects = nullptr;
    QAction* aNewYearInfo = nullptr;
    QAction* aExit = nullptr;
    QAction* aAddLicense = nullptr;
    QAction* aDelLicense = nullptr;
    QAction* aDocList = nullptr;
    QAction* aForm3ZK_CurLic = nullptr;
    QAction* aForm3ZK_AllLics = nullptr;
    QAction* aReport1 = nullptr;
    QAction* aHelp = nullptr;
    QAction* aAbout = nullptr;
    QAction* aAbtCompany = nullptr;
    QAction* aSaveReportAs = nullptr;

    QToolBar* ToolBar = nullptr;
    QTabWidget* pcMain = nullptr;
    QWidget* tsCompany = nullptr;
    QWidget* tsLicense = nullptr;
    TLicenceList* cbLicense = nullptr;
    QComboBox* cbYearInfo = nullptr;
    QLabel* imgLogo = nullptr;

    // The editors, created at the first showing.
    TEditCompanyFrame* CompanyFrame = nullptr;
    TEditLicenseFrame* LicenseFrame = nullptr;

    // Set by the import of exchange files (".wpz", ".xml" chosen in the open dialog).
    std::function<void(const QString& path)> ImportExchangeFile;

    // Data files.
    bool AskSaveChanges();
    // False when the company editor's edits could not be written (an entry the user is still
    // on breaks its pattern; its message is shown): the command that asked stops.
    bool CommitEdits();
    bool SaveData(bool useCurrentName, bool silent);
    bool WriteDataFile(const QString& path, bool silent);
    bool OpenZippedDataFile(const QString& path);
    bool OpenPlainDataFile(const QString& path);
    void LoadWorkingDatabase() override;
    void SetCurrentFile(const QString& path) override;

    // Year, company and licence list.
    void FillYearList();
    void RebuildLicenceList(const QVariant& id) override;
    void SetCurrentLicence(const QVariant& id) override;
    bool IsAddingLicence() const override { return AddingLicence; }
    bool LicencePageShown() const override;
    void LockLicenceSelection(bool on) override;
    void UpdateLicenceControls();
    bool DeleteCurrentLicence();
    // False when the company editor kept its row because its edits could not be written.
    bool SetCurrentCompany(int id);
    void SelectLicenceItem(const QVariant& id);

    // Commands.
    void aNewFileExecute();
    void aOpenFileExecute();
    void aSaveFileExecute();
    void aSaveFileAsExecute();
    void aNewYearInfoExecute();
    void aAddLicenseExecute();
    void aDelLicenseExecute();
    void aHelpExecute();
    void aSaveReportAsExecute();
    void aAboutExecute();
    void aAbtCompanyExecute();
    void aForm3ZK_CurLicExecute();
    void aForm3ZK_AllLicsExecute();
    void aReport1Execute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The editors' side of the file commands.
    bool CommitCompany() override;
    void CloseLicense() override;
    void ReopenEditors() override;
    void SetBusy(bool busy) override;

    void CreatePages();
    void CreateFrames();
    void ConnectCommands();
    void FormShow();
    bool FormCloseQuery();
    void OpenCommandLineFile();
    bool ValidateCompanyShown();
    bool ValidateLicenseShown();
    // The first licence the form for all licences cannot take: shown, of whatever year, or named.
    void ShowIncompleteLicence(const QVariant& id);
    void ShowLicenceTab(bool visible);
    void cbYearInfoChange(int index);
    void cbLicenseChange(int index);
    void LicenceCaptionChanged();
    void SetListFlags(bool on);

    void RestoreWindowSettings();
    void SaveWindowSettings();

    QStringList m_arguments;
    bool m_helpByKey = false; // F1 asked for help, not the menu: the focused control's topic
};

extern TMainForm* MainForm;

// The title of the main window without a file.
QString MainFormTitle();
