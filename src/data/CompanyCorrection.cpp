/*
 * Proposes cleaned-up forms of the company editor's texts by quote handling and regular-expression
 * rules chosen by the text's kind. SuggestCorrection repeats OnePass until a pass changes nothing.
 * It returns an empty text when the result equals the trimmed input. CheckingYear maps a date to
 * the reporting year it is checked against.
 */
#include "CompanyCorrection.h"

#include "SqlLiterals.h"

#include <QRegularExpression>
#include <QVector>

namespace {

// A rule applies only to texts of its own kind. Rules run in table order, so each longer
// abbreviation comes before the shorter one that is its prefix.
struct Rule
{
    int kind;
    QRegularExpression pattern;
    QString replacement; // "$2" stands for the second group
};

QRegularExpression Pattern(const QString& text)
{
    return QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
}

// "город" and "улица" count only as whole words: a town called Городец or Городище must
// not lose its first five letters.
const QString kNoLetterAfter = QStringLiteral("(?![А-Яа-яЁёA-Za-z])");

const QVector<Rule>& Rules()
{
    // For example, "Зам.Нач.отдела" first meets the "Зам. Нач." rule and becomes "Заместитель
    // начальника отдела". The plain "Зам." rule then no longer matches, because "Зам" is now
    // followed by a letter.
    static const QVector<Rule> rules = {
        {ckName, Pattern(QStringLiteral("^(ООО|ОАО|ЗАО|ГУП|ФГУП|ГОУ\\s+ВПО|ГНЦ\\s+ФГУП|ДГП|ОГУП)(\\s|\\\")")),
         QStringLiteral("$2")},
        {ckName, Pattern(QStringLiteral("^Нефт[яе]н{1,2}ая\\s*К[оа]мпания")), QStringLiteral("НК ")},
        {ckContactJob, Pattern(QStringLiteral("^Зам\\.\\s*Ген\\.\\s*Дир\\.")),
         QStringLiteral("Заместитель генерального директора ")},
        {ckContactJob, Pattern(QStringLiteral("^Зам\\.\\s*Ген\\.")),
         QStringLiteral("Заместитель генерального ")},
        {ckContactJob, Pattern(QStringLiteral("^Зам\\.\\s*Нач\\.")),
         QStringLiteral("Заместитель начальника ")},
        {ckContactJob, Pattern(QStringLiteral("^Зам\\.")), QStringLiteral("Заместитель ")},
        {ckContactJob, Pattern(QStringLiteral("^Гл\\.\\s*Нач\\.")), QStringLiteral("Главный начальник ")},
        {ckContactJob, Pattern(QStringLiteral("^Гл\\.")), QStringLiteral("Главный ")},
        {ckContactJob, Pattern(QStringLiteral("^Нач\\.")), QStringLiteral("Начальник ")},
        {ckContactJob, Pattern(QStringLiteral("^Нач\\-к")), QStringLiteral("Начальник ")},
        {ckContactJob, Pattern(QStringLiteral("^И\\.\\s*О\\.\\s*Гл\\.")),
         QStringLiteral("Исполняющий обязанности главного ")},
        {ckContactJob, Pattern(QStringLiteral("^И\\.\\s*О\\.")), QStringLiteral("Исполняющий обязанности ")},
        {ckArea, Pattern(QStringLiteral("Обл(\\.|асть)$")), QStringLiteral(" ")},
        {ckArea, Pattern(QStringLiteral("Респ(уб)?л?\\.")), QStringLiteral(" Республика ")},
        {ckDistrict, Pattern(QStringLiteral("Р(-н|айон)")), QStringLiteral(" ")},
        {ckCity, Pattern(QStringLiteral("^Г(\\.|ород") + kNoLetterAfter + QStringLiteral(")")),
         QStringLiteral(" ")},
        {ckStreet, Pattern(QStringLiteral("^Ул(\\.|ица") + kNoLetterAfter + QStringLiteral(")")),
         QStringLiteral(" ")},
    };
    return rules;
}

// Replaces every match, with "$n" in the replacement standing for group n.
QString ReplaceAll(const QString& text, const QRegularExpression& pattern, const QString& replacement)
{
    // Copies the text between matches and expands "$n" by hand. Only one digit is read after "$",
    // so "$12" means group 1 followed by "2".
    QString result;
    qsizetype last = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += text.mid(last, match.capturedStart() - last);
        for (qsizetype i = 0; i < replacement.size(); ++i) {
            const QChar c = replacement.at(i);
            if (c == QLatin1Char('$') && i + 1 < replacement.size() && replacement.at(i + 1).isDigit()) {
                result += match.captured(replacement.at(i + 1).digitValue());
                ++i;
            } else {
                result += c;
            }
        }
        last = match.capturedEnd();
    }
    return result + text.mid(last);
}

QString OnePass(int kind, QString r)
{
    const QChar quote = QLatin1Char('"');
    // In names every quote is removed and the first letter is made upper case.
    if (kind == ckName) {
        r.remove(quote);
        r = TrimBlanks(r);
        if (!r.isEmpty())
            r[0] = r.at(0).toUpper();
    }
    // For every kind, a single quote is dropped. A text wrapped in quotes loses both of them when
    // the count of quotes is even, or only the leading one when it is odd.
    if (!r.isEmpty()) {
        const qsizetype quotes = r.count(quote);
        if (quotes == 1)
            r.remove(quote);
        if (r.size() >= 2 && r.startsWith(quote) && r.endsWith(quote)) {
            if (quotes % 2 == 0)
                r = r.mid(1, r.size() - 2);
            else
                r = r.mid(1);
        }
    }
    for (const Rule& rule : Rules()) {
        if (rule.kind != kind)
            continue;
        r = TrimBlanks(ReplaceAll(r, rule.pattern, rule.replacement));
        // Halves double spaces where a replacement meets an existing blank. For example, "Нач.
        // отдела" becomes "Начальник  отдела" and then "Начальник отдела". Three spaces become
        // two, and the next pass reduces those to one.
        r.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    return r;
}

} // namespace

QString SuggestCorrection(int kind, const QString& text)
{
    const QString original = TrimBlanks(text);
    QString r = original;
    // Every pass shortens the text or leaves it alone once its rules are spent; the bound
    // only guards against a rule set that would feed itself.
    for (int pass = 0; pass < 50; ++pass) {
        const QString next = OnePass(kind, r);
        if (next == r)
            break;
        r = next;
    }
    // An empty result means the trimmed text needs no change.
    return r == original ? QString() : r;
}

int CheckingYear(const QDate& today)
{
    // A month of October in year Y gives Y and a March gives Y-1. June to August, and an invalid
    // date, whose month is 0, give 0.
    const int month = today.month();
    if (month >= 9)
        return today.year();
    if (month >= 1 && month <= 5)
        return today.year() - 1;
    return 0;
}
