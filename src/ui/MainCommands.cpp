/*
 * Builds the main window's commands: CreateActions makes each QAction with its caption, status
 * hint, a tool tip that names its shortcut and an icon from the resource images, and stores it on
 * the form. CreateMenus and CreateToolBar then place those stored actions into the menu bar and
 * the tool bar, so CreateActions must run first or they read null pointers. Help numbers travel as
 * properties on the actions and widgets. The tool bar also creates the licence list and the logo
 * label and keeps them on the form.
 */
#include "MainCommands.h"

#include "ContextHelp.h"
#include "LicenceList.h"
#include "MainForm.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

namespace MainCommands {

namespace {

// The form is the action's parent, so the form owns it. The tool tip is the hint, or the caption
// without its '&' marks when there is no hint, followed by the shortcut in the platform's own
// spelling; for example "Создать новый файл" with Ctrl+N becomes "Создать новый файл (Ctrl+N)"
// where the platform writes it that way.
QAction* MakeAction(TMainForm& form, const QString& caption, const QString& hint, const QString& image,
                    const QKeySequence& shortcut = {})
{
    auto* action = new QAction(caption, &form);
    action->setStatusTip(hint);
    // Tool-bar hints name the shortcut, as the menu does.
    QString tip = hint.isEmpty() ? QString(caption).remove(QLatin1Char('&')) : hint;
    if (!shortcut.isEmpty())
        tip += QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + QLatin1Char(')');
    action->setToolTip(tip);
    action->setShortcut(shortcut);
    // With a window context the shortcut fires anywhere in the form's window, not only when a
    // widget showing the action has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    // An empty image name leaves the action without an icon, as for the new-year, company and
    // save-report actions.
    if (!image.isEmpty())
        action->setIcon(QIcon(QStringLiteral(":/images/") + image + QStringLiteral(".png")));
    return action;
}

// Help numbers of the menu items live on their actions; the help file's topics use them.
void SetMenuHelp(QAction* action, int context)
{
    // The number is stored as a dynamic property named "helpContext", which can be read back from
    // the action.
    action->setProperty("helpContext", context);
}

// For a menu, the help number goes on the menu's own action, the item shown on the menu bar.
QMenu* AddMenu(TMainForm& form, const QString& title, int context)
{
    QMenu* menu = form.menuBar()->addMenu(title);
    SetMenuHelp(menu->menuAction(), context);
    return menu;
}

} // namespace

// Fills the form's action fields. All later command setup reads these fields, so this runs first.
void CreateActions(TMainForm& form)
{
    form.aNewFile = MakeAction(form, QStringLiteral("&Новый"), QStringLiteral("Создать новый файл"),
                               QStringLiteral("new"), QKeySequence(Qt::CTRL | Qt::Key_N));
    form.aOpenFile = MakeAction(form, QStringLiteral("&Открыть..."),
                                QStringLiteral("Загрузить данные в программу из файла"),
                                QStringLiteral("open"), QKeySequence(Qt::CTRL | Qt::Key_O));
    form.aSaveFile =
        MakeAction(form, QStringLiteral("&Сохранить..."), QStringLiteral("Сохранить изменения в файле"),
                   QStringLiteral("save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    form.aSaveFileAs = MakeAction(form, QStringLiteral("Сохранить &как..."),
                                  QStringLiteral("Выгрузить данные из программы в файл"),
                                  QStringLiteral("saveas"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    form.aSendFile =
        MakeAction(form, QStringLiteral("Отп&равить по e-mail..."), QString(), QStringLiteral("send"));
    form.aManageSubjects =
        MakeAction(form, QStringLiteral("Су&бъекты РФ..."), QString(), QStringLiteral("subjects"));
    form.aNewYearInfo = MakeAction(form, QStringLiteral("Перейти на новый отчётный &год..."),
                                   QStringLiteral("Добавить новый отчётный год в список"), QString());
    form.aExit = MakeAction(form, QStringLiteral("В&ыход"), QStringLiteral("Завершение работы с программой"),
                            QStringLiteral("exit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    form.aAddLicense =
        MakeAction(form, QStringLiteral("&Добавить лицензию"),
                   QStringLiteral("Добавить информацию о новой лицензии"), QStringLiteral("add"));
    form.aDelLicense = MakeAction(form, QStringLiteral("&Удалить текущую лицензию"),
                                  QStringLiteral("Удалить выбранную лицензию"), QStringLiteral("delete"));
    form.aDocList = MakeAction(form, QStringLiteral("Сведения о &проектных документах"),
                               QStringLiteral("Сведения о проектных документах в текущей лицензии"),
                               QStringLiteral("doclist"), QKeySequence(Qt::CTRL | Qt::Key_I));
    form.aForm3ZK_CurLic = MakeAction(
        form, QStringLiteral("Форма №3-ЖК (по &выбранной лицензии)"),
        QStringLiteral("Автоматически построить отчёт по форме №3-ЖК (по выбранной лицензии) и открыть его в "
                       "Microsoft Excel"),
        QStringLiteral("form"), QKeySequence(Qt::CTRL | Qt::Key_P));
    form.aForm3ZK_AllLics = MakeAction(
        form, QStringLiteral("Форма №3-ЖК (по в&сем лицензиям)"),
        QStringLiteral(
            "Автоматически построить отчёт по форме №3-ЖК (по всем лицензиям) и открыть его в Microsoft "
            "Excel"),
        QStringLiteral("formall"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    form.aReport1 = MakeAction(
        form, QStringLiteral("Сводная &таблица"),
        QStringLiteral(
            "Автоматически построить сводную таблицу (по всем лицензиям) и открыть её в Microsoft Excel"),
        QStringLiteral("summary"));
    form.aHelp =
        MakeAction(form, QStringLiteral("&Помощь"), QStringLiteral("Инструкция по использованию программы"),
                   QStringLiteral("help"), QKeySequence(Qt::Key_F1));
    form.aAbout =
        MakeAction(form, QStringLiteral("&О программе..."),
                   QStringLiteral("Показать информацио о данной программе"), QStringLiteral("about"));
    form.aAbtCompany = MakeAction(form, QStringLiteral("О &компании..."),
                                  QStringLiteral("Информация о компании-разработчике"), QString());
    form.aSaveReportAs =
        MakeAction(form, QStringLiteral("Сохранить отчёт &как..."),
                   QStringLiteral("Сохранить копию последнего построенного отчёта в файл"), QString());
    // Only this action gets an object name here, so it can be found among the form's children by
    // that name.
    form.aSaveReportAs->setObjectName(QStringLiteral("aSaveReportAs"));
    form.aSaveReportAs->setEnabled(false); // until a report has been built

    // Not every action gets a help number: the subjects, new-year, summary-table and save-report
    // actions have none. The company item shares 149 with the logo label on the tool bar.
    SetMenuHelp(form.aNewFile, 159);
    SetMenuHelp(form.aOpenFile, 169);
    SetMenuHelp(form.aSaveFile, 179);
    SetMenuHelp(form.aSaveFileAs, 180);
    SetMenuHelp(form.aSendFile, 181);
    SetMenuHelp(form.aExit, 189);
    SetMenuHelp(form.aAddLicense, 199);
    SetMenuHelp(form.aDelLicense, 209);
    SetMenuHelp(form.aDocList, 219);
    SetMenuHelp(form.aForm3ZK_CurLic, 229);
    SetMenuHelp(form.aForm3ZK_AllLics, 239);
    SetMenuHelp(form.aHelp, 249);
    SetMenuHelp(form.aAbout, 259);
    SetMenuHelp(form.aAbtCompany, 149);

    // Commands that need a current licence start disabled; so do the list's own commands.
    for (QAction* action :
         {form.aDocList, form.aForm3ZK_CurLic, form.aForm3ZK_AllLics, form.aReport1, form.aDelLicense})
        action->setEnabled(false);
}

// The menus appear on the bar in the order they are added: Файл, Лицензии, Отчёты and ?, followed
// by the company item.
void CreateMenus(TMainForm& form)
{
    QMenu* file = AddMenu(form, QStringLiteral("&Файл"), 109);
    file->addActions({form.aNewFile, form.aOpenFile, form.aSaveFile, form.aSaveFileAs});
    file->addSeparator();
    file->addAction(form.aSendFile);
    file->addSeparator();
    file->addAction(form.aManageSubjects);
    // The new reporting year exists but is not offered: its item stays hidden.
    QAction* miNewYear = file->addAction(form.aNewYearInfo->text());
    miNewYear->setObjectName(QStringLiteral("miNewYear"));
    miNewYear->setVisible(false);
    // The hidden item is a separate action that only forwards its trigger. Hiding it therefore
    // leaves aNewYearInfo unchanged, and whatever is connected to aNewYearInfo still runs when the
    // item is triggered.
    QObject::connect(miNewYear, &QAction::triggered, form.aNewYearInfo, &QAction::trigger);
    file->addSeparator();
    file->addAction(form.aExit);

    QMenu* licences = AddMenu(form, QStringLiteral("&Лицензии"), 119);
    licences->addActions({form.aAddLicense, form.aDelLicense});
    licences->addSeparator();
    licences->addAction(form.aDocList);

    QMenu* reports = AddMenu(form, QStringLiteral("&Отчёты"), 129);
    reports->addActions({form.aForm3ZK_CurLic, form.aForm3ZK_AllLics});
    reports->addSeparator();
    reports->addAction(form.aReport1);
    reports->addSeparator();
    reports->addAction(form.aSaveReportAs);

    QMenu* help = AddMenu(form, QStringLiteral("&?"), 139);
    help->addAction(form.aHelp);
    help->addSeparator();
    help->addAction(form.aAbout);

    // The company action is added straight to the bar, so it is a top-level item that acts on a
    // click without opening a submenu.
    form.menuBar()->addAction(form.aAbtCompany);

    // F10 reaches the menu bar, as on other desktops' programs.
    auto* toMenu = new QShortcut(QKeySequence(Qt::Key_F10), &form);
    toMenu->setObjectName(QStringLiteral("scMenuBar"));
    // The form is captured by reference. This holds up because the shortcut is the form's child
    // and is destroyed along with it. Making the first top-level action active opens the menu bar
    // at Файл. The emptiness check covers a bar with no actions, where constFirst would be
    // undefined.
    QObject::connect(toMenu, &QShortcut::activated, &form, [&form] {
        const QList<QAction*> tops = form.menuBar()->actions();
        if (!tops.isEmpty())
            form.menuBar()->setActiveAction(tops.constFirst());
    });
}

// The tool bar is kept on the form as ToolBar. It cannot be moved or floated.
void CreateToolBar(TMainForm& form)
{
    QToolBar* toolBar = form.addToolBar(QStringLiteral("Панель инструментов"));
    form.ToolBar = toolBar;
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    // Preventing the context menu stops a right click on the bar from showing the window's menu
    // for hiding tool bars.
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar->setIconSize(QSize(24, 24));
    ContextHelp::SetHelpContext(toolBar, 7);

    // widgetForAction returns the button the tool bar made for the action, and the tag is stored
    // on that button as a property. The null check skips the tag when no widget was made.
    auto addButton = [toolBar](QAction* action, int tag) {
        toolBar->addAction(action);
        if (QWidget* button = toolBar->widgetForAction(action))
            button->setProperty("tag", tag);
    };
    // The tags go up in steps of ten in the order the buttons appear, from 19 to 99; the licence
    // list takes 59 in the sequence of help numbers.
    addButton(form.aOpenFile, 19);
    addButton(form.aSaveFile, 29);
    toolBar->addSeparator();
    addButton(form.aForm3ZK_CurLic, 39);
    addButton(form.aDocList, 49);
    toolBar->addSeparator();
    auto* caption = new QLabel(QStringLiteral("Лицензия:"), toolBar);
    caption->setObjectName(QStringLiteral("lLicense"));
    caption->setContentsMargins(4, 0, 4, 0);
    toolBar->addWidget(caption);
    // The licence list starts disabled and at least 190 pixels wide. Its hint serves as both the
    // tool tip and the status tip.
    form.cbLicense = new TLicenceList(toolBar);
    form.cbLicense->setObjectName(QStringLiteral("cbLicense"));
    form.cbLicense->setMinimumWidth(190);
    form.cbLicense->setToolTip(QStringLiteral("Список лицензий"));
    form.cbLicense->setStatusTip(QStringLiteral("Список лицензий"));
    form.cbLicense->setEnabled(false);
    ContextHelp::SetHelpContext(form.cbLicense, 59);
    toolBar->addWidget(form.cbLicense);
    addButton(form.aAddLicense, 69);
    addButton(form.aDelLicense, 79);
    toolBar->addSeparator();
    // The logo label carries help number 149, the same as the company menu item, and it shows the
    // what's-this cursor when hovered.
    form.imgLogo = new QLabel(toolBar);
    form.imgLogo->setObjectName(QStringLiteral("imgLogo"));
    form.imgLogo->setPixmap(QPixmap(QStringLiteral(":/images/logo_small.png")));
    form.imgLogo->setCursor(Qt::WhatsThisCursor);
    form.imgLogo->setToolTip(QStringLiteral("Информация о компании-разработчике"));
    form.imgLogo->setStatusTip(QStringLiteral("Информация о компании-разработчике"));
    ContextHelp::SetHelpContext(form.imgLogo, 149);
    toolBar->addWidget(form.imgLogo);
    toolBar->addSeparator();
    addButton(form.aHelp, 89);
    toolBar->addSeparator();
    addButton(form.aExit, 99);
}

} // namespace MainCommands
