#include "DesktopPlatformServices.h"

#include "data/DM.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Whether the desktop has an application for the file's type. xdg-open would otherwise
// hand a workbook to a web browser, or fail after the program has been told it started.
bool HasHandler(const QString& path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return true; // no way to ask: let the desktop try
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QMimeDatabase().mimeTypeForFile(path).name()});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit)
        return true;
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
#else
    Q_UNUSED(path);
    return true;
#endif
}

} // namespace

bool DesktopPlatformServices::OpenDocument(const QString& path)
{
    return HasHandler(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopPlatformServices::OpenUrl(const QString& url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

bool DesktopPlatformServices::OpenHelp(const QString& helpFile, int context)
{
    QUrl url = QUrl::fromLocalFile(helpFile);
    if (context == 0)
        return QDesktopServices::openUrl(url);
    url.setFragment(QStringLiteral("h") + QString::number(context));
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // xdg-open drops the anchor of a file link; a small page in the private working folder
    // sends the browser on to the topic.
    if (DM && !DM->WorkFolder.isEmpty()) {
        const QString target = url.toString(QUrl::FullyEncoded).toHtmlEscaped();
        QSaveFile page(DM->WorkFolder + QStringLiteral("help_topic.html"));
        if (page.open(QIODevice::WriteOnly)) {
            page.write(QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                                      "<meta http-equiv=\"refresh\" content=\"0; url=%1\">"
                                      "<title>Статистика 3-ЖК</title></head>\n<body><a href=\"%1\">"
                                      "Руководство пользователя</a></body></html>\n")
                           .arg(target)
                           .toUtf8());
            if (page.commit())
                return QDesktopServices::openUrl(QUrl::fromLocalFile(page.fileName()));
        }
    }
#endif
    return QDesktopServices::openUrl(url);
}

void DesktopPlatformServices::SwitchKeyboardToRussian()
{
#ifdef Q_OS_WIN
    if (HKL layout = LoadKeyboardLayoutW(L"00000419", KLF_ACTIVATE))
        ActivateKeyboardLayout(layout, 0);
#endif
}
