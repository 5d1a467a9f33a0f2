/*
 * Attaches context help to widgets through dynamic properties. A help number in "helpContext" (or,
 * when that is 0, in "tag") decides whether AssignContextHelp gives a widget a pop-up menu, and
 * which anchor OpenHelp opens. The menu is built anew on each right click, from the control's
 * standard menu plus a help item. The "helpPopupAssigned" property keeps a widget from being
 * connected twice when AssignContextHelp runs again over the same tree. OpenHelp checks that the
 * guide file exists before passing it and the number to the platform services.
 */
#include "ContextHelp.h"

#include "data/FileNames.h"
#include "foundation/Guarded.h"
#include "foundation/Messages.h"
#include "foundation/PlatformServices.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <memory>

namespace ContextHelp {

namespace {
const char* const kHelpContext = "helpContext";
const char* const kTag = "tag";
const char* const kHasPopup = "helpPopupAssigned";

// The text field's own menu (cut, copy, paste, select all), or an empty one for other controls.
QMenu* BaseMenu(QWidget* widget, const QPoint& position)
{
    // The standard menus are handed to the caller, which is why ShowPopup holds the result in a
    // unique_ptr.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->createStandardContextMenu();
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return text->createStandardContextMenu(position);
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        return text->createStandardContextMenu(position);
    auto* menu = new QMenu(widget);
    // A table's own commands (its actions) come before the help item.
    if (qobject_cast<QAbstractItemView*>(widget))
        menu->addActions(widget->actions());
    return menu;
}

void ShowPopup(QWidget* widget, const QPoint& position)
{
    // exec blocks, so the menu is deleted only after the user has chosen or dismissed it.
    std::unique_ptr<QMenu> pmHelp(BaseMenu(widget, position));
    if (!pmHelp->isEmpty())
        pmHelp->addSeparator();
    QAction* pmiHelp = pmHelp->addAction(QStringLiteral("Что это такое?"));
    pmiHelp->setObjectName(QStringLiteral("pmiHelp"));
    // The widget may be destroyed before the item fires; the QPointer turns the call into a no-op
    // then.
    QPointer<QWidget> guard(widget);
    QObject::connect(pmiHelp, &QAction::triggered, widget, Guarded([guard] {
                         if (guard)
                             OpenHelpFor(guard);
                     }));
    // A list or table tells the position on its viewport.
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    pmHelp->exec((area ? area->viewport() : widget)->mapToGlobal(position));
}

void GivePopup(QWidget* widget)
{
    // A second connection would open the menu twice per click.
    if (widget->property(kHasPopup).toBool())
        return;
    widget->setProperty(kHasPopup, true);
    // With this policy Qt emits customContextMenuRequested instead of showing its default menu.
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                     Guarded([widget](const QPoint& position) { ShowPopup(widget, position); }));
}
} // namespace

void SetHelpContext(QObject* object, int context)
{
    object->setProperty(kHelpContext, context);
}

// Returns 0 for null or for any non-widget.
int ControlHelpContext(const QObject* object)
{
    if (!object || !object->isWidgetType())
        return 0;
    const int context = object->property(kHelpContext).toInt();
    return context != 0 ? context : object->property(kTag).toInt();
}

int FocusHelpContext(const QWidget* widget)
{
    // Walks up the parents, stopping before the window itself, and the first nonzero number wins.
    // For example, an edit with 0 inside a panel with 59 gives 59.
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (const int context = ControlHelpContext(w))
            return context;
    return 0;
}

// Recurses over every child object, widgets or not. Only widgets with a nonzero number get the
// menu, but the children of unnumbered widgets are still visited.
void AssignContextHelp(QObject* root)
{
    if (!root)
        return;
    if (auto* widget = qobject_cast<QWidget*>(root); widget && ControlHelpContext(widget) != 0) {
        GivePopup(widget);
        // The text field of a drop-down receives the right click itself; it asks with the
        // drop-down's number.
        if (auto* box = qobject_cast<QComboBox*>(widget); box && box->lineEdit())
            GivePopup(box->lineEdit());
    }
    for (QObject* child : root->children())
        AssignContextHelp(child);
}

QString HelpFilePath()
{
    return ProgramFolder() + QStringLiteral("help/index.html");
}

QString HelpAnchor(int context)
{
    // For example, 59 gives "h59".
    return QStringLiteral("h") + QString::number(context);
}

void OpenHelp(int context)
{
    const QString helpFile = HelpFilePath();
    if (!QFileInfo::exists(helpFile)) {
        // The message names the full path that was looked for.
        ShowMsg(QStringLiteral("Не найден файл справки \r") + helpFile, QString(), mkInformation, mbOK);
        return;
    }
    PlatformServices().OpenHelp(helpFile, context);
}

void OpenHelpFor(const QWidget* widget)
{
    int context = ControlHelpContext(widget);
    // Looks only one parent up, unlike FocusHelpContext.
    if (context == 0 && widget && widget->parentWidget())
        context = ControlHelpContext(widget->parentWidget());
    OpenHelp(context);
}

} // namespace ContextHelp
