/*
 * Message boxes go through one presenter. ShowMsg turns the program's numbers for kind, button set
 * and default button into a MessageBoxRequest. Present then writes out the log and asks the
 * installed presenter, or the stream presenter when none is installed, retrying once without an
 * owner when the box could not be shown. ShowError and FatalError log the text before showing it.
 * FatalError then runs the installed exit handler, closes the log and ends the process.
 */
#include "Messages.h"

#include "Errors.h"
#include "Log.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Writes boxes to standard error and answers with the default button: the program
// without a display (command line) never waits for an answer nobody can give.
class StreamPresenter : public IMessageBoxPresenter
{
public:
    // Answers at once with the default button. QList::value falls back to the set's first button
    // when the index lies outside the set: on mbYesNo, index 1 gives mrNo and index 3 gives mrYes.
    int Present(const MessageBoxRequest& request) override
    {
        // There is no platform default caption on a terminal, so an empty caption becomes the
        // program's own caption.
        const QString caption =
            request.caption.isEmpty() ? QStringLiteral("Статистика 3-ЖК") : request.caption;
        // Encoded with toLocal8Bit so that the Cyrillic text reads in the console's encoding.
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                     request.text.toLocal8Bit().constData());
        const QList<MsgResult> buttons = ButtonsOf(request.buttons);
        return buttons.value(request.defaultButton, buttons.first());
    }
};

StreamPresenter g_streamPresenter;
// Not owned. Null means boxes go to g_streamPresenter.
IMessageBoxPresenter* g_presenter = nullptr;
std::function<void()> g_fatalExit;

// The line break used inside message texts and the log entries written here.
const QString kCr = QStringLiteral("\r");

// mkPlain and any unknown kind get no icon.
MsgIcon IconOf(int kind)
{
    switch (kind) {
    case mkWarning:
        return MsgIcon::Exclamation;
    case mkError:
        return MsgIcon::Stop;
    case mkInformation:
        return MsgIcon::Information;
    case mkConfirmation:
        return MsgIcon::Question;
    default:
        return MsgIcon::None;
    }
}

// An empty caption for mkPlain or unknown kinds leaves the request's caption empty, so the
// platform's default caption is used.
QString CaptionOf(int kind)
{
    switch (kind) {
    case mkWarning:
        return QStringLiteral("Предупреждение");
    case mkError:
        return QStringLiteral("Ошибка");
    case mkInformation:
        return QStringLiteral("Информация");
    case mkConfirmation:
        return QStringLiteral("Подтверждение");
    default:
        return QString();
    }
}

// Numbers outside 0..5 fall back to mbOK: for example 7 gives mbOK and 4 gives mbYesNo.
MsgButtons ButtonSetOf(int buttons)
{
    return buttons >= mbAbortRetryIgnore && buttons <= mbYesNoCancel ? static_cast<MsgButtons>(buttons)
                                                                     : mbOK;
}

// The request is taken by value so that the retry can clear withOwner without touching the
// caller's copy.
int Present(MessageBoxRequest request)
{
    // What the user reads is never ahead of the log on disk.
    Log::Flush();
    IMessageBoxPresenter* presenter = MessageBoxPresenter();
    int result = presenter->Present(request);
    // mrNone means the box was not shown with its owner, so one more try is made without it. A
    // second mrNone is returned as it is.
    if (result == mrNone) {
        request.withOwner = false;
        result = presenter->Present(request);
    }
    return result;
}

} // namespace

// The presenter is not owned and must outlive its installation. Passing nullptr brings back the
// stream presenter.
void SetMessageBoxPresenter(IMessageBoxPresenter* presenter)
{
    g_presenter = presenter;
}

IMessageBoxPresenter* MessageBoxPresenter()
{
    return g_presenter ? g_presenter : &g_streamPresenter;
}

QList<MsgResult> ButtonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case mbAbortRetryIgnore:
        return {mrAbort, mrRetry, mrIgnore};
    case mbOKCancel:
        return {mrOK, mrCancel};
    case mbRetryCancel:
        return {mrRetry, mrCancel};
    case mbYesNo:
        return {mrYes, mrNo};
    case mbYesNoCancel:
        return {mrYes, mrNo, mrCancel};
    case mbOK:
    default:
        return {mrOK};
    }
}

int ShowMsg(const QString& text, const QString& caption, int kind, int buttons, int defaultButton,
            int extraFlags)
{
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption.isEmpty() ? CaptionOf(kind) : caption;
    request.icon = IconOf(kind);
    request.buttons = ButtonSetOf(buttons);
    // Callers number the default button from 1, and 1..4 become indexes 0..3; any other value
    // becomes 0. Example: 2 on mbYesNoCancel gives index 1, which is mrNo.
    request.defaultButton = defaultButton >= 1 && defaultButton <= 4 ? defaultButton - 1 : 0;
    request.extraFlags = extraFlags;
    const int result = Present(request);
    // This also catches mrNone when both attempts in Present failed, so ShowMsg returns only a
    // real button.
    if (result < mrOK || result > mrNo)
        throw EProgramError(QStringLiteral("MessageBox вернула непредвиденный результат! Result = ") +
                            QString::number(result));
    return result;
}

// Unlike ShowMsg, the result is not checked, so mrNone can reach the caller.
int ShowPlatformBox(const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons)
{
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.icon = icon;
    request.buttons = buttons;
    return Present(request);
}

QString JoinErrorDetails(const QString& message, const QString& details)
{
    // The layout is the message, an empty line, the heading, then the details, joined with CR.
    return message + kCr + kCr + QStringLiteral("Ошибка:") + kCr + details;
}

void ShowError(const QString& message, const QString& details)
{
    // Details made only of whitespace are dropped, and the message is shown alone.
    const QString text = details.trimmed().isEmpty() ? message : JoinErrorDetails(message, details);
    WriteLog(QStringLiteral("!!! Во время выполнения программы произошла ошибка:") + kCr + text);
    ShowMsg(text, QString(), mkWarning, mbOK, 1, 0);
}

void SetFatalExitHandler(std::function<void()> handler)
{
    g_fatalExit = std::move(handler);
}

// If the handler throws (as tests do), Log::Close and _Exit are not reached and the exception
// propagates.
void FatalError(const QString& message, const QString& details)
{
    const QString text = details.trimmed().isEmpty() ? message : JoinErrorDetails(message, details);
    WriteLog(QStringLiteral("!!! Во время выполнения программы произошла фатальная ошибка:") + kCr + text);
    ShowMsg(text, QStringLiteral("Фатальная ошибка"), mkError, mbOK, 1, 0);
    if (g_fatalExit)
        g_fatalExit();
    Log::Close();
    // _Exit skips the normal exit path that flushes C streams, so they are flushed here first. The
    // process ends with a success code.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}
