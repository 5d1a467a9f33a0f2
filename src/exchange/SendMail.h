#pragma once

#include "foundation/Errors.h"

#include <QString>

class TKeyValCollection;

// The outcomes of handing a message to the mail program.
enum class SendMailResult
{
    AttachmentNotFound,
    AttachmentOpenFailure,
    BadRecipType,
    Failure,
    InsufficientMemory,
    LoginFailure,
    TextTooLarge,
    TooManyFiles,
    TooManyRecipients,
    UnresolvedRecipient,
    UserAbort,
    Success
};

// The mail program answered with a code the program does not know.
class ESendMailError : public Exception
{
public:
    using Exception::Exception;
};

// Hands a new message with the attachment to the desktop's mail program (through the
// platform services). The recipient is not filled in: the user chooses it there.
// ESendMailError for an answer outside the known results.
SendMailResult SendMailWithAttachment(const QString& recipientName, const QString& recipientAddress,
                                      const QString& subject, const QString& body,
                                      const QString& attachmentPath);

// What the user is told of a result; empty when nothing is shown.
QString SendMailResultMessage(SendMailResult result);

// Subject and body of the message that carries a data file, made of the company row
// (columns by name) and the file's path.
struct DataFileMail
{
    QString subject;
    QString body;
};
DataFileMail BuildDataFileMail(const TKeyValCollection& company, const QString& dataFile);
