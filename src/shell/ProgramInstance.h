#pragma once

#include <QStringList>

#include <memory>

class TDM;
class TDM_Form3ZK;
class TDM_Report;
class TMainForm;
class TSplashForm;
class TAboutProgForm;
class TAboutCompanyForm;
class TProgressFormFactory;
class WidgetUserDialogs;
class TExceptClass;
class WidgetMessagePresenter;
class DesktopPlatformServices;

// One running program: opens the log, creates the data module and every window in their
// fixed order, and on destruction tears them down in reverse, removes the working folder
// and writes the log's closing line. Each instance is reachable by its global name while
// the program lives. Tests build and tear down whole programs with it.
class TProgramInstance
{
public:
    struct Options
    {
        QStringList arguments;         // the command line; the first entry is the program itself
        bool installFatalExit = true;  // a fatal error ends the process (tests install their own)
        bool installPresenters = true; // message boxes, dialogs and platform services of the desktop
        bool installProgress = true;   // progress windows for long operations
        // Offer back the unsaved work of runs that were killed, and clean up their folders.
        bool recoverWorkFolders = true;
    };

    // How often the working database is made durable while it holds unsaved changes.
    static constexpr int kAutosaveIntervalMs = 3 * 60 * 1000;

    TProgramInstance(TExceptClass& exceptClass, const Options& options);
    ~TProgramInstance();
    TProgramInstance(const TProgramInstance&) = delete;
    TProgramInstance& operator=(const TProgramInstance&) = delete;

    // False when the data module could not be created (the error was shown): the program stops.
    bool Started() const { return m_started; }
    // Shows the main window, then offers the work of killed runs back; the caller runs the
    // message loop.
    void ShowMainForm();

private:
    void CreateInstances(const Options& options);

    TExceptClass& m_exceptClass;
    bool m_started = false;
    bool m_recoverWorkFolders = true;
    std::unique_ptr<WidgetMessagePresenter> m_presenter;
    std::unique_ptr<DesktopPlatformServices> m_platform;
    std::unique_ptr<TProgressFormFactory> m_progressFactory;
    std::unique_ptr<WidgetUserDialogs> m_dialogs;
    // Created in this order, destroyed in the reverse order: DM, MainForm, EditDocForm,
    // AboutProgForm, AboutCompanyForm, DocumentListForm, DM_Form3ZK, SplashForm, DM_ImpExp,
    // DM_Report, SubjectsManagerForm. Every later window needs the data module's connections.
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TMainForm> m_mainForm;
    std::unique_ptr<TAboutProgForm> m_aboutProgForm;
    std::unique_ptr<TAboutCompanyForm> m_aboutCompanyForm;
    std::unique_ptr<TDM_Form3ZK> m_form3zk;
    std::unique_ptr<TSplashForm> m_splashForm;
    std::unique_ptr<TDM_Report> m_report;
};
