/*
 * The main window: it builds its commands, tabs and hidden year list, creates the editors at the
 * first showing and keeps the year list, the licence list and the licence editor in step. The
 * constructor builds actions, menus and tool bar, then the pages, then connects each command. The
 * first showEvent runs FormShow, which creates the frames, loads the working database and opens a
 * file named on the command line. Changing the year rebuilds the licence list, and picking a
 * licence commits the open one before it switches. While the code itself changes the licence list,
 * SetListFlags raises IgnoreListChange and the editor's InSync so that cbLicenseChange ignores
 * those changes.
 */
#include "MainForm.h"

#include "AboutCompanyForm.h"
#include "AboutProgForm.h"
#include "ContextHelp.h"
#include "data/DM.h"
#include "data/FileNames.h"
#include "data/SqlLiterals.h"
#include "DocumentListForm.h"
#include "EditCompanyFrame.h"
#include "EditLicenseFrame.h"
#include "files/DataFileFormat.h"
#include "files/NewYear.h"
#include "foundation/Guarded.h"
#include "foundation/Messages.h"
#include "foundation/PlatformServices.h"
#include "foundation/UserSettings.h"
#include "LicenceList.h"
#include "MainCommands.h"
#include "reports/ReportFiles.h"
#include "SendDataFile.h"
#include "SplashForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Program-wide pointer to the main window, declared extern in the header.
TMainForm* MainForm = nullptr;

namespace {
// The window can never be wider or narrower than this; the height of 640 given to resize is only
// the starting size.
constexpr int kWindowWidth = 760;
} // namespace

// The pictures live in the GUI library, a static library: its resources are registered by
// hand (outside any namespace, as the registration function is a global one).
static void LoadImages()
{
    // The function-local static makes the resource registration run once, however many windows are
    // built.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(loaded);
}

// SetCurrentFile appends " - " and the file name to this title.
QString MainFormTitle()
{
    return QStringLiteral("Статистика 3-ЖК 2016");
}

// FirstShow starts true so that the first showEvent runs FormShow; the arguments are kept for
// OpenCommandLineFile.
TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), FirstShow(true), m_arguments(arguments)
{
    LoadImages();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(MainFormTitle());
    setWindowIcon(QIcon(QStringLiteral(":/images/logo_small.png")));
    ContextHelp::SetHelpContext(this, 5);
    // ConnectCommands dereferences the actions, the licence list and the logo, so it must come
    // after these three builders.
    MainCommands::CreateActions(*this);
    MainCommands::CreateMenus(*this);
    MainCommands::CreateToolBar(*this);
    CreatePages();
    ConnectCommands();
    statusBar()->showMessage(
        QStringLiteral("Для получения подсказки наведите указатель мыши на интересующее поле"));
    setFixedWidth(kWindowWidth);
    resize(kWindowWidth, 640);
    // The window is centred first; RestoreWindowSettings then moves and sizes it to the saved
    // geometry, if any was saved.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RestoreWindowSettings();
}

void TMainForm::RestoreWindowSettings()
{
    // Same keys as SaveWindowSettings, which writes them only when a close is accepted.
    const auto settings = UserSettings::Store();
    restoreGeometry(settings->value(QStringLiteral("MainWindow/geometry")).toByteArray());
    restoreState(settings->value(QStringLiteral("MainWindow/state")).toByteArray());
}

void TMainForm::SaveWindowSettings()
{
    const auto settings = UserSettings::Store();
    settings->setValue(QStringLiteral("MainWindow/geometry"), saveGeometry());
    settings->setValue(QStringLiteral("MainWindow/state"), saveState());
}

TMainForm::~TMainForm()
{
    // The report handler captures this window, so it is cleared before the window goes away.
    ReportFiles::SetReportReadyHandler(nullptr);
    // The licence page closes its licence while the working database is still there.
    if (LicenseFrame)
        LicenseFrame->CloseLicense();
}

// The company tab gets index 0 and the licence tab index 1; the licence tab stays hidden until
// SetCurrentLicence has a licence.
void TMainForm::CreatePages()
{
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    tsCompany = new QWidget(pcMain);
    tsCompany->setObjectName(QStringLiteral("tsCompany"));
    tsLicense = new QWidget(pcMain);
    tsLicense->setObjectName(QStringLiteral("tsLicense"));
    pcMain->addTab(tsCompany, QStringLiteral("Недропользователь"));
    pcMain->addTab(tsLicense, QStringLiteral("Лицензия"));
    ShowLicenceTab(false);
    // The window is repainted on every tab switch.
    connect(pcMain, &QTabWidget::currentChanged, this, [this] { update(); });

    // The year list holds the years of the data and sets the current year, but neither it
    // nor its captions are ever shown: the user cannot change the year in this window.
    auto* companyLayout = new QVBoxLayout(tsCompany);
    companyLayout->setContentsMargins(0, 0, 0, 0);
    auto* yearRow = new QHBoxLayout;
    auto* before = new QLabel(QStringLiteral("Данные на"), tsCompany);
    cbYearInfo = new QComboBox(tsCompany);
    cbYearInfo->setObjectName(QStringLiteral("cbYearInfo"));
    cbYearInfo->setToolTip(QStringLiteral("Год предоставления сведений"));
    cbYearInfo->setStatusTip(QStringLiteral("Год предоставления сведений"));
    auto* after = new QLabel(QStringLiteral("год"), tsCompany);
    yearRow->addWidget(before);
    yearRow->addWidget(cbYearInfo);
    yearRow->addWidget(after);
    companyLayout->addLayout(yearRow);
    before->hide();
    cbYearInfo->hide();
    after->hide();
    // These layouts exist so that CreateFrames can add the editors through layout().
    auto* licenceLayout = new QVBoxLayout(tsLicense);
    licenceLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(pcMain);
}

void TMainForm::ConnectCommands()
{
    // Each handler is passed through Guarded; aExit connects straight to close, so it still goes
    // through closeEvent and its close query.
    connect(aNewFile, &QAction::triggered, this, Guarded(this, &TMainForm::aNewFileExecute));
    connect(aOpenFile, &QAction::triggered, this, Guarded(this, &TMainForm::aOpenFileExecute));
    connect(aSaveFile, &QAction::triggered, this, Guarded(this, &TMainForm::aSaveFileExecute));
    connect(aSaveFileAs, &QAction::triggered, this, Guarded(this, &TMainForm::aSaveFileAsExecute));
    connect(aSendFile, &QAction::triggered, this, Guarded([this] { SendDataFile(*this); }));
    connect(aNewYearInfo, &QAction::triggered, this, Guarded(this, &TMainForm::aNewYearInfoExecute));
    connect(aExit, &QAction::triggered, this, &QWidget::close);
    connect(aAddLicense, &QAction::triggered, this, Guarded(this, &TMainForm::aAddLicenseExecute));
    connect(aDelLicense, &QAction::triggered, this, Guarded(this, &TMainForm::aDelLicenseExecute));
    connect(aManageSubjects, &QAction::triggered, this, Guarded([this] {
                if (LicenseFrame)
                    LicenseFrame->ManageSubjects();
            }));
    // The document list needs a current licence and shows the list's current caption.
    connect(aDocList, &QAction::triggered, this, Guarded([this] {
                if (!CurrentLicenceId.isNull())
                    TDocumentListForm::Execute(this, CurrentLicenceId, cbLicense->currentText());
            }));
    connect(aHelp, &QAction::triggered, this, Guarded(this, &TMainForm::aHelpExecute));
    // aHelpExecute reads this flag and resets it.
    aHelp->installEventFilter(this); // tells F1 from a menu click
    connect(aSaveReportAs, &QAction::triggered, this, Guarded(this, &TMainForm::aSaveReportAsExecute));
    // The handler ignores the report path; it only enables "save report as".
    ReportFiles::SetReportReadyHandler([this](const QString&) { aSaveReportAs->setEnabled(true); });
    connect(aAbout, &QAction::triggered, this, Guarded(this, &TMainForm::aAboutExecute));
    connect(aAbtCompany, &QAction::triggered, this, Guarded(this, &TMainForm::aAbtCompanyExecute));
    connect(aForm3ZK_CurLic, &QAction::triggered, this, Guarded(this, &TMainForm::aForm3ZK_CurLicExecute));
    connect(aForm3ZK_AllLics, &QAction::triggered, this, Guarded(this, &TMainForm::aForm3ZK_AllLicsExecute));
    connect(aReport1, &QAction::triggered, this, Guarded(this, &TMainForm::aReport1Execute));
    connect(cbYearInfo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            Guarded(this, &TMainForm::cbYearInfoChange));
    connect(cbLicense, qOverload<int>(&QComboBox::currentIndexChanged), this,
            Guarded(this, &TMainForm::cbLicenseChange));
    // A left click on the logo is handled in eventFilter.
    imgLogo->installEventFilter(this);
}

// The early return makes the frames get created only once.
void TMainForm::CreateFrames()
{
    if (CompanyFrame)
        return;
    CompanyFrame = new TEditCompanyFrame(tsCompany);
    tsCompany->layout()->addWidget(CompanyFrame);
    LicenseFrame = new TEditLicenseFrame(this, tsLicense);
    tsLicense->layout()->addWidget(LicenseFrame);
    // When the licence editor changes its caption, LicenceCaptionChanged puts it into the list.
    connect(LicenseFrame, &TEditLicenseFrame::OnLicenceCaption, this,
            Guarded(this, &TMainForm::LicenceCaptionChanged));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The shortcut event is not consumed, so the action still fires and aHelpExecute sees the
    // flag.
    if (watched == aHelp && event->type() == QEvent::Shortcut)
        m_helpByKey = true;
    // Only a left-button release on the logo is consumed; it opens the company window. Every other
    // event goes to the base filter.
    if (watched == imgLogo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        RunGuarded([this] { aAbtCompanyExecute(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // FormShow clears FirstShow, so later showings do nothing more.
    if (FirstShow)
        RunGuarded([this] { FormShow(); });
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Each time this window becomes active again, the keyboard is switched to Russian.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RunGuarded([] { PlatformServices().SwitchKeyboardToRussian(); });
}

void TMainForm::FormShow()
{
    // The splash steps run only at the first showing and only when a splash form exists.
    const bool splash = FirstShow && SplashForm;
    if (splash)
        SplashForm->ShowStatus(QStringLiteral("Инициализация данных..."));
    if (FirstShow)
        ContextHelp::AssignContextHelp(this);
    if (splash) {
        SplashForm->Hold(400);
        SplashForm->ShowStatus(QStringLiteral("Подготовка формы..."));
    }
    // The frames must exist before the load, because SetCurrentCompany inside it opens the company
    // in CompanyFrame.
    CreateFrames();
    LoadWorkingDatabase();
    // There is no file after loading the working database, so the title shows no file name.
    SetCurrentFile(QString());
    if (splash) {
        for (const QString& text :
             {QStringLiteral("Чтение шаблона..."), QStringLiteral("Подготовка временного файла..."),
              QStringLiteral("Запуск программы...")}) {
            SplashForm->ShowStatus(text);
            SplashForm->Hold(250);
        }
        SplashForm->HideStatus();
    }
    // FirstShow is cleared before the command-line file is opened.
    FirstShow = false;
    OpenCommandLineFile();
}

void TMainForm::OpenCommandLineFile()
{
    // The first argument is the program; only the second is looked at, and any further ones are
    // ignored.
    if (m_arguments.size() < 2)
        return;
    const QString path = m_arguments.at(1);
    // The suffix is lower-cased, so "Data.3ZZ" gives "3zz" and opens as a zipped file. Exchange
    // files need an importer, and any other suffix is ignored without a message.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("3zz"))
        OpenZippedDataFile(path);
    else if (extension == QLatin1String("3zk"))
        OpenPlainDataFile(path);
    else if ((extension == QLatin1String("wpz") || extension == QLatin1String("xml")) && ImportExchangeFile)
        ImportExchangeFile(path);
}

bool TMainForm::FormCloseQuery()
{
    // Edits that cannot be written keep the program running with its message shown: closing
    // now would offer to save a file without them.
    return CommitEdits() && AskSaveChanges();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A failing close query keeps the program running, the error shown.
    if (RunGuarded([this] { return FormCloseQuery(); }, false)) {
        SaveWindowSettings();
        event->accept();
    } else
        event->ignore();
}

// An empty path gives the bare title; otherwise only the file name is shown, without its folder.
void TMainForm::SetCurrentFile(const QString& path)
{
    CurrentFile = path;
    setWindowTitle(path.isEmpty() ? MainFormTitle()
                                  : MainFormTitle() + QStringLiteral(" - ") + QFileInfo(path).fileName());
}

// --- year, company and licence list -------------------------------------------------

void TMainForm::FillYearList()
{
    // The selected year is kept before the list is cleared, so it can be selected again. With
    // nothing selected, CurrentYear keeps its value, for example the one LoadWorkingDatabase set.
    if (cbYearInfo->currentIndex() >= 0)
        CurrentYear = cbYearInfo->currentText().toInt();
    {
        // Blocked so that clearing the list does not call cbYearInfoChange.
        const QSignalBlocker blocker(cbYearInfo);
        cbYearInfo->setCurrentIndex(-1);
        cbYearInfo->clear();
    }
    // The newest year comes first.
    QSqlQuery years =
        DM->DB.Select(QStringLiteral("SELECT DISTINCT [YearInfo] FROM Companys ORDER BY [YearInfo] DESC"));
    while (years.next()) {
        const int year = years.value(0).toInt();
        {
            // A combo box selects the first entry added to it by itself; this list must not.
            const QSignalBlocker blocker(cbYearInfo);
            const int selected = cbYearInfo->currentIndex();
            cbYearInfo->addItem(QString::number(year));
            cbYearInfo->setCurrentIndex(selected);
        }
        // This selection is not blocked: it calls cbYearInfoChange and rebuilds the licence list.
        // With years 2017, 2016, 2015 and CurrentYear 2016, index 1 is chosen once 2016 has been
        // added.
        if (year == CurrentYear && cbYearInfo->currentIndex() < 0)
            cbYearInfo->setCurrentIndex(cbYearInfo->count() - 1);
    }
    // When CurrentYear is not in the data, the newest year, at index 0, is chosen, and its change
    // rebuilds the list too.
    if (cbYearInfo->count() > 0 && cbYearInfo->currentIndex() < 0)
        cbYearInfo->setCurrentIndex(0);
}

void TMainForm::cbYearInfoChange(int index)
{
    if (index < 0)
        return;
    // A null id makes RebuildLicenceList keep the licence the list had chosen, if the new year
    // still has it.
    CurrentYear = cbYearInfo->itemText(index).toInt();
    RebuildLicenceList(QVariant());
}

void TMainForm::SetListFlags(bool on)
{
    // Both flags change together, so neither the window nor the licence editor treats a change
    // made by code as the user's choice.
    IgnoreListChange = on;
    if (LicenseFrame)
        LicenseFrame->InSync = on;
}

void TMainForm::RebuildLicenceList(const QVariant& id)
{
    // Rebuilding ends any adding mode and unlocks the list.
    LockLicenceSelection(false);
    SetListFlags(true);
    QVariant wanted = id;
    // A null or empty id means the list's current licence is kept; its id is read before the
    // entries are cleared.
    if ((wanted.isNull() || wanted.toString().isEmpty()) && cbLicense->currentIndex() >= 0)
        wanted = cbLicense->IdAt(cbLicense->currentIndex());
    cbLicense->ClearEntries();
    // Only licences of companies of CurrentYear are listed, sorted by series, number and type.
    // Each caption reads "Series Number Type".
    QSqlQuery rows = DM->DB.Select(
        QStringLiteral(
            "SELECT li.[ID], [Series], [Number], [Type] FROM LicenseInfo li INNER JOIN Companys c ON "
            "li.ID_Company = c.ID WHERE YearInfo = ") +
        QString::number(CurrentYear) + QStringLiteral(" ORDER BY [Series], [Number], [Type]"));
    while (rows.next()) {
        const QVariant licence = rows.value(0);
        cbLicense->AddEntry(rows.value(1).toString() + QLatin1Char(' ') + rows.value(2).toString() +
                                QLatin1Char(' ') + rows.value(3).toString(),
                            licence);
        // For this one selection the flags are lowered, so cbLicenseChange runs and opens the
        // wanted licence in the editor.
        if (!wanted.isNull() && SameLicence(wanted, licence)) {
            SetListFlags(false);
            cbLicense->setCurrentIndex(cbLicense->count() - 1);
            SetListFlags(true);
        }
    }
    // With no match, an empty list hides the licence tab and brings the company page forward;
    // otherwise the first entry is chosen and opened.
    if (cbLicense->currentIndex() < 0) {
        if (cbLicense->count() == 0) {
            ShowLicenceTab(false);
            pcMain->setCurrentWidget(tsCompany);
        } else {
            SetListFlags(false);
            cbLicense->setCurrentIndex(0);
            SetListFlags(true);
        }
    }
    SetListFlags(false);
    // The list and the delete command are enabled only when the list has entries.
    UpdateLicenceControls();
}

void TMainForm::cbLicenseChange(int index)
{
    // Changes made by code and the -1 index left by clearing are ignored.
    if (IgnoreListChange || index < 0)
        return;
    if (LicenseFrame && !LicenseFrame->CommitLicense()) {
        // The open licence could not be written (the reason was shown): it stays chosen.
        SetListFlags(true);
        cbLicense->setCurrentIndex(cbLicense->IndexOfId(CurrentLicenceId));
        SetListFlags(false);
        return;
    }
    // The flags stay up while the editor opens, so anything it does to the list is ignored.
    SetListFlags(true);
    const QVariant previous = CurrentLicenceId;
    const QVariant chosen = cbLicense->IdAt(index);
    SetCurrentLicence(chosen);
    // The editor reopens only for a different licence; choosing the same one keeps the editor and
    // the page as they are.
    if (previous.isNull() || !SameLicence(previous, chosen)) {
        if (LicenseFrame)
            LicenseFrame->OpenLicense(chosen, CurrentCompanyId, true);
        pcMain->setCurrentWidget(tsLicense);
    }
    SetListFlags(false);
}

void TMainForm::SelectLicenceItem(const QVariant& id)
{
    SetListFlags(true);
    // An id that is not in the list changes nothing. The flags keep cbLicenseChange from running,
    // so the editor is not opened.
    const int index = cbLicense->IndexOfId(id);
    if (index >= 0)
        cbLicense->setCurrentIndex(index);
    SetListFlags(false);
}

void TMainForm::ShowLicenceTab(bool visible)
{
    // The tab is hidden, not removed, so both tabs keep their indices.
    pcMain->setTabVisible(pcMain->indexOf(tsLicense), visible);
}

bool TMainForm::LicencePageShown() const
{
    // Before the tabs exist the answer is false.
    return pcMain && pcMain->currentWidget() == tsLicense;
}

void TMainForm::SetCurrentLicence(const QVariant& id)
{
    // A null id and an empty string both mean no licence. The four licence commands are enabled
    // only while one is current.
    CurrentLicenceId = (id.isNull() || id.toString().isEmpty()) ? QVariant() : id;
    const bool current = !CurrentLicenceId.isNull();
    ShowLicenceTab(current);
    for (QAction* action : {aDocList, aForm3ZK_CurLic, aForm3ZK_AllLics, aReport1})
        action->setEnabled(current);
}

void TMainForm::LockLicenceSelection(bool on)
{
    // While a licence is being added, the list and the add command are locked and delete is
    // enabled, so the new record can be discarded. Unlocking does not turn delete off;
    // UpdateLicenceControls does that.
    AddingLicence = on;
    cbLicense->setEnabled(!on);
    aAddLicense->setEnabled(!on);
    if (on)
        aDelLicense->setEnabled(true);
}

void TMainForm::UpdateLicenceControls()
{
    cbLicense->setEnabled(cbLicense->count() > 0);
    aDelLicense->setEnabled(cbLicense->isEnabled());
}

void TMainForm::LicenceCaptionChanged()
{
    // IgnoreListChange is set directly, not through SetListFlags, so the editor's InSync is left
    // as it is.
    IgnoreListChange = true;
    const QString caption = LicenseFrame->LicenceCaption();
    // The entry's text changes only when an entry is chosen and the list is unlocked; the shown
    // text changes in every case.
    if (cbLicense->currentIndex() >= 0 && cbLicense->isEnabled())
        cbLicense->setItemText(cbLicense->currentIndex(), caption);
    cbLicense->SetShownText(caption);
    IgnoreListChange = false;
}

bool TMainForm::SetCurrentCompany(int id)
{
    // Without a company editor the id is stored anyway; when the editor refuses, the old id stays.
    if (CompanyFrame && !CompanyFrame->OpenCompany(id))
        return false;
    CurrentCompanyId = id;
    return true;
}

bool TMainForm::ValidateCompanyShown()
{
    if (!CompanyFrame || CompanyFrame->ValidateCompany())
        return true;
    if (pcMain->currentWidget() != tsCompany) {
        // The editor shows its message only on a page in front: bring it forward and ask again.
        pcMain->setCurrentWidget(tsCompany);
        // The repaint draws the page before the editor's second check shows its message.
        repaint();
        CompanyFrame->ValidateCompany();
    }
    // A company that fails the check gives false, whichever page was in front.
    return false;
}

void TMainForm::aAddLicenseExecute()
{
    if (!ValidateCompanyShown())
        return;
    // Edits that cannot be written stop the command; they stay where they are.
    if (!CommitEdits())
        return;
    // The open licence is closed before an empty id is opened, because an empty id starts a new
    // licence record.
    CloseLicense();
    LockLicenceSelection(true);
    LicenseFrame->OpenLicense(QVariant(), CurrentCompanyId, true);
    ShowLicenceTab(true);
    pcMain->setCurrentWidget(tsLicense);
}

bool TMainForm::DeleteCurrentLicence()
{
    // While a new licence is being added, the list is locked and there is no current id, so the
    // new record is discarded without deleting rows.
    if (CurrentLicenceId.isNull() && cbLicense->isEnabled()) {
        ShowMsg(QStringLiteral("Ни одна лицензия не выбрана!"),
                QStringLiteral("Удаление лицензии невозможно!"), mkWarning, mbOK);
        return false;
    }
    if (ShowPlatformBox(QStringLiteral("Удалить выбранную лицензию?"), QStringLiteral("Запрос на удаление"),
                        MsgIcon::Question, mbYesNo) != mrYes)
        return false;
    SetBusy(true);
    CloseLicense();
    if (!CurrentLicenceId.isNull()) {
        const QString id = SqlValue(CurrentLicenceId);
        // The GeolJob rows of the licence's deposits are deleted before the licence row itself.
        DM->DeleteRecords(QStringLiteral("GeolJob"),
                          QStringLiteral("ID_Deposit IN (SELECT ID FROM DepositInfo WHERE ID_License = ") +
                              id + QLatin1Char(')'));
        DM->DeleteRecords(QStringLiteral("LicenseInfo"), QStringLiteral("[ID] = ") + id);
        RebuildLicenceList(QVariant());
    }
    RebuildLicenceList(QVariant());
    // Adding mode may have locked this command, so it is enabled again.
    aAddLicense->setEnabled(true);
    SetBusy(false);
    return true;
}

void TMainForm::aDelLicenseExecute()
{
    // The command reloads the window: company edits that cannot be written stop it first.
    if (!CommitCompany())
        return;
    // The reload follows whether or not the deletion took place.
    DeleteCurrentLicence();
    // Reloading the window clears the change flag, but the deletion and anything changed
    // before it are still not in the file.
    const bool unsaved = DM->Modified;
    // If Modified was true before the reload, which sets it false, it is set true again here.
    LoadWorkingDatabase();
    DM->Modified = unsaved;
}

void TMainForm::aNewYearInfoExecute()
{
    // When the new-year question is declined, nothing changes.
    if (!NewYear::AskNewReportingYear())
        return;
    FillYearList();
    RebuildLicenceList(QVariant());
}

void TMainForm::aHelpExecute()
{
    // The menu opens the guide's contents; F1 the topic of the control that has the focus.
    const int context = m_helpByKey ? ContextHelp::FocusHelpContext(QApplication::focusWidget()) : 0;
    // Resetting the flag makes the next menu click open the contents again.
    m_helpByKey = false;
    ContextHelp::OpenHelp(context);
}

void TMainForm::aSaveReportAsExecute()
{
    ReportFiles::SaveCopyAs();
}

void TMainForm::aAboutExecute()
{
    // The about windows are shown only if they exist.
    if (AboutProgForm)
        AboutProgForm->ShowModal(this);
}

void TMainForm::aAbtCompanyExecute()
{
    if (AboutCompanyForm)
        AboutCompanyForm->ShowModal(this);
}
