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
    // Windows: Simple MAPI. Elsewhere: "xdg-email --utf8 --subject S --body B --attach PATH",
    // started with an argument list (no shell sees the texts), its exit code mapped onto
    // the MAPI codes; a tool that cannot start counts as user abort.
    int SendMail(const MailMessage& message) override;

    // How long the window waits for the mail tool. A tool still running then holds the
    // message open in the mail program: it is left running and counts as success.
    void SetMailWait(int milliseconds) { m_mailWaitMs = milliseconds; }

    // The MAPI code for an exit code of xdg-email.
    static int MailCodeOfExit(int exitCode);

private:
    int m_mailWaitMs = 15000;
};
