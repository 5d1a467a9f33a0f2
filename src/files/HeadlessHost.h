#pragma once

#include "data/DM.h"
#include "DataFiles.h"

// The file commands' side of a program without windows (the command line, fuzzing, test
// helpers): it only reconnects the working database after a file has replaced it.
class HeadlessHost : public IDataFileHost
{
public:
    bool CommitCompany() override { return true; }
    void CloseLicense() override {}
    void ReopenEditors() override {}
    void LoadWorkingDatabase() override
    {
        if (!DM->DB.IsConnected())
            TDM::OpenDatabaseFile(DM->DB, DM->WorkingDatabasePath());
    }
    void SetCurrentFile(const QString&) override {}
    void SetBusy(bool) override {}
};
