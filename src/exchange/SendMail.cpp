/*
 * Hands a message to the desktop mail program through PlatformServices and turns its numeric
 * answer into a SendMailResult, which SendMailResultMessage then turns into the text shown to the
 * user. BuildDataFileMail composes a subject and body for a data file from the company row; they
 * match the subject and body that SendMailWithAttachment takes along with the file's path. The
 * recipient's name and address are accepted but never put into the message.
 */
#include "SendMail.h"

#include "data/KeyValCollection.h"
#include "foundation/PlatformServices.h"

#include <QFileInfo>

SendMailResult SendMailWithAttachment(const QString& recipientName, const QString& recipientAddress,
                                      const QString& subject, const QString& body,
                                      const QString& attachmentPath)
{
    // The message goes out without recipients: the mail program asks for them.
    Q_UNUSED(recipientName);
    Q_UNUSED(recipientAddress);
    MailMessage message;
    message.subject = subject;
    message.body = body;
    message.attachment = attachmentPath;
    // Each listed code maps to exactly one result; any other answer, such as 4, throws
    // ESendMailError instead of becoming a Failure, so callers have to catch it apart from the
    // results.
    switch (PlatformServices().SendMail(message)) {
    case 0:
        return SendMailResult::Success;
    case 1:
        return SendMailResult::UserAbort;
    case 2:
        return SendMailResult::Failure;
    case 3:
        return SendMailResult::LoginFailure;
    case 5:
        return SendMailResult::InsufficientMemory;
    case 9:
        return SendMailResult::TooManyFiles;
    case 10:
        return SendMailResult::TooManyRecipients;
    case 11:
        return SendMailResult::AttachmentNotFound;
    case 12:
        return SendMailResult::AttachmentOpenFailure;
    case 14:
        return SendMailResult::UnresolvedRecipient;
    case 15:
        return SendMailResult::BadRecipType;
    case 18:
        return SendMailResult::TextTooLarge;
    default:
        throw ESendMailError(
            QStringLiteral("Неизвестный ответ MapiSendMail! Программа для отправки e-mail не "
                           "установлена, либо требуется её переустановка."));
    }
}

QString SendMailResultMessage(SendMailResult result)
{
    // Every message starts with this prefix; Failure gets it alone, the other failures add a
    // reason grouped by cause (the attachment, the recipient, memory, login, length).
    const QString prefix = QStringLiteral("Ошибка создания текста письма в почтовой программе.");
    switch (result) {
    case SendMailResult::AttachmentNotFound:
    case SendMailResult::AttachmentOpenFailure:
    case SendMailResult::TooManyFiles:
        return prefix + QStringLiteral(" Не удаётся прикрепить файл!");
    case SendMailResult::BadRecipType:
    case SendMailResult::TooManyRecipients:
    case SendMailResult::UnresolvedRecipient:
        return prefix + QStringLiteral(" Неверный получатель!");
    case SendMailResult::Failure:
        return prefix;
    case SendMailResult::InsufficientMemory:
        return prefix + QStringLiteral(" Недостаточно памяти!");
    case SendMailResult::LoginFailure:
        return prefix + QStringLiteral(" Ошибка авторизации!");
    case SendMailResult::TextTooLarge:
        return prefix + QStringLiteral(" Текст слишком длинный!");
    // Success and UserAbort give an empty string, so nothing is shown when the user cancelled.
    case SendMailResult::UserAbort:
    case SendMailResult::Success:
        break;
    }
    return QString();
}

DataFileMail BuildDataFileMail(const TKeyValCollection& company, const QString& dataFile)
{
    // A column missing from the company row yields an empty text, so the mail is still built, with
    // a gap, instead of failing.
    auto text = [&company](const char* column) {
        const QString name = QString::fromLatin1(column);
        return company.Contains(name) ? company.GetValue(name).toString() : QString();
    };
    const QString crlf = QStringLiteral("\r\n");
    // LegalForm followed by the quoted Name: LegalForm X and Name Y give X "Y", used in the
    // subject and again in the body.
    const QString holder = text("LegalForm") + QStringLiteral(" \"") + text("Name") + QLatin1Char('"');
    DataFileMail mail;
    mail.subject = QStringLiteral("[3-ЖК] ") + holder;
    // Only the file's name, not its folder, goes into the body; lines are joined with CRLF, and a
    // blank line separates the description from the company's details.
    mail.body =
        QStringLiteral("К данному сообщению прикреплён файл \"") + QFileInfo(dataFile).fileName() +
        QStringLiteral("\" - данные по форме 3-ЖК.") + crlf +
        QStringLiteral("Этот файл можно открыть в программах \"Статистика 3-ЖК\" или \"Анализ 3-ЖК\".") +
        crlf + crlf + QStringLiteral("Недропользователь: ") + holder + crlf +
        QStringLiteral("Год предоставления сведений: ") + text("YearInfo") + crlf +
        QStringLiteral("Ответственное лицо: ") + text("ContactPersSurname") + QLatin1Char(' ') +
        text("ContactPersName") + QLatin1Char(' ') + text("ContactPersMiddle") + QStringLiteral(", ") +
        text("ContactPersJob") + crlf + QStringLiteral("Тел.: (") + text("ContactPersCityCode") +
        QStringLiteral(") ") + text("ContactPersPhone");
    return mail;
}
