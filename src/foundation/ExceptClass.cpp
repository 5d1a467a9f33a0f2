/*
 * Logs an unhandled error with its class name and shows its message, through the one handler
 * object that GlobalExceptClass creates on first use.
 */
#include "ExceptClass.h"

#include "Errors.h"
#include "Log.h"
#include "Messages.h"

void TExceptClass::HandleException(const std::exception& e)
{
    const QString message = ExceptionMessage(e);
    WriteLog(QStringLiteral("!!! Во время выполнения программы произошла ошибка (") + ExceptionClassName(e) +
             QStringLiteral(") !!!\r\n") + message);
    ShowError(message, QString());
}

TExceptClass& GlobalExceptClass()
{
    static TExceptClass handler;
    return handler;
}
