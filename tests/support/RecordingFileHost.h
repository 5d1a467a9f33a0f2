#pragma once

#include "data/DM.h"
#include "files/DataFiles.h"

// The window's side of the file commands for tests: reconnects the working database after a
// file has replaced it and records what the window would have been told.
class RecordingFileHost : public IDataFileHost
{
public:
    bool CommitCompany() override { return true; }
    void CloseLicense() override {}
    void ReopenEditors() override {}
    void LoadWorkingDatabase() override
    {
        ++loads;
        TDM::OpenDatabaseFile(DM->DB, DM->WorkingDatabasePath());
    }
    void SetCurrentFile(const QString& path) override { currentFile = path; }
    void SetBusy(bool busy) override { busyDepth += busy ? 1 : -1; }

    int loads = 0;
    int busyDepth = 0;
    QString currentFile = QStringLiteral("untouched"); // the window's title as it was
};
