#pragma once

#include "foundation/PlatformServices.h"

// The desktop's own handlers: documents, links and the user guide open with whatever the
// desktop associates with them; a document whose type has no application there counts as
// not opened. The keyboard layout switch exists on Windows only.
class DesktopPlatformServices : public IPlatformServices
{
public:
    bool OpenDocument(const QString& path) override;
    bool OpenUrl(const QString& url) override;
    bool OpenHelp(const QString& helpFile, int context) override;
    void SwitchKeyboardToRussian() override;
};
