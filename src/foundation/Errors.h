#pragma once

#include <QString>

#include <stdexcept>

// The program's errors. The global handler logs an escaping error with its class
// name, so each kind of failure has a class of its own.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A statement failed in the database engine; the message is the engine's text.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// A file or folder operation failed.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

// A value was asked for under a name or position that does not exist.
class EListError : public Exception
{
public:
    using Exception::Exception;
};

// The program met a state it cannot go on from (an unexpected dialog result and the like).
class EProgramError : public Exception
{
public:
    using Exception::Exception;
};

// Thrown instead of ending the process when a fatal error happens under a test harness.
class EFatalExit : public Exception
{
public:
    using Exception::Exception;
};

// Message text of any exception, in the program's own words where it has them.
QString ExceptionMessage(const std::exception& e);
// Class name of an exception as the log shows it ("EDatabaseError", "std::bad_alloc").
QString ExceptionClassName(const std::exception& e);
