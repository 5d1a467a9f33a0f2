// A child process for the tests that kill the program at chosen moments. It runs the
// program's own code (no copies of it) and tells the parent on standard output when it has
// reached the moment that matters:
//   save-loop SOURCE_A SOURCE_B TARGET     saves A and B into TARGET in turn, for ever
//   save-stop SOURCE TARGET STEP           saves once, killing itself right after STEP
//   edit PROGRAM_FOLDER DATAFILE KIND WHAT runs a data module (KIND program or export),
//                                          opens DATAFILE, changes it unless WHAT is
//                                          "unchanged", prints its working folder and waits
#include "data/DM.h"
#include "data/FileNames.h"
#include "data/SqlLiterals.h"
#include "files/DataArchive.h"
#include "files/DataFiles.h"
#include "files/HeadlessHost.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

DataArchive::SaveStep g_stopAt = DataArchive::SaveStep::FolderSynced;

void StopAtStep(DataArchive::SaveStep step)
{
    if (step == g_stopAt)
        ::kill(::getpid(), SIGKILL);
}

void Tell(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A freshly opened file counts as unchanged, so that only the child's own edit is unsaved.
class ChildHost : public HeadlessHost
{
public:
    void LoadWorkingDatabase() override
    {
        HeadlessHost::LoadWorkingDatabase();
        DM->Modified = false;
    }
};

int SaveLoop(const QStringList& args)
{
    Tell(QStringLiteral("ready"));
    for (int i = 0;; ++i) {
        QString error;
        DataArchive::WriteSingleEntry(args.at(4), args.at(2 + i % 2), QStringLiteral("db.3zk"), &error);
    }
}

int SaveStop(const QStringList& args)
{
    g_stopAt = static_cast<DataArchive::SaveStep>(args.at(4).toInt());
    DataArchive::SetSaveStepHook(StopAtStep);
    QString error;
    DataArchive::WriteSingleEntry(args.at(3), args.at(2), QStringLiteral("db.3zk"), &error);
    return 3; // the step was never reached
}

int Edit(const QStringList& args)
{
    SetProgramFolder(args.at(2));
    Log::Open(ProgramFolder() + QStringLiteral("log.txt"));
    const TRunState::Kind kind =
        args.at(4) == QLatin1String("export") ? TRunState::Kind::Export : TRunState::Kind::Program;
    TDM dm(kind);
    ChildHost host;
    const bool opened = QFileInfo(args.at(3)).suffix() == QLatin1String("3zz")
                            ? DataFiles::OpenZippedDataFile(host, args.at(3))
                            : DataFiles::OpenPlainDataFile(host, args.at(3));
    if (!opened)
        return 4;
    if (args.at(5) != QLatin1String("unchanged"))
        dm.ExecSQL(QStringLiteral("UPDATE Companys SET [Name] = ") + SqlValue(args.at(5)));
    Tell(dm.WorkFolder);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("save-loop") && args.size() == 5)
        return SaveLoop(args);
    if (mode == QLatin1String("save-stop") && args.size() == 5)
        return SaveStop(args);
    if (mode == QLatin1String("edit") && args.size() == 6)
        return Edit(args);
    std::fprintf(stderr, "wrong arguments\n");
    return 2;
}
