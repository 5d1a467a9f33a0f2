#pragma once

#include <QMenu>
#include <QObject>
#include <QString>

class QWidget;

// Context help: a control with a help number gets the popup "Что это такое?", which opens
// the help file at that number (the parent's number when the control has none).
namespace ContextHelp {

void SetHelpContext(QObject* object, int context);
// The control's help number, or its tag when that is 0; 0 for anything that is not a control.
int ControlHelpContext(const QObject* object);
// Gives the popup to the object and everything it owns, recursively, where the number is not 0.
void AssignContextHelp(QObject* root);
// The help file: the program file's full path with ".chm" as its extension.
QString HelpFilePath();
// Opens the help at the number of widget (or of its parent when widget has none).
void OpenHelpFor(const QWidget* widget);

} // namespace ContextHelp
