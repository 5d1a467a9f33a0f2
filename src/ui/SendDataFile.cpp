#include "SendDataFile.h"

#include "data/DM.h"
#include "data/KeyValCollection.h"
#include "data/SqlLiterals.h"
#include "exchange/SendMail.h"
#include "foundation/Messages.h"
#include "MainForm.h"

void SendDataFile(TMainForm& form)
{
    // Nothing is sent over edits that could not be written: their message has been shown.
    if (!form.CommitEdits())
        return;
    if (ShowMsg(QStringLiteral("Сохранить файл и создать письмо для отправки?"),
                QStringLiteral("Отправка по e-mail"), mkConfirmation, mbYesNo, 1) != mrYes)
        return;
    // The company data are checked and the file is written where it was saved last
    // (or where the user now says); the save reports its own errors.
    if (!form.SaveData(true, true))
        return;
    TKeyValCollection company;
    DM->QueryRecord(QStringLiteral("SELECT * FROM Companys WHERE ID = ") + SqlValue(form.CurrentCompanyId),
                    company);
    const DataFileMail mail = BuildDataFileMail(company, form.CurrentFile);
    const SendMailResult result =
        SendMailWithAttachment(QString(), QString(), mail.subject, mail.body, form.CurrentFile);
    const QString message = SendMailResultMessage(result);
    if (!message.isEmpty())
        ShowError(message);
}
