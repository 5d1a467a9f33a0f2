#include "ContextHelp.h"

#include "data/FileNames.h"
#include "foundation/Guarded.h"
#include "foundation/PlatformServices.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace ContextHelp {

namespace {
const char* const kHelpContext = "helpContext";
const char* const kTag = "tag";
const char* const kHasPopup = "helpPopupAssigned";

void ShowPopup(QWidget* widget, const QPoint& position)
{
    QMenu pmHelp(widget);
    QAction* pmiHelp = pmHelp.addAction(QStringLiteral("Что это такое?"));
    QPointer<QWidget> guard(widget);
    QObject::connect(pmiHelp, &QAction::triggered, widget, Guarded([guard] {
                         if (guard)
                             OpenHelpFor(guard);
                     }));
    pmHelp.exec(widget->mapToGlobal(position));
}
} // namespace

void SetHelpContext(QObject* object, int context)
{
    object->setProperty(kHelpContext, context);
}

int ControlHelpContext(const QObject* object)
{
    if (!object || !object->isWidgetType())
        return 0;
    const int context = object->property(kHelpContext).toInt();
    return context != 0 ? context : object->property(kTag).toInt();
}

void AssignContextHelp(QObject* root)
{
    if (!root)
        return;
    if (auto* widget = qobject_cast<QWidget*>(root)) {
        if (ControlHelpContext(widget) != 0 && !widget->property(kHasPopup).toBool()) {
            widget->setProperty(kHasPopup, true);
            widget->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                             Guarded([widget](const QPoint& position) { ShowPopup(widget, position); }));
        }
    }
    for (QObject* child : root->children())
        AssignContextHelp(child);
}

QString HelpFilePath()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return ProgramFolder() + program.completeBaseName() + QStringLiteral(".chm");
}

void OpenHelpFor(const QWidget* widget)
{
    int context = ControlHelpContext(widget);
    if (context == 0 && widget && widget->parentWidget())
        context = ControlHelpContext(widget->parentWidget());
    PlatformServices().OpenHelp(HelpFilePath(), context);
}

} // namespace ContextHelp
