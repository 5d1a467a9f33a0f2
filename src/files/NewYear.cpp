/*
 * Adds a reporting year as a new Companys row built from the newest year's row, and asks the user
 * which year to add. AskNewReportingYear loops on the input dialog, ParseYear checks each answer,
 * and AddReportingYear copies the newest row's columns, with its ID moved into ID_OLD, before
 * inserting under the new YearInfo. The dialog comes from UserDialogs(), so with no dialogs
 * installed the question counts as cancelled and nothing is added.
 */
#include "NewYear.h"

#include "data/DM.h"
#include "data/KeyValCollection.h"
#include "foundation/Clock.h"
#include "foundation/Errors.h"
#include "foundation/Messages.h"
#include "UserDialogs.h"

#include <QRegularExpression>

#include <limits>

namespace NewYear {

int AddReportingYear(int year)
{
    // YearInfo is a 16-bit column; a year outside it is refused as the engine refuses an overflow.
    if (year < std::numeric_limits<qint16>::min() || year > std::numeric_limits<qint16>::max())
        throw EDatabaseError(QStringLiteral("Значение ") + QString::number(year) +
                             QStringLiteral(" выходит за пределы допустимого диапазона поля YearInfo"));
    TKeyValCollection values;
    TKeyValCollection latest;
    // The query puts the newest year first; when it yields nothing, values holds only the YearInfo
    // set below.
    if (DM->QueryRecord(QStringLiteral("SELECT * FROM Companys ORDER BY [YearInfo] DESC"), latest)) {
        for (int i = 0; i < latest.Count(); ++i) {
            const QString name = latest.Name(i);
            // ID is never copied under its own name, and the old row's own ID_OLD is dropped, so
            // the new row points back only to the row it was copied from.
            if (name == QLatin1String("ID"))
                values.SetValue(QStringLiteral("ID_OLD"), latest.Value(i));
            else if (name != QLatin1String("ID_OLD"))
                values.SetValue(name, latest.Value(i));
        }
    }
    // Set after the copy, so it overrides the copied year: copying a 2022 row for year 2023 gives
    // a row with YearInfo 2023.
    values.SetValue(QStringLiteral("YearInfo"), year);
    return DM->InsertRecord(QStringLiteral("Companys"), values);
}

bool ParseYear(const QString& text, int* year)
{
    // \z anchors at the very end, so " +2023" passes while "2023 " or "20a3" fail; trimmed() then
    // removes the leading blanks before toInt.
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[+-]?\\d+\\z"));
    if (!wholeNumber.match(text).hasMatch())
        return false;
    bool ok = false;
    // Digits beyond int's range, such as "99999999999", pass the pattern but fail here, so the
    // dialog asks again.
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        *year = value;
    return ok;
}

bool AskNewReportingYear()
{
    const QString current = QString::number(Clock::Today().year());
    for (;;) {
        // Reset on every round, so after a bad entry the dialog is pre-filled with today's year
        // again.
        QString answer = current;
        if (!UserDialogs().InputQuery(QStringLiteral("Создание нового отчётного периода"),
                                      QStringLiteral("Введите год (например, ") + current +
                                          QStringLiteral(") отчёт за который вы хотите добавить:"),
                                      &answer))
            return false;
        int year = 0;
        if (ParseYear(answer, &year)) {
            // A year that parses but lies outside the 16-bit range, such as 40000, throws
            // EDatabaseError out of this function instead of asking again.
            AddReportingYear(year);
            return true;
        }
        ShowPlatformBox(QStringLiteral("Пожалуйста, введите корректный год, например, ") + current, QString(),
                        MsgIcon::Stop);
    }
}

} // namespace NewYear
