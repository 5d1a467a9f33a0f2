#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// One connection to a single-file database. Every connection the program opens (working,
// system, address, old files being converted or imported) is of this kind. It refuses
// missing and foreign files, and folds Cyrillic case in NOCASE comparisons as the program's
// keys and names need.
class TConnection
{
public:
    TConnection();
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Closes the connection if open and opens the file at path; false on any failure
    // (missing file, not a database), with nothing logged or shown.
    bool Open(const QString& path);
    void Close();
    bool IsConnected() const;
    QString Path() const { return m_path; }
    QSqlDatabase Database() const;

    // Runs a query that returns rows; EDatabaseError with the engine's text when it fails.
    QSqlQuery Select(const QString& sql) const;
    // Runs a statement that returns no rows; returns the number of rows it changed.
    int Execute(const QString& sql) const;

    // The engine's message for a failed query.
    static QString ErrorText(const QSqlQuery& query);

    // The working database keeps its changes in a write-ahead log while it is open, so that
    // a killed program leaves a consistent database behind; on closing, the file becomes a
    // plain single file again (what data files hold). Set before opening.
    void SetWriteAheadLog(bool on) { m_writeAheadLog = on; }
    // Copies the log back into the database file and syncs it; false when that failed.
    bool Checkpoint() const;

private:
    QString m_name;
    QString m_path;
    bool m_writeAheadLog = false;
};
