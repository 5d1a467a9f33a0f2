#pragma once

#include "foundation/Messages.h"

// Shows the program's message boxes as modal QMessageBox windows over the active window.
class WidgetMessagePresenter : public IMessageBoxPresenter
{
public:
    int Present(const MessageBoxRequest& request) override;
};
