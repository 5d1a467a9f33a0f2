// Time and peak memory of the form for all licences and of the summary table at 10, 100,
// 1,000 and 10,000 licences, beside a baseline that writes the same number of cells with
// libxlsxwriter. Peak memory is the process's maximum resident size: run one benchmark
// per process (--benchmark_filter) to read it for that benchmark alone.
#include "SampleData.h"

#include "data/DM.h"
#include "data/FileNames.h"
#include "reports/DM_Form3ZK.h"
#include "reports/DM_Report.h"
#include "reports/XlsxWorkbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <map>
#include <memory>

namespace {

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One working database per licence count, made once; released before the application
// object goes (its connection cannot be closed after that).
std::unique_ptr<TDM> dm;
int filled = -1;

TDM& Database(int licences)
{
    if (filled != licences) {
        dm.reset();
        dm = std::make_unique<TDM>();
        SampleData::Options options;
        options.licences = licences;
        SampleData::Fill(DM->DB, options);
        filled = licences;
    }
    return *dm;
}

QString Output(const char* name)
{
    return DM->WorkFolder + QString::fromLatin1(name);
}

// Cells of every sheet of a saved workbook: the baseline writes as many.
struct Shape
{
    std::vector<std::pair<int, int>> sheets; // rows, columns
};

Shape ShapeOf(const QString& path)
{
    TXlsxWorkbook book;
    book.Open(path);
    Shape shape;
    for (int s = 1; s <= book.SheetCount(); ++s) {
        book.SetActiveSheet(s);
        shape.sheets.emplace_back(book.RowCount(), book.ColCount());
    }
    return shape;
}

void WriteBaseline(const Shape& shape, const std::string& path)
{
    lxw_workbook* workbook = workbook_new(path.c_str());
    int n = 0;
    for (const auto& [rows, cols] : shape.sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, ("Лист" + std::to_string(++n)).c_str());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                if ((r + c) % 2)
                    worksheet_write_number(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                           r * 0.5 + c, nullptr);
                else
                    worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                           "Текст ячейки", nullptr);
            }
    }
    workbook_close(workbook);
}

void Form(benchmark::State& state)
{
    Database(static_cast<int>(state.range(0)));
    const QVariant company = DM->QueryValue(QStringLiteral("SELECT MIN(ID) FROM Companys"));
    TDM_Form3ZK form;
    for (auto _ : state)
        if (!form.ExportForm(company, QVariant(), Output("form.xlsx")))
            state.SkipWithError("the form was not built");
    state.counters["peak_MB"] = PeakMegabytes();
}

void Summary(benchmark::State& state)
{
    Database(static_cast<int>(state.range(0)));
    TDM_Report report;
    for (auto _ : state)
        if (!report.BuildSummaryTable(Output("summary.xlsx")))
            state.SkipWithError("the table was not built");
    state.counters["peak_MB"] = PeakMegabytes();
}

void Baseline(benchmark::State& state, bool form)
{
    Database(static_cast<int>(state.range(0)));
    const QString path = Output(form ? "form.xlsx" : "summary.xlsx");
    if (!QFile::exists(path)) {
        if (form)
            TDM_Form3ZK().ExportForm(DM->QueryValue(QStringLiteral("SELECT MIN(ID) FROM Companys")),
                                     QVariant(), path);
        else
            TDM_Report().BuildSummaryTable(path);
    }
    const Shape shape = ShapeOf(path);
    const std::string out = Output("baseline.xlsx").toStdString();
    for (auto _ : state)
        WriteBaseline(shape, out);
    state.counters["peak_MB"] = PeakMegabytes();
}

void BaselineForm(benchmark::State& state)
{
    Baseline(state, true);
}
void BaselineSummary(benchmark::State& state)
{
    Baseline(state, false);
}

} // namespace

BENCHMARK(Form)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineForm)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Summary)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineSummary)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetProgramFolder(QStringLiteral(STAT3ZK_PROGRAM_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dm.reset();
    return 0;
}
