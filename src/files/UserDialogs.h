#pragma once

#include <QString>

// What a file dialog is asked to show. The filter is written as "description|patterns|...",
// patterns separated by ";", as the program's commands state them.
struct FileDialogRequest
{
    QString filter;
    QString defaultExtension; // without the dot
    QString initialFolder;
    QString fileName; // pre-filled name or full path
};

// The questions core code puts to the user besides message boxes: file names and a
// one-line text. The GUI installs dialogs; tests install scripted answers; without
// either every question is cancelled.
class IUserDialogs
{
public:
    virtual ~IUserDialogs() = default;
    // An existing file to open; false when the user cancelled.
    virtual bool OpenFileName(const FileDialogRequest& request, QString* chosen) = 0;
    // A file to write (the dialog asks before overwriting); false when the user cancelled.
    virtual bool SaveFileName(const FileDialogRequest& request, QString* chosen) = 0;
    // A one-line answer, pre-filled with *value; false when the user cancelled.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString* value) = 0;
};

void SetUserDialogs(IUserDialogs* dialogs);
IUserDialogs& UserDialogs();
