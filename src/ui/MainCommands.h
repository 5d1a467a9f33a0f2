#pragma once

class TMainForm;

// The main window's command table: every action with its caption, hint, shortcut, image
// and help number, the main menu and the tool bar in their fixed order.
namespace MainCommands {

void CreateActions(TMainForm& form);
void CreateMenus(TMainForm& form);
// The tool bar, with the licence list and the maker's logo in their places.
void CreateToolBar(TMainForm& form);

} // namespace MainCommands
