#include "DesktopPlatformServices.h"

#include "data/DM.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_WIN
#include <mapi.h>
#include <windows.h>

#include <string>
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

int DesktopPlatformServices::MailCodeOfExit(int exitCode)
{
    switch (exitCode) {
    case 0:
        return 0; // success
    case 1:       // wrong command line
    case 4:       // the action failed
        return 2; // MAPI_E_FAILURE
    case 2:
        return 11; // MAPI_E_ATTACHMENT_NOT_FOUND
    case 3:
        return 1; // no mail tool found: as if the user had given up
    case 5:
        return 12; // MAPI_E_ATTACHMENT_OPEN_FAILURE
    default:
        return 1000 + exitCode; // no MAPI code: an unknown answer
    }
}

#ifdef Q_OS_WIN
int DesktopPlatformServices::SendMail(const MailMessage& message)
{
    HMODULE library = LoadLibraryW(L"MAPI32.DLL");
    if (!library)
        return 1;
    const auto send = reinterpret_cast<LPMAPISENDMAILW>(GetProcAddress(library, "MAPISendMailW"));
    if (!send) {
        FreeLibrary(library);
        return 1;
    }
    std::wstring subject = message.subject.toStdWString();
    std::wstring body = message.body.toStdWString();
    std::wstring path = QDir::toNativeSeparators(message.attachment).toStdWString();
    MapiFileDescW file = {};
    file.nPosition = static_cast<ULONG>(-1);
    file.lpszPathName = path.data();
    MapiMessageW mapiMessage = {};
    mapiMessage.lpszSubject = subject.data();
    mapiMessage.lpszNoteText = body.data();
    mapiMessage.nFileCount = message.attachment.isEmpty() ? 0 : 1;
    mapiMessage.lpFiles = message.attachment.isEmpty() ? nullptr : &file;
    const ULONG result = send(0, 0, &mapiMessage, MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG, 0);
    FreeLibrary(library);
    return static_cast<int>(result);
}
#else
int DesktopPlatformServices::SendMail(const MailMessage& message)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (tool.isEmpty())
        return 1;
    // Every text is one argument of its own; an absolute path cannot pass for an option.
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), message.subject,
                          QStringLiteral("--body"), message.body};
    if (!message.attachment.isEmpty())
        arguments << QStringLiteral("--attach") << QFileInfo(message.attachment).absoluteFilePath();
    auto* process = new QProcess;
    process->setProgram(tool);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setWorkingDirectory(QDir::tempPath());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return 1;
    }
    // The windows repaint while the mail tool runs, but take no input: the command is
    // not finished until the mail program has the message.
    QEventLoop loop;
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(m_mailWaitMs, &loop, &QEventLoop::quit);
    if (process->state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process->state() != QProcess::NotRunning) {
        // Some mail programs keep the tool waiting while their message window is open;
        // it must not be killed, so the process object goes when the tool ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return 0;
    }
    const int result =
        process->exitStatus() == QProcess::NormalExit ? MailCodeOfExit(process->exitCode()) : 1000 + 255;
    delete process;
    return result;
}
#endif
