/*
 * Reads the identity a working database stores in _METADATA and decides from it how an opened file
 * is treated. VersionNumber turns the stored text into the number that TreatmentOf compares.
 */
#include "DataFileFormat.h"

#include "data/DM.h"
#include "data/RunFormats.h"
#include "foundation/Clock.h"

#include <QSqlQuery>

namespace DataFileFormat {

Identity ReadIdentity()
{
    // The two metadata rows are joined so that one query returns both; if either is missing there
    // is no row and both fields stay empty.
    QSqlQuery query =
        DM->DB.Select(QStringLiteral("SELECT m1.[Value], m2.[Value] FROM _METADATA m1, _METADATA m2 "
                                     "WHERE m1.[Name] = 'version' AND m2.[Name] = 'file_ident'"));
    Identity identity;
    if (query.next()) {
        identity.versionText = query.value(0).toString();
        identity.identifier = query.value(1).toString();
    }
    return identity;
}

double VersionNumber(const QString& versionText)
{
    QString text = versionText;
    // The point becomes the program's own separator, so "2.4" is read by ParseFloat's number
    // format.
    text.replace(QLatin1Char('.'), RunFormats::kDecimalSeparator);
    double value = 0;
    if (!RunFormats::ParseFloat(text, &value))
        throw EConvertError(QLatin1Char('\'') + versionText +
                            QStringLiteral("' is not a valid floating point value"));
    return value;
}

Treatment TreatmentOf(const QString& identifier, double version)
{
    // Example: 3zk with 1.9 gives TransformTo2DB, with 2.3 UpgradeTo24, and with 2.4 or higher
    // Current.
    if (identifier != kIdentifier)
        return Treatment::Refused;
    if (version < 2.0)
        return Treatment::TransformTo2DB;
    if (version < kProgramVersion)
        return Treatment::UpgradeTo24;
    return Treatment::Current;
}

QString OpenFilter()
{
    return QStringLiteral("Файлы статистики 3-ЖК (*.3zz, *.3zk, *.wpz)|*.3zz;*.3zk;*.wpz|"
                          "Упакованные файлы в формате 3ZK (*.3zz)|*.3zz|"
                          "Файлы в формате 3ZK (*.3zk)|*.3zk|"
                          "Старые файлы в формате WPZ (*.wpz)|*.wpz|"
                          "Файлы в формате XML (*.xml)|*.xml");
}

QString SaveFilter()
{
    return QStringLiteral("Файл данных 3-ЖК (*.3zz)|*.3zz");
}

} // namespace DataFileFormat

int CurrentReportingYear()
{
    const QDate today = Clock::Today();
    // Unlike ConversionReportingYear, June to August give the previous year, with no lower bound.
    return today.month() >= 9 ? today.year() : today.year() - 1;
}
