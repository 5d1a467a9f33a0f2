#pragma once

#include "foundation/Errors.h"

#include <QDate>
#include <QString>

// A text that should have been a number is not one.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// The data file formats and the rule that decides whether an opened database is accepted.
namespace DataFileFormat {

// The format version this program writes ("version" in _METADATA).
constexpr double kProgramVersion = 2.4;
inline const QString kIdentifier = QStringLiteral("3zk");
// Name of the database entry inside a ".3zz" archive and of the copy saved into it.
inline const QString kArchiveEntry = QStringLiteral("db.3zk");

enum class Treatment
{
    Refused,        // not a data file of this program
    TransformTo2DB, // below 2.0: only company and licence data survive
    UpgradeTo24,    // 2.0 up to below 2.4
    Current         // 2.4 or higher: used unchanged
};

struct Identity
{
    QString versionText;
    QString identifier;
};

// Reads "version" and "file_ident" from _METADATA of the connected working database.
// EDatabaseError when the table is missing or unreadable.
Identity ReadIdentity();

// The stored version text as a number ("." is the decimal point); EConvertError when it
// is not one.
double VersionNumber(const QString& versionText);

Treatment TreatmentOf(const QString& identifier, double version);

// The open dialog's and the save dialog's filters.
QString OpenFilter();
QString SaveFilter();

} // namespace DataFileFormat

// The year the data are reported for: the current year from September on, else the previous
// one, by today's date as the program's clock reads it.
int CurrentReportingYear();
