// Switching the licence page from one licence to another, as the licence list does it:
// the open licence is committed, closed, and the next one opened with its seven tables
// filled. Files of 10 and 1,000 licences show whether the cost grows with the file.
#include "SampleData.h"

#include "data/DM.h"
#include "data/FileNames.h"
#include "ui/EditLicenseFrame.h"
#include "ui/LicenceHost.h"

#include <QApplication>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// A window that only takes note of nothing: the page needs a host.
class QuietHost : public ILicenceHost
{
public:
    void SetCurrentLicence(const QVariant&) override {}
    bool IsAddingLicence() const override { return false; }
    void LockLicenceSelection(bool) override {}
    void RebuildLicenceList(const QVariant&) override {}
    bool LicencePageShown() const override { return true; }
};

void SwitchLicence(benchmark::State& state)
{
    const int licences = static_cast<int>(state.range(0));
    auto dm = std::make_unique<TDM>();
    SampleData::Options options;
    options.licences = licences;
    const int company = SampleData::Fill(DM->DB, options);
    std::vector<QVariant> ids;
    QSqlQuery rows = DM->DB.Select(QStringLiteral("SELECT ID FROM LicenseInfo ORDER BY ID"));
    while (rows.next())
        ids.push_back(rows.value(0));

    QuietHost host;
    auto window = std::make_unique<QWidget>();
    auto* frame = new TEditLicenseFrame(&host, window.get());
    window->resize(760, 640);
    window->show();
    frame->OpenLicense(ids.front(), company, true);
    QApplication::processEvents();
    size_t next = 0;
    for (auto _ : state) {
        next = (next + 1) % ids.size();
        frame->CommitLicense();
        frame->OpenLicense(ids[next], company, true);
        // Laid out and painted, as the user sees it.
        QApplication::processEvents();
    }
    state.counters["licences"] = licences;
    window.reset();
    dm.reset();
}

} // namespace

BENCHMARK(SwitchLicence)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetProgramFolder(QStringLiteral(STAT3ZK_PROGRAM_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
