/*
 * Holds the program-wide dialog provider: SetUserDialogs stores a pointer, and UserDialogs() hands
 * it out or, while none is set, a fallback that answers every question with false, as if
 * cancelled.
 */
#include "UserDialogs.h"

namespace {

// Nobody can answer: every question counts as cancelled.
class CancellingDialogs : public IUserDialogs
{
public:
    bool OpenFileName(const FileDialogRequest&, QString*) override { return false; }
    bool SaveFileName(const FileDialogRequest&, QString*) override { return false; }
    bool InputQuery(const QString&, const QString&, QString*) override { return false; }
};

CancellingDialogs g_cancelling;
IUserDialogs* g_dialogs = nullptr;

} // namespace

void SetUserDialogs(IUserDialogs* dialogs)
{
    g_dialogs = dialogs;
}

IUserDialogs& UserDialogs()
{
    // Passing nullptr to SetUserDialogs returns to the cancelling fallback.
    return g_dialogs ? *g_dialogs : g_cancelling;
}
