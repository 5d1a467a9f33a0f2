/*
 * Table-driven checks for SuggestCorrection and CheckingYear. Each proposal row gives a correction
 * kind, the typed text and the expected proposal, and an empty proposal means the text is already
 * acceptable. Each year row gives today's date and the year a company's year is checked against,
 * with 0 meaning none. The test slots only fetch a row and compare one call's result.
 */
#include "data/CompanyCorrection.h"

#include <QtTest>

// Corrections proposed for typed names, jobs and address parts, and the year the company's
// year is checked against.
class TestCompanyCorrection : public QObject
{
    Q_OBJECT
private slots:
    void proposals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("proposal"); // empty: nothing to propose

        // A legal form is dropped only before the name, together with the quotes around the name.
        // The same form after the name stays, as a later row shows.
        QTest::newRow("name in quotes after a legal form") << int(ckName) << "ООО \"Ромашка\""
                                                           << "Ромашка";
        // A written-out oil company is shortened to НК, and the next row requires the same for
        // misspelt words.
        QTest::newRow("oil company written out") << int(ckName) << "нефтяная компания Восток"
                                                 << "НК Восток";
        QTest::newRow("oil company misspelt") << int(ckName) << "Нефтянная Кампания Север"
                                              << "НК Север";
        // Two stacked legal forms must both be gone in the result of a single call.
        QTest::newRow("two legal forms take two passes") << int(ckName) << "ГУП ФГУП Ромашка"
                                                         << "Ромашка";
        // A name starting in lower case gets a capital first letter.
        QTest::newRow("name in lower case") << int(ckName) << "ромашка"
                                            << "Ромашка";
        // Surrounding spaces alone give no proposal, so trimming by itself does not count as a
        // correction.
        QTest::newRow("name needing nothing") << int(ckName) << "  Ромашка "
                                              << "";
        QTest::newRow("legal form inside a name stays") << int(ckName) << "Ромашка ООО"
                                                        << "";
        // Job abbreviations are expanded into full words with a capital first letter. This
        // includes abbreviations with no space after the dot, and a hyphenated lower-case form.
        QTest::newRow("deputy general director") << int(ckContactJob) << "Зам. ген. дир. по геологии"
                                                 << "Заместитель генерального директора по геологии";
        QTest::newRow("acting chief") << int(ckContactJob) << "И.О. гл. геолога"
                                      << "Исполняющий обязанности главного геолога";
        QTest::newRow("deputy head") << int(ckContactJob) << "Зам.нач. отдела"
                                     << "Заместитель начальника отдела";
        QTest::newRow("head with hyphen") << int(ckContactJob) << "нач-к отдела"
                                          << "Начальник отдела";
        QTest::newRow("chief") << int(ckContactJob) << "Гл. геолог"
                               << "Главный геолог";
        QTest::newRow("job written out") << int(ckContactJob) << "Главный геолог"
                                         << "";
        // Region and district words are dropped whether abbreviated or written out, leaving the
        // bare name. A republic is instead written out in full before its name.
        QTest::newRow("region abbreviated") << int(ckArea) << "Омская обл."
                                            << "Омская";
        QTest::newRow("region written out") << int(ckArea) << "Омская область"
                                            << "Омская";
        QTest::newRow("republic abbreviated") << int(ckArea) << "Респ. Татарстан"
                                              << "Республика Татарстан";
        QTest::newRow("republic written out") << int(ckArea) << "Республика Татарстан"
                                              << "";
        QTest::newRow("district abbreviated") << int(ckDistrict) << "Тарский р-н"
                                              << "Тарский";
        QTest::newRow("district written out") << int(ckDistrict) << "Тарский район"
                                              << "Тарский";
        QTest::newRow("town abbreviated") << int(ckCity) << "г. Омск"
                                          << "Омск";
        QTest::newRow("town written out") << int(ckCity) << "город Омск"
                                          << "Омск";
        // Only the separate word is removed, so a town name that merely begins with the same
        // letters is left alone.
        QTest::newRow("town whose name begins with город") << int(ckCity) << "Городец"
                                                           << "";
        QTest::newRow("street abbreviated") << int(ckStreet) << "ул. Ленина"
                                            << "Ленина";
        // Street names lose enclosing quotes, even a single unmatched one.
        QTest::newRow("street in quotes") << int(ckStreet) << "\"Ленина\""
                                          << "Ленина";
        QTest::newRow("one stray quote") << int(ckStreet) << "Ленина\""
                                         << "Ленина";
        // ckNone has no rules, so even an abbreviated text gets no proposal.
        QTest::newRow("director's job has no rules") << int(ckNone) << "Зам. директора"
                                                     << "";
        // Text made only of spaces proposes nothing rather than an empty name.
        QTest::newRow("blank text") << int(ckName) << "   "
                                    << "";
    }

    void proposals()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, proposal);
        QCOMPARE(SuggestCorrection(kind, text), proposal);
    }

    void checkingYear_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("year");
        // From January through May the previous year is checked, and from September the current
        // year. June through August give 0. The rows test both ends of each period.
        QTest::newRow("January: the previous year") << QDate(2016, 1, 1) << 2015;
        QTest::newRow("last day of May") << QDate(2016, 5, 31) << 2015;
        QTest::newRow("June: none") << QDate(2016, 6, 1) << 0;
        QTest::newRow("last day of August: none") << QDate(2016, 8, 31) << 0;
        QTest::newRow("September: the current year") << QDate(2016, 9, 1) << 2016;
        QTest::newRow("December") << QDate(2016, 12, 31) << 2016;
    }

    void checkingYear()
    {
        QFETCH(QDate, today);
        QFETCH(int, year);
        QCOMPARE(CheckingYear(today), year);
    }
};

QTEST_GUILESS_MAIN(TestCompanyCorrection)
#include "TestCompanyCorrection.moc"
