#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A new message for the user's mail program: no recipient, one attachment at most (its
// full path; empty for none). The mail program shows it for editing and sending.
struct MailMessage
{
    QString subject;
    QString body;
    QString attachment;
};

// What differs between desktops: opening documents and links, handing a message to the
// mail program, the help viewer, the keyboard layout. The GUI installs the desktop's
// implementation; without one (command line, tests) nothing is opened.
class IPlatformServices
{
public:
    virtual ~IPlatformServices() = default;
    // Opens a document (a workbook) with the desktop's application for its type.
    virtual bool OpenDocument(const QString& path) = 0;
    // Opens a web or mail link ("http://...", "mailto:...").
    virtual bool OpenUrl(const QString& url) = 0;
    // Opens the help file at a topic (0: its table of contents).
    virtual bool OpenHelp(const QString& helpFile, int context) = 0;
    // Switches the keyboard input language to Russian where the platform can.
    virtual void SwitchKeyboardToRussian() = 0;
    // Hands a message to the desktop's mail program. Returns a Simple MAPI result code
    // (0 success, 1 user abort or no mail program, 2 failure, 11 attachment not found,
    // 12 attachment open failure, ...); a code the platform cannot map lies outside them.
    virtual int SendMail(const MailMessage& message) = 0;
};

class NullPlatformServices : public IPlatformServices
{
public:
    bool OpenDocument(const QString& path) override;
    bool OpenUrl(const QString& url) override;
    bool OpenHelp(const QString& helpFile, int context) override;
    void SwitchKeyboardToRussian() override {}
    int SendMail(const MailMessage& message) override;

    QStringList opened;       // what the program asked to open, in order
    QList<MailMessage> mails; // the messages handed over, in order
    int mailResult = 1;       // the answer to every message: no mail program
    bool documentsOpen = true; // false: every document fails to open, as on a desktop without one
};

void SetPlatformServices(IPlatformServices* services);
IPlatformServices& PlatformServices();
