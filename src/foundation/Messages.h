#pragma once

#include <QList>
#include <QString>

#include <functional>

// Kinds of message, in the order the program numbers them; any other value is a plain box.
enum MsgKind
{
    mkWarning = 0,
    mkError = 1,
    mkInformation = 2,
    mkConfirmation = 3,
    mkPlain = 4
};

// Button sets, in the order the program numbers them; any other value means OK.
enum MsgButtons
{
    mbAbortRetryIgnore = 0,
    mbOK = 1,
    mbOKCancel = 2,
    mbRetryCancel = 3,
    mbYesNo = 4,
    mbYesNoCancel = 5
};

// Results of a message box (the numbers of the platform's box); 0 means the box could not be shown.
enum MsgResult
{
    mrNone = 0,
    mrOK = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

enum class MsgIcon
{
    None,
    Exclamation,
    Stop,
    Information,
    Question
};

// One box as the presenter is asked to show it.
struct MessageBoxRequest
{
    QString text;
    QString caption; // empty: the platform's default caption
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = mbOK;
    int defaultButton = 0; // index of the default button within the set, from 0
    int extraFlags = 0;
    bool withOwner = true; // false on the retry after a box failed to show with its owner
};

// Shows message boxes. The GUI installs one over QMessageBox; tests install a scripted one;
// without any, boxes are written to standard error and answered with their default button.
class IMessageBoxPresenter
{
public:
    virtual ~IMessageBoxPresenter() = default;
    // Returns the pressed button as MsgResult, or mrNone when the box could not be shown.
    virtual int Present(const MessageBoxRequest& request) = 0;
};

void SetMessageBoxPresenter(IMessageBoxPresenter* presenter);
IMessageBoxPresenter* MessageBoxPresenter();

// The buttons of a set, in the order they appear.
QList<MsgResult> ButtonsOf(MsgButtons buttons);

// Asks or informs the user through a modal box; returns the pressed button.
int ShowMsg(const QString& text, const QString& caption = QString(), int kind = mkPlain, int buttons = mbOK,
            int defaultButton = 1, int extraFlags = 0);

// A box with a fixed caption and icon shown directly, without the wrapper's kinds and
// without logging (the success box of saving, the licence deletion question and the like).
int ShowPlatformBox(const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons = mbOK);

QString JoinErrorDetails(const QString& message, const QString& details);

// Logs and shows an error, with optional technical details.
void ShowError(const QString& message, const QString& details = QString());

// Logs and shows a fatal error, then ends the process (the log's closing line is written
// and the working folder removed on the way out). Never returns.
[[noreturn]] void FatalError(const QString& message, const QString& details = QString());

// What FatalError does after showing its message. The program installs the end-of-run
// steps here; the default closes the log and ends the process. A handler must not return
// normally: it ends the process or throws (tests throw EFatalExit).
void SetFatalExitHandler(std::function<void()> handler);
