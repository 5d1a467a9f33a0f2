#pragma once

#include "foundation/PlatformServices.h"

// The desktop's own handlers: documents, links and the help file open with whatever the
// desktop associates with them. The keyboard layout switch exists on Windows only.
class DesktopPlatformServices : public IPlatformServices
{
public:
    bool OpenDocument(const QString& path) override;
    bool OpenUrl(const QString& url) override;
    bool OpenHelp(const QString& helpFile, int context) override;
    void SwitchKeyboardToRussian() override;
};
