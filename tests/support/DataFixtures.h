#pragma once

#include <QString>
#include <QStringList>

// Data files made by the tests themselves: a copy of the program's empty working database
// with the given _METADATA and the statements run into it. Older versions are imitated
// by statements that reshape tables (older columns, missing tables).
namespace DataFixtures {

// Creates path from templates/data_tpl.dat of the current program folder.
bool MakeDataFile(const QString& path, const QString& version, const QString& identifier,
                  const QStringList& statements = {});

// The statements that give a file one complete company row for year (every field the
// company editor requires is filled).
QStringList CompanyRow(int id, int year, const QString& name = QStringLiteral("Ромашка"));

// Every row of every data table as text, ordered by table and ID, for comparisons.
QString DumpTables(const QString& path, const QStringList& tables);

// The result of one query's first column on the file.
QString Value(const QString& path, const QString& query);

} // namespace DataFixtures
