#pragma once

#include "files/UserDialogs.h"

// The desktop's file dialogs and one-line input box.
class WidgetUserDialogs : public IUserDialogs
{
public:
    bool OpenFileName(const FileDialogRequest& request, QString* chosen) override;
    bool SaveFileName(const FileDialogRequest& request, QString* chosen) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString* value) override;

    // "Описание (*.a, *.b)|*.a;*.b|..." as Qt writes filters: "Описание (*.a *.b);;...".
    static QString QtFilter(const QString& filter);
};
