#include "MainForm.h"

#include "SplashForm.h"
#include "app/ContextHelp.h"
#include "app/Messages.h"
#include "data/DM.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>

TMainForm* MainForm = nullptr;

namespace {
constexpr int kWindowWidth = 760;

void HoldSplash(int milliseconds)
{
    QApplication::processEvents();
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}
} // namespace

QString MainFormTitle() { return QStringLiteral("Статистика 3-ЖК 2016"); }

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), FirstShow(true), m_arguments(arguments)
{
    setWindowTitle(MainFormTitle());
    ContextHelp::SetHelpContext(this, 5);
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreatePages();
    statusBar()->showMessage(QStringLiteral("Для получения подсказки наведите указатель мыши на интересующее поле"));
    setFixedWidth(kWindowWidth);
    resize(kWindowWidth, 640);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainForm::~TMainForm() = default;

void TMainForm::CreateActions()
{
    auto make = [this](const QString& caption, const QString& hint, const QKeySequence& shortcut = {}) {
        auto* action = new QAction(caption, this);
        action->setStatusTip(hint);
        action->setToolTip(hint.isEmpty() ? caption : hint);
        action->setShortcut(shortcut);
        return action;
    };
    aNewFile = make(QStringLiteral("Новый"), QStringLiteral("Создать новый файл"), QKeySequence(QStringLiteral("Ctrl+N")));
    aOpenFile = make(QStringLiteral("Открыть..."), QStringLiteral("Загрузить данные в программу из файла"),
                     QKeySequence(QStringLiteral("Ctrl+O")));
    aSaveFile = make(QStringLiteral("Сохранить..."), QStringLiteral("Сохранить изменения в файле"),
                     QKeySequence(QStringLiteral("Ctrl+S")));
    aSaveFileAs = make(QStringLiteral("Сохранить как..."), QStringLiteral("Выгрузить данные из программы в файл"));
    aSendFile = make(QStringLiteral("Отправить по e-mail..."), QString());
    aManageSubjects = make(QStringLiteral("Субъекты РФ..."), QString());
    aNewYearInfo = make(QStringLiteral("Перейти на новый отчётный год..."),
                        QStringLiteral("Добавить новый отчётный год в список"));
    aExit = make(QStringLiteral("Выход"), QStringLiteral("Завершение работы с программой"));
    aAddLicense = make(QStringLiteral("Добавить лицензию"), QStringLiteral("Добавить информацию о новой лицензии"));
    aDelLicense = make(QStringLiteral("Удалить текущую лицензию"), QStringLiteral("Удалить выбранную лицензию"));
    aDocList = make(QStringLiteral("Сведения о проектных документах"),
                    QStringLiteral("Сведения о проектных документах в текущей лицензии"),
                    QKeySequence(QStringLiteral("Ctrl+I")));
    aForm3ZK_CurLic = make(QStringLiteral("Форма №3-ЖК (по выбранной лицензии)"),
                           QStringLiteral("Автоматически построить отчёт по форме №3-ЖК (по выбранной лицензии) и "
                                          "открыть его в Microsoft Excel"));
    aForm3ZK_AllLics = make(QStringLiteral("Форма №3-ЖК (по всем лицензиям)"),
                            QStringLiteral("Автоматически построить отчёт по форме №3-ЖК (по всем лицензиям) и "
                                           "открыть его в Microsoft Excel"));
    aReport1 = make(QStringLiteral("Сводная таблица"),
                    QStringLiteral("Автоматически построить сводную таблицу (по всем лицензиям) и открыть её в "
                                   "Microsoft Excel"));
    aHelp = make(QStringLiteral("Помощь"), QStringLiteral("Инструкция по использованию программы"),
                 QKeySequence(Qt::Key_F1));
    aAbout = make(QStringLiteral("О программе..."), QStringLiteral("Показать информацио о данной программе"));
    aAbtCompany = make(QStringLiteral("О компании..."), QStringLiteral("Информация о компании-разработчике"));

    connect(aExit, &QAction::triggered, this, &QWidget::close);
}

void TMainForm::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->addActions({aNewFile, aOpenFile, aSaveFile, aSaveFileAs});
    file->addSeparator();
    file->addAction(aSendFile);
    file->addSeparator();
    file->addAction(aManageSubjects);
    file->addAction(aNewYearInfo);
    aNewYearInfo->setVisible(false); // the command exists but is not offered
    file->addSeparator();
    file->addAction(aExit);

    QMenu* licences = menuBar()->addMenu(QStringLiteral("Лицензии"));
    licences->addActions({aAddLicense, aDelLicense});
    licences->addSeparator();
    licences->addAction(aDocList);

    QMenu* reports = menuBar()->addMenu(QStringLiteral("Отчёты"));
    reports->addActions({aForm3ZK_CurLic, aForm3ZK_AllLics});
    reports->addSeparator();
    reports->addAction(aReport1);

    QMenu* help = menuBar()->addMenu(QStringLiteral("?"));
    help->addAction(aHelp);
    help->addSeparator();
    help->addAction(aAbout);

    menuBar()->addAction(aAbtCompany);
}

void TMainForm::CreateToolBar()
{
    QToolBar* toolBar = addToolBar(QStringLiteral("Панель инструментов"));
    toolBar->setMovable(false);
    ContextHelp::SetHelpContext(toolBar, 7);
    toolBar->addActions({aOpenFile, aSaveFile});
    toolBar->addSeparator();
    toolBar->addActions({aForm3ZK_CurLic, aDocList});
    toolBar->addSeparator();
    toolBar->addWidget(new QLabel(QStringLiteral("Лицензия:"), toolBar));
    cbLicense = new QComboBox(toolBar);
    cbLicense->setMinimumWidth(180);
    cbLicense->setToolTip(QStringLiteral("Список лицензий"));
    cbLicense->setStatusTip(QStringLiteral("Список лицензий"));
    cbLicense->setEnabled(false);
    ContextHelp::SetHelpContext(cbLicense, 59);
    toolBar->addWidget(cbLicense);
    toolBar->addActions({aAddLicense, aDelLicense});
    toolBar->addSeparator();
    toolBar->addAction(aHelp);
    toolBar->addSeparator();
    toolBar->addAction(aExit);
}

void TMainForm::CreatePages()
{
    pcMain = new QTabWidget(this);
    tsCompany = new QWidget(pcMain);
    tsLicense = new QWidget(pcMain);
    pcMain->addTab(tsCompany, QStringLiteral("Недропользователь"));
    pcMain->addTab(tsLicense, QStringLiteral("Лицензия"));
    pcMain->setTabVisible(pcMain->indexOf(tsLicense), false);
    cbYearInfo = new QComboBox(tsCompany);
    cbYearInfo->setToolTip(QStringLiteral("Год предоставления сведений"));
    cbYearInfo->hide(); // the year list holds the years of the data but is never shown
    setCentralWidget(pcMain);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (FirstShow)
        FormShow();
}

void TMainForm::FormShow()
{
    if (FirstShow && SplashForm) {
        SplashForm->ShowStatus(QStringLiteral("Инициализация данных..."));
        ContextHelp::AssignContextHelp(this);
        HoldSplash(400);
        SplashForm->ShowStatus(QStringLiteral("Подготовка формы..."));
    }
    SetCurrentFile(QString());
    if (FirstShow && SplashForm) {
        for (const QString& text : {QStringLiteral("Чтение шаблона..."), QStringLiteral("Подготовка временного файла..."),
                                    QStringLiteral("Запуск программы...")}) {
            SplashForm->ShowStatus(text);
            HoldSplash(250);
        }
        SplashForm->HideStatus();
    }
    FirstShow = false;
}

void TMainForm::SetCurrentFile(const QString& path)
{
    CurrentFile = path;
    setWindowTitle(path.isEmpty() ? MainFormTitle()
                                  : MainFormTitle() + QStringLiteral(" - ") + QFileInfo(path).fileName());
}

void TMainForm::CommitEdits() {}

bool TMainForm::AskSaveChanges()
{
    if (!DM || !DM->Modified)
        return true;
    const int answer = ShowPlatformBox(QStringLiteral("Сохранить введённые данные?"),
                                       QStringLiteral("Введённые данные не были сохранены"), MsgIcon::Question,
                                       mbYesNoCancel);
    return answer == mrNo;
}

bool TMainForm::FormCloseQuery()
{
    CommitEdits();
    return AskSaveChanges();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}
