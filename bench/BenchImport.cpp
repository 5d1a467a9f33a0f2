// Time of importing an exchange XML file with N licences and every record set filled,
// beside the time xmllint takes merely to parse the same file (--noout). Run once:
//   build-bench/bench/stat3zk_bench_import
// STAT3ZK_KEEP_SAMPLES=1 keeps the generated files, the log and the imported database of each
// size ("result_N.mdb") in the temporary folder.
#include "ExchangeSample.h"

#include "data/DM.h"
#include "data/FileNames.h"
#include "exchange/DM_ImpExp.h"
#include "files/DataFiles.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

class BenchHost : public IDataFileHost
{
public:
    bool CommitCompany() override { return true; }
    void CloseLicense() override {}
    void ReopenEditors() override {}
    void LoadWorkingDatabase() override { TDM::OpenDatabaseFile(DM->DB, DM->WorkingDatabasePath()); }
    void SetCurrentFile(const QString&) override {}
    void SetBusy(bool) override {}
};

QTemporaryDir* folder = nullptr;
std::map<int, QString> files;

const QString& SampleFile(int licences)
{
    auto found = files.find(licences);
    if (found == files.end()) {
        const QString path = folder->filePath(QStringLiteral("sample_%1.xml").arg(licences));
        if (!ExchangeSample::Write(path, licences))
            throw std::runtime_error("cannot write the sample");
        found = files.emplace(licences, path).first;
    }
    return found->second;
}

void Import(benchmark::State& state)
{
    const QString& file = SampleFile(static_cast<int>(state.range(0)));
    TDM dm;
    BenchHost host;
    for (auto _ : state) {
        TDM_ImpExp importer(host);
        if (!importer.ImportXml(file))
            state.SkipWithError("import failed");
    }
    state.counters["licences"] = static_cast<double>(state.range(0));
    if (!folder->autoRemove())
        QFile::copy(DM->WorkingDatabasePath(),
                    folder->filePath(QStringLiteral("result_%1.mdb").arg(state.range(0))));
}

void XmllintNoout(benchmark::State& state)
{
    const QString& file = SampleFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QProcess xmllint;
        xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
        if (!xmllint.waitForFinished() || xmllint.exitCode() != 0)
            state.SkipWithError("xmllint failed");
    }
}

} // namespace

BENCHMARK(Import)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(XmllintNoout)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetProgramFolder(QStringLiteral(STAT3ZK_PROGRAM_DIR));
    QTemporaryDir dir;
    folder = &dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("STAT3ZK_KEEP_SAMPLES"));
    // The program's log is written as it is in a real run (each statement of the import),
    // unless STAT3ZK_BENCH_NO_LOG is set, which shows what the log costs.
    if (qEnvironmentVariableIsEmpty("STAT3ZK_BENCH_NO_LOG"))
        Log::Open(dir.filePath(QStringLiteral("log.txt")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Log::Close();
    return 0;
}
