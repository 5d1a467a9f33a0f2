#include "DesktopPlatformServices.h"

#include <QDesktopServices>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

bool DesktopPlatformServices::OpenDocument(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopPlatformServices::OpenUrl(const QString& url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

bool DesktopPlatformServices::OpenHelp(const QString& helpFile, int context)
{
    // The desktop's viewer for the help file has no notion of topic numbers; it opens the file.
    Q_UNUSED(context);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
}

void DesktopPlatformServices::SwitchKeyboardToRussian()
{
#ifdef Q_OS_WIN
    if (HKL layout = LoadKeyboardLayoutW(L"00000419", KLF_ACTIVATE))
        ActivateKeyboardLayout(layout, 0);
#endif
}
