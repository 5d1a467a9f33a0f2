/*
 * Fills an opened working database, inside one transaction, with a company row and, per licence, a
 * LicenseInfo row, up to three deposits and one row per reference job type in the stage, works or
 * reserves table chosen by the job's category. The JobTypes and sSub reference rows must already
 * be present: without them Fill throws, and Exec turns any failed insert into std::runtime_error.
 * Random figures come from a generator seeded by Options.seed, and awkwardTexts appends
 * markup-like characters to the free text fields.
 */
#pragma once

// Synthetic but realistic contents of a working database: one subsoil user with N licences,
// each with deposits, stage dates, works plan and fact and reserves, every table filled.
// Used by the benchmarks and by the report tests.

#include "data/Connection.h"

#include <QDate>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>
#include <vector>

namespace SampleData {

struct Options
{
    int licences = 10;
    // Stored as the company's YearInfo and used as the upper end of the range of licence start
    // years.
    int year = 2024;
    // Equal seeds over the same reference rows give the same random figures.
    quint32 seed = 1;
    // Texts with "<", ">", quotes and tag-like words in every text field.
    bool awkwardTexts = false;
};

// Every insert goes through here, so one failed row stops Fill with the connection's error text.
inline void Exec(QSqlQuery& query)
{
    if (!query.exec())
        throw std::runtime_error(TConnection::ErrorText(query).toStdString());
}

inline QString Iso(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

// Fills the connected working database; returns the company's id.
inline int Fill(const TConnection& db, const Options& options)
{
    QRandomGenerator random(options.seed);
    QSqlDatabase database = db.Database();
    // All rows join one transaction, committed only after the last licence.
    database.transaction();
    QSqlQuery q(database);
    // Empty unless awkwardTexts is set, so appending it leaves ordinary texts unchanged.
    const QString odd =
        options.awkwardTexts ? QStringLiteral(" <Name> \"кавычки\" 'апостроф' a<b>c") : QString();

    // Only year, name, holding title and contact person's job are bound, in that order; the other
    // company columns are fixed literals.
    q.prepare(QStringLiteral(
        "INSERT INTO Companys (GUID, YearInfo, LegalForm, Name, HoldingTitle, DirectorSurname, DirectorName, "
        "DirectorMiddle, DirectorJob, ContactPersSurname, ContactPersName, ContactPersMiddle, "
        "ContactPersJob, "
        "ContactPersCityCode, ContactPersPhone, ContactPersEmail, PostalArea, PostalDistrict, PostalCity, "
        "PostalIndex, "
        "PostalStreet, PostalHouse, kodOKPO, kodOKBAD, kodOKATO, kodOKOGU, kodOKOPF, kodOKFS) VALUES "
        "('{6F9619FF-8B86-D011-B42D-00C04FC964FF}', ?, 'ООО', ?, ?, 'Иванов', 'Пётр', 'Сергеевич', "
        "'Генеральный "
        "директор', 'Смирнова', 'Анна', 'Викторовна', ?, '3462', '52-17-40', 'geo@example.ru', "
        "'Ханты-Мансийский автономный округ — Югра', '', 'Сургут', '628400', 'ул. Университетская', '4', "
        "'12345678', '06.10.1', '71136000000', '4210014', '12300', '16')"));
    q.addBindValue(options.year);
    q.addBindValue(QStringLiteral("Северная нефтегазовая компания") + odd);
    q.addBindValue(QStringLiteral("ПАО «Нефтегазхолдинг»") + odd);
    q.addBindValue(QStringLiteral("Главный геолог") + odd);
    Exec(q);
    // The new company's id, written into every licence row and returned.
    const int company = q.lastInsertId().toInt();

    struct Job
    {
        int id, category;
        QString title, line, unit;
    };
    std::vector<Job> jobs;
    // Ordered by ID, so each licence gets its rows, and the generator its draws, in the same order
    // on every run.
    q.exec(QStringLiteral("SELECT ID, ID_JobCategory, Title, LineNum, Unit FROM JobTypes ORDER BY ID"));
    while (q.next())
        jobs.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString()});
    std::vector<std::pair<int, QString>> subjects;
    // Only subjects with a series; licences take them in turn (i % count) for their subject and
    // series.
    q.exec(QStringLiteral("SELECT ID, Series FROM sSub WHERE Series IS NOT NULL ORDER BY ID"));
    while (q.next())
        subjects.emplace_back(q.value(0).toInt(), q.value(1).toString());
    if (jobs.empty() || subjects.empty())
        throw std::runtime_error("the working database has no reference rows");

    const QStringList products = {QStringLiteral("нефть"), QStringLiteral("нефть и газ"),
                                  QStringLiteral("газ, газовый конденсат"),
                                  QStringLiteral("углеводородное сырьё")};
    const QStringList types = {QStringLiteral("НП"), QStringLiteral("НЭ"), QStringLiteral("НР")};
    const QStringList areas = {QStringLiteral("Восточно-Сургутский"),  QStringLiteral("Южно-Ягунский"),
                               QStringLiteral("Верхнеколик-Еганский"), QStringLiteral("Тагульский"),
                               QStringLiteral("Северо-Комсомольский"), QStringLiteral("Ваньеганский")};
    // Draws in [0, high) and rounds to three decimals: a draw of 123.45678 becomes 123.457.
    auto value = [&random](double high) { return std::round(random.bounded(high) * 1000.0) / 1000.0; };

    QSqlQuery licence(database), deposit(database), stage(database), work(database), reserve(database);
    licence.prepare(QStringLiteral(
        "INSERT INTO LicenseInfo (ID_Company, ID_Subject, LUID, Name, Series, Number, Type, DateBegin, "
        "DateEnd, "
        "ProductType, ID_State, FirstLicRegDate, FirstLicSeries, FirstLicNumber, FirstLicType, FirstLicName) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"));
    deposit.prepare(QStringLiteral(
        "INSERT INTO DepositInfo (ID_License, Name, DatePlan, DateFact, SortOrder) VALUES (?, ?, ?, ?, ?)"));
    stage.prepare(
        QStringLiteral("INSERT INTO ProjectsInfo (ID_LicenseInfo, ID_JobType, Title, LineNum, DatePlan, "
                       "DateFakt, Organ, ProtocolNumber) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    work.prepare(
        QStringLiteral("INSERT INTO GeolJob (ID_LicenseInfo, ID_JobType, Title, LineNum, Unit, JobPlan, "
                       "JobFakt, JobPlan1, JobFakt1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    reserve.prepare(QStringLiteral("INSERT INTO ZapasJob (ID_LicenseInfo, ID_JobType, Title, LineNum, Unit, "
                                   "JobFirstLic, JobDepositOpen, JobDepositRazrab, JobYearEnd) VALUES "
                                   "(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < options.licences; ++i) {
        const auto& subject = subjects[static_cast<size_t>(i) % subjects.size()];
        // 10000 + i cut to its last five digits: licence 7 gets 10007, and from licence 90000 on
        // the numbers start again at 00000.
        const QString number = QStringLiteral("%1").arg(10000 + i, 5, 10, QLatin1Char('0')).right(5);
        const QString type = types[i % types.size()];
        // The start year lies one to twenty years before the options' year; days stop at 28 so
        // that every month has them.
        const QDate begin(options.year - 1 - static_cast<int>(random.bounded(20)),
                          1 + static_cast<int>(random.bounded(12)), 1 + static_cast<int>(random.bounded(28)));
        licence.addBindValue(company);
        licence.addBindValue(subject.first);
        // The LUID joins series, number and type, the same three values bound as separate columns.
        licence.addBindValue(subject.second + number + type);
        licence.addBindValue(areas[i % areas.size()] + QStringLiteral(" участок") + odd);
        licence.addBindValue(subject.second);
        licence.addBindValue(number);
        licence.addBindValue(type);
        licence.addBindValue(Iso(begin));
        // The licence ends 25 years after it starts; the first licence is registered two years
        // before the start.
        licence.addBindValue(Iso(begin.addYears(25)));
        licence.addBindValue(products[i % products.size()] + odd);
        licence.addBindValue(Iso(begin.addYears(-2)));
        licence.addBindValue(subject.second);
        licence.addBindValue(QStringLiteral("%1").arg(20000 + i).right(5));
        licence.addBindValue(QStringLiteral("НП"));
        licence.addBindValue(areas[(i + 1) % areas.size()] + QStringLiteral(" участок") + odd);
        Exec(licence);
        // Id of the new licence, the parent of every row inserted below.
        const int id = licence.lastInsertId().toInt();

        // i % 4 deposits: licence 0 has none, licences 1, 2 and 3 have one, two and three, and the
        // cycle repeats.
        for (int d = 0, n = i % 4; d < n; ++d) {
            deposit.addBindValue(id);
            deposit.addBindValue(
                QStringLiteral("%1 месторождение, пласт ЮС%2").arg(areas[(i + d) % areas.size()]).arg(d + 1) +
                odd);
            deposit.addBindValue(Iso(begin.addYears(3 + d)));
            // The first deposit has no fact date; each later one has its fact a year after its
            // plan.
            deposit.addBindValue(d == 0 ? QVariant() : QVariant(Iso(begin.addYears(4 + d))));
            deposit.addBindValue(d + 1);
            Exec(deposit);
        }
        // Category picks the table: 9 and 10 go to stages, 11, 13 and 15 to works, 17 to reserves;
        // other job types get no row.
        for (const Job& job : jobs) {
            if (job.category == 9 || job.category == 10) {
                stage.addBindValue(id);
                stage.addBindValue(job.id);
                stage.addBindValue(job.title);
                stage.addBindValue(job.line);
                // The plan date lies 6 + (id % 7) × 6 months after the start: job 9 gives 18
                // months and, its id being odd, a fact date at 20 months; even ids get no fact.
                stage.addBindValue(Iso(begin.addMonths(6 + job.id % 7 * 6)));
                stage.addBindValue(job.id % 2 ? QVariant(Iso(begin.addMonths(8 + job.id % 7 * 6)))
                                              : QVariant());
                stage.addBindValue(QStringLiteral("ЦКР Роснедр") + odd);
                stage.addBindValue(QStringLiteral("%1-%2").arg(100 + i).arg(job.id));
                Exec(stage);
            } else if (job.category == 11 || job.category == 13 || job.category == 15) {
                work.addBindValue(id);
                work.addBindValue(job.id);
                work.addBindValue(job.title);
                work.addBindValue(job.line);
                work.addBindValue(job.unit);
                work.addBindValue(value(500));
                // Jobs whose id is a multiple of 5 get a fact of exactly 0 without a draw, which
                // shifts every later draw.
                work.addBindValue(job.id % 5 == 0 ? QVariant(0.0) : QVariant(value(500)));
                work.addBindValue(value(5000));
                work.addBindValue(value(5000));
                Exec(work);
            } else if (job.category == 17) {
                reserve.addBindValue(id);
                reserve.addBindValue(job.id);
                reserve.addBindValue(job.title);
                reserve.addBindValue(job.line);
                reserve.addBindValue(job.unit);
                reserve.addBindValue(value(80));
                reserve.addBindValue(job.id == 151 ? QVariant() : QVariant(value(80)));
                // Job 151 leaves the second and third figures empty, and jobs from 154 on leave
                // the third empty.
                reserve.addBindValue(job.id == 151 || job.id >= 154 ? QVariant() : QVariant(value(80)));
                reserve.addBindValue(value(80));
                Exec(reserve);
            }
        }
    }
    database.commit();
    return company;
}

} // namespace SampleData
