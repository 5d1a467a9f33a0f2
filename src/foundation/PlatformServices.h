#pragma once

#include <QString>
#include <QStringList>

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
};

class NullPlatformServices : public IPlatformServices
{
public:
    bool OpenDocument(const QString& path) override;
    bool OpenUrl(const QString& url) override;
    bool OpenHelp(const QString& helpFile, int context) override;
    void SwitchKeyboardToRussian() override {}

    QStringList opened;        // what the program asked to open, in order
    bool documentsOpen = true; // false: every document fails to open, as on a desktop without one
};

void SetPlatformServices(IPlatformServices* services);
IPlatformServices& PlatformServices();
