#include "ProgramInstance.h"

#include "data/DM.h"
#include "data/FileNames.h"
#include "exchange/DM_ImpExp.h"
#include "files/UserDialogs.h"
#include "files/WorkRecovery.h"
#include "foundation/Errors.h"
#include "foundation/ExceptClass.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"
#include "reports/DM_Form3ZK.h"
#include "reports/DM_Report.h"
#include "reports/ExcelReport.h"
#include "ui/AboutCompanyForm.h"
#include "ui/AboutProgForm.h"
#include "ui/DesktopPlatformServices.h"
#include "ui/MainForm.h"
#include "ui/ProgressForm.h"
#include "ui/SplashForm.h"
#include "ui/WidgetMessagePresenter.h"
#include "ui/WidgetUserDialogs.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

// The end-of-run steps of a fatal error: the working folder goes, the log closes.
[[noreturn]] void EndProcessAfterFatalError()
{
    if (DM) {
        DM->DB.Close();
        DM->cnSystem.Close();
        DM->RemoveWorkFolder();
    }
    Log::Close();
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

} // namespace

TProgramInstance::TProgramInstance(TExceptClass& exceptClass, const Options& options)
    : m_exceptClass(exceptClass), m_recoverWorkFolders(options.recoverWorkFolders)
{
    // The log comes before anything else, so that it holds the whole run.
    OpenProgramLog();
    // Critical-error dialogs of the system exist only on Windows, where Qt already asks the
    // system to fail such errors quietly; there is nothing to switch off here.
    if (options.installFatalExit)
        SetFatalExitHandler([] { EndProcessAfterFatalError(); });
    if (options.installPresenters) {
        m_presenter = std::make_unique<WidgetMessagePresenter>();
        m_platform = std::make_unique<DesktopPlatformServices>();
        m_dialogs = std::make_unique<WidgetUserDialogs>();
        SetMessageBoxPresenter(m_presenter.get());
        SetPlatformServices(m_platform.get());
        SetUserDialogs(m_dialogs.get());
        // Building a workbook shows the hourglass over the program's windows.
        TExcelReport::SetBusyCursorHandler([](bool busy) {
            if (busy)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        });
    }
    if (options.installProgress) {
        m_progressFactory = std::make_unique<TProgressFormFactory>();
        SetProgressFactory(m_progressFactory.get());
    }
    QApplication::setApplicationName(QStringLiteral("Статистика 3-ЖК"));
    QApplication::setApplicationDisplayName(QString());

    try {
        CreateInstances(options);
        m_started = true;
    } catch (const std::exception& e) {
        // A working folder that cannot be made: shown by the global handler, then an orderly stop.
        m_exceptClass.HandleException(e);
    }
}

void TProgramInstance::CreateInstances(const Options& options)
{
    m_dm = std::make_unique<TDM>();
    m_dm->StartAutosave(kAutosaveIntervalMs);
    m_mainForm = std::make_unique<TMainForm>(options.arguments);
    MainForm = m_mainForm.get();
    // Exchange files chosen in the open dialog or named on the command line.
    m_mainForm->ImportExchangeFile = [form = m_mainForm.get()](const QString& path) {
        TDM_ImpExp importer(*form);
        if (QFileInfo(path).suffix().compare(QLatin1String("wpz"), Qt::CaseInsensitive) == 0)
            importer.ImportWpz(path);
        else
            importer.ImportXml(path);
    };
    m_aboutProgForm = std::make_unique<TAboutProgForm>();
    AboutProgForm = m_aboutProgForm.get();
    m_aboutCompanyForm = std::make_unique<TAboutCompanyForm>();
    AboutCompanyForm = m_aboutCompanyForm.get();
    m_form3zk = std::make_unique<TDM_Form3ZK>();
    DM_Form3ZK = m_form3zk.get();
    m_splashForm = std::make_unique<TSplashForm>();
    SplashForm = m_splashForm.get();
    m_report = std::make_unique<TDM_Report>();
    DM_Report = m_report.get();
}

void TProgramInstance::ShowMainForm()
{
    if (!m_mainForm)
        return;
    m_mainForm->show();
    if (m_recoverWorkFolders)
        WorkRecovery::OfferRecovery(*m_mainForm);
}

TProgramInstance::~TProgramInstance()
{
    DM_Report = nullptr;
    m_report.reset();
    SplashForm = nullptr;
    m_splashForm.reset();
    DM_Form3ZK = nullptr;
    m_form3zk.reset();
    AboutCompanyForm = nullptr;
    m_aboutCompanyForm.reset();
    AboutProgForm = nullptr;
    m_aboutProgForm.reset();
    MainForm = nullptr;
    m_mainForm.reset();
    if (m_progressFactory && &ProgressFactory() == m_progressFactory.get())
        SetProgressFactory(nullptr);
    m_progressFactory.reset();
    m_dm.reset(); // closes the connections and removes the working folder
    Log::Close();
    if (m_presenter && MessageBoxPresenter() == m_presenter.get())
        SetMessageBoxPresenter(nullptr);
    if (m_platform && &PlatformServices() == m_platform.get())
        SetPlatformServices(nullptr);
    if (m_dialogs && &UserDialogs() == m_dialogs.get())
        SetUserDialogs(nullptr);
    if (m_presenter)
        TExcelReport::SetBusyCursorHandler(nullptr);
    SetFatalExitHandler(nullptr);
}
