#pragma once

#include "Connection.h"
#include "ModifiedFlag.h"
#include "RunState.h"
#include "WorkFolderLock.h"

#include <QString>
#include <QVariant>

#include <memory>

class QTimer;

class TKeyValCollection;

// The data module: owns the private working folder, the working database inside it
// ("db.mdb", a copy of the template), the connections to it and to the system database,
// and the flag that tells whether the working database differs from the last saved file.
// While the program runs, its folder is locked and says in "session.ini" which file the work
// belongs to and whether it is unsaved, so that a later start can offer back the work of a
// run that was killed (WorkRecovery).
class TDM
{
public:
    // Runs the creation steps (working folder, fresh working database, both connections).
    // A working folder that cannot be made raises EInOutError; a database that cannot be
    // opened ends the program through FatalError. kind tells a later start whether this
    // run's folder can hold the user's work.
    explicit TDM(TRunState::Kind kind = TRunState::Kind::Program);
    // Disconnects and removes the working folder with everything in it.
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    TConnection DB;       // the working database
    TConnection cnSystem; // "sys.mdb" beside the program
    QString WorkFolder;   // ends in a separator; empty once removed
    TModifiedFlag Modified;

    QString WorkingDatabasePath() const { return WorkFolder + QStringLiteral("db.mdb"); }

    // Makes "~form3zk_<n>" in the temporary folder, atomically and for the owner only.
    static QString CreateWorkFolder();
    // Replaces the working database by a fresh copy of the template; clears Modified.
    // The connection is not touched: callers disconnect before and connect after.
    void ResetWorkingDatabase();

    // Executes one statement on the working database, logging it; sets Modified.
    int ExecSQL(const QString& statement);
    // Inserts one row built from the collection; returns the new row's ID.
    int InsertRecord(const QString& table, const TKeyValCollection& values);
    // Deletes the rows matching condition (all rows when it is empty); returns their number.
    int DeleteRecords(const QString& table, const QString& condition);
    // First column of the first row; null when there is none.
    QVariant QueryValue(const QString& query) const;
    QVariant QuerySystemValue(const QString& query) const;
    // Stores every column of the first row under its name; false when there is no row.
    bool QueryRecord(const QString& query, TKeyValCollection& values) const;

    static bool OpenDatabaseFile(TConnection& connection, const QString& path);
    static QVariant FirstValue(const TConnection& connection, const QString& query);

    void RemoveWorkFolder();
    static void RemoveFolderTree(const QString& path);

    // The data file the working database is saved to (the window's current file); kept in
    // the folder's state for recovery.
    void SetSourceFile(const QString& path);
    QString SourceFile() const { return m_state.sourceFile; }
    // Makes every committed change durable in the working database file itself (SQLite's
    // write-ahead log is copied back and synced); false when the database is not open or
    // the engine refused.
    bool Checkpoint();
    // Runs Checkpoint every interval while Modified is set (needs an event loop).
    void StartAutosave(int intervalMs);

private:
    void DataModuleCreate();
    void DataModuleDestroy();
    void ModifiedChanged(bool previous, bool now);
    void WriteRunState();

    TWorkFolderLock m_lock;
    TRunState m_state;
    std::unique_ptr<QTimer> m_autosave;
};

// The one data module of the running program.
extern TDM* DM;
