#pragma once

#include <QString>

// The window's side of the file commands: the editors that hold edits, the lists that show
// the working database, and the title that names the current file.
class IDataFileHost
{
public:
    virtual ~IDataFileHost() = default;
    // Writes the company editor's pending edits; false when they could not be written.
    virtual bool CommitCompany() = 0;
    // Closes the open licence (a licence being inserted is cancelled).
    virtual void CloseLicense() = 0;
    // Opens the current company row and the current licence again after a save.
    virtual void ReopenEditors() = 0;
    // Brings the window in line with a working database just created or replaced.
    virtual void LoadWorkingDatabase() = 0;
    virtual void SetCurrentFile(const QString& path) = 0;
    // Hourglass cursor on or off.
    virtual void SetBusy(bool busy) = 0;
};

// Writing and reading the data files: ".3zz" (a zip archive holding "db.3zk") and ".3zk"
// (the database file itself). Failures are shown to the user and logged here; the results
// tell the callers whether to go on.
namespace DataFiles {

bool WriteDataFile(IDataFileHost& host, const QString& path, bool silent);
bool OpenZippedDataFile(IDataFileHost& host, const QString& path);
// With takeFile the file, a temporary of the working folder that nobody needs afterwards,
// is moved into place instead of copied (the import's database: megabytes not written twice).
bool OpenPlainDataFile(IDataFileHost& host, const QString& path, bool takeFile = false);
// Replaces the working database by empty template data (the caller has asked about changes).
// Like the opening of a file it does nothing, and returns false, when the company editor's
// edits cannot be written.
bool NewDataFile(IDataFileHost& host);
// Makes path the window's current file and the save target that the working folder names
// for recovery.
void SetCurrentFile(IDataFileHost& host, const QString& path);

} // namespace DataFiles
