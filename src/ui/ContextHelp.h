#pragma once

#include <QMenu>
#include <QObject>
#include <QString>

class QWidget;

// Context help: a control with a help number gets "Что это такое?" in its pop-up menu (text
// fields keep their standard menu, the item is added to it), which opens the user guide at
// that number (the parent's number when the control has none). The guide is HTML in the
// program folder, one anchor "h<number>" per number.
namespace ContextHelp {

void SetHelpContext(QObject* object, int context);
// The control's help number, or its tag when that is 0; 0 for anything that is not a control.
int ControlHelpContext(const QObject* object);
// The number F1 opens for a control: its own, else the nearest enclosing control's below
// the window; 0 (the guide's contents) when none has one.
int FocusHelpContext(const QWidget* widget);
// Gives the pop-up item to the object and everything it owns, recursively, where the number is not 0.
void AssignContextHelp(QObject* root);
// The user guide: "help/index.html" in the program folder.
QString HelpFilePath();
// The anchor of a help number inside the guide ("h59").
QString HelpAnchor(int context);
// Opens the guide at a number (0: its contents); a missing guide is said with its path.
void OpenHelp(int context);
// Opens the guide at the number of widget (or of its parent when widget has none).
void OpenHelpFor(const QWidget* widget);

} // namespace ContextHelp
