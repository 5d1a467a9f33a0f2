/*
 * Installed services are used when present. Otherwise a NullPlatformServices records every request
 * in its public lists instead of acting on it, so the command line and tests can read back what
 * was asked and get a fixed answer.
 */
#include "PlatformServices.h"

namespace {
NullPlatformServices g_nullServices;
IPlatformServices* g_services = nullptr;
} // namespace

bool NullPlatformServices::OpenDocument(const QString& path)
{
    opened.append(path);
    return documentsOpen;
}

bool NullPlatformServices::OpenUrl(const QString& url)
{
    opened.append(url);
    return true;
}

bool NullPlatformServices::OpenHelp(const QString& helpFile, int context)
{
    // A help request is recorded as "file#context", for example "help.chm#0" for the table of
    // contents.
    opened.append(helpFile + QLatin1Char('#') + QString::number(context));
    return true;
}

int NullPlatformServices::SendMail(const MailMessage& message)
{
    mails.append(message);
    // Every message gets the same configured code, 1 unless a test changes it.
    return mailResult;
}

void SetPlatformServices(IPlatformServices* services)
{
    g_services = services;
}

IPlatformServices& PlatformServices()
{
    return g_services ? *g_services : g_nullServices;
}
