#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QVariant>

class QAction;
class QComboBox;
class QLabel;
class QTabWidget;
class QWidget;

// The one working window: menu, tool bar with the licence list, the tabs of the company
// and licence editors, and the status bar that shows the hint under the mouse.
class TMainForm : public QMainWindow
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

    QTabWidget* pcMain = nullptr;
    QWidget* tsCompany = nullptr;
    QWidget* tsLicense = nullptr;
    QComboBox* cbLicense = nullptr;
    QComboBox* cbYearInfo = nullptr;

    // Asks about unsaved changes; true when the caller may discard the working database.
    bool AskSaveChanges();
    // Makes every pending edit of the window reach the working database.
    void CommitEdits();
    void SetCurrentFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreatePages();
    void FormShow();
    bool FormCloseQuery();

    QStringList m_arguments;
};

extern TMainForm* MainForm;

// The title of the main window without a file.
QString MainFormTitle();
