/*
 * Builds SQLite data files for tests and reads them back. MakeDataFile copies the program's
 * template, replaces its _METADATA rows and runs extra statements, such as those from CompanyRow.
 * DumpTables and Value query a finished file. Each of them opens the file through WithDatabase,
 * which gives every call a connection of its own and drops it afterwards.
 */
#include "DataFixtures.h"

#include "data/FileNames.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace DataFixtures {

namespace {

// Runs body on a private connection to path.
template <typename Body> bool WithDatabase(const QString& path, Body body)
{
    // A fresh random name keeps this connection apart from the default connection and from any
    // other fixture's connection.
    const QString name = QStringLiteral("fixture_") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // When the file cannot be opened, body never runs and the result is false.
        if (db.open()) {
            ok = body(db);
            db.close();
        }
    }
    // This runs after the inner scope has destroyed db, so no handle still uses the connection
    // when it is removed.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

bool MakeDataFile(const QString& path, const QString& version, const QString& identifier,
                  const QStringList& statements)
{
    // QFile::copy does not overwrite, so a leftover file from an earlier run must go first.
    QFile::remove(path);
    if (!QFile::copy(ProgramFolder() + QStringLiteral("templates/data_tpl.dat"), path))
        return false;
    // The copy carries the template's permissions, so write access is set here so that SQLite can
    // change the file.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QStringList all = {
        QStringLiteral("DELETE FROM _METADATA"),
        QStringLiteral("INSERT INTO _METADATA (Name, Value) VALUES ('version', '%1')").arg(version),
        QStringLiteral("INSERT INTO _METADATA (Name, Value) VALUES ('file_ident', '%1')").arg(identifier)};
    all += statements;
    // The metadata statements run first, then the caller's, in order. The first failure is logged
    // and stops the run with false. There is no transaction, so statements that already ran stay
    // in the file.
    return WithDatabase(path, [&all](QSqlDatabase& db) {
        QSqlQuery query(db);
        for (const QString& statement : all)
            if (!query.exec(statement)) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                return false;
            }
        return true;
    });
}

// Returned as a one-element list so it can be appended straight onto the statements that
// MakeDataFile takes.
QStringList CompanyRow(int id, int year, const QString& name)
{
    return {
        QStringLiteral(
            "INSERT INTO Companys (ID, GUID, YearInfo, LegalForm, Name, HoldingTitle, DirectorSurname, "
            "DirectorName, "
            "DirectorMiddle, ContactPersSurname, ContactPersName, ContactPersMiddle, ContactPersJob, "
            "ContactPersCityCode, ContactPersPhone, PostalCity, PostalIndex, PostalStreet, PostalHouse, "
            "kodOKPO) "
            "VALUES (%1, '{0D3C1B2A-0000-4000-8000-000000000001}', %2, 'ООО', '%3', 'Нет', 'Иванов', 'Иван', "
            "'Иванович', 'Петрова', 'Анна', 'Сергеевна', 'Геолог', '3452', '123456', 'Тюмень', '625000', "
            "'Ленина', '1', '12345678')")
            .arg(id)
            .arg(year)
            .arg(name)};
}

// Gives one line per row, such as "Companys: ID=1 GUID=… Name=…", with NULL shown as <null>. A
// table whose query fails stops the dump, leaving only the rows of earlier tables. A file that
// cannot be opened gives an empty string.
QString DumpTables(const QString& path, const QStringList& tables)
{
    QString dump;
    WithDatabase(path, [&](QSqlDatabase& db) {
        for (const QString& table : tables) {
            QSqlQuery query(db);
            // The brackets quote the table name, and ORDER BY 1 sorts rows by the first column.
            if (!query.exec(QStringLiteral("SELECT * FROM [%1] ORDER BY 1").arg(table)))
                return false;
            while (query.next()) {
                dump += table + QLatin1Char(':');
                for (int i = 0; i < query.record().count(); ++i)
                    dump += QLatin1Char(' ') + query.record().fieldName(i) + QLatin1Char('=') +
                            (query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString());
                dump += QLatin1Char('\n');
            }
        }
        return true;
    });
    return dump;
}

// An empty result means the query failed or returned no row. "<null>" means the first column was
// NULL.
QString Value(const QString& path, const QString& statement)
{
    QString result;
    WithDatabase(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (query.exec(statement) && query.next())
            result = query.isNull(0) ? QStringLiteral("<null>") : query.value(0).toString();
        return true;
    });
    return result;
}

} // namespace DataFixtures
