#include "XlsxWorkbookInternal.h"

#include <libdeflate.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Finished sheets written out: a workbook of thousands of licence sheets would otherwise
// hold every cell of every sheet until it is saved. A finished sheet keeps its XML deflated,
// exactly as its zip entry will hold it; reading or changing it later brings it back.
namespace xlsx {

namespace {

// Raw deflate at the report's level, as the archive's entries hold it, with the CRC-32 of
// the text; one compressor serves many texts.
class Compressor
{
public:
    Compressor() : m_handle(libdeflate_alloc_compressor(kReportCompressionLevel)) {}
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() { libdeflate_free_compressor(m_handle); }

    DeflatedXml Deflate(const std::string& text)
    {
        if (!m_handle)
            throw std::bad_alloc();
        const size_t bound = libdeflate_deflate_compress_bound(m_handle, text.size());
        if (m_buffer.size() < bound)
            m_buffer.resize(bound);
        const size_t written =
            libdeflate_deflate_compress(m_handle, text.data(), text.size(), m_buffer.data(), m_buffer.size());
        if (written == 0)
            throw EProgramError(Tr("Не удалось сжать лист книги"));
        return {std::string(m_buffer.data(), written), libdeflate_crc32(0, text.data(), text.size()),
                text.size()};
    }

private:
    libdeflate_compressor* m_handle;
    std::vector<char> m_buffer; // the output of the largest text so far, reused
};

} // namespace

// A finished sheet's cells and frame, taken from the workbook, with what its XML needs of
// the workbook, numbered for the sheet alone: the shared-string index of each of its strings,
// the texts of its error cells and its formulas.
struct FinishedSheet
{
    Sheet sheet;
    std::vector<int> sst;
    std::vector<std::string> texts, formulas;
};

// Writes the XML of finished sheets and compresses it on a thread of its own, so that filling
// the next sheet goes on meanwhile (that is about a third of a big form's work). Each sheet
// is written and compressed on its own, so the bytes are the same whichever thread makes
// them. Only a few sheets may wait: when the thread falls behind, finishing a sheet waits for
// room instead of piling up sheets.
class SheetDeflater
{
public:
    SheetDeflater() : m_thread(&SheetDeflater::Run, this) {}
    SheetDeflater(const SheetDeflater&) = delete;
    SheetDeflater& operator=(const SheetDeflater&) = delete;
    // Sheets still waiting are dropped: nobody can ask for them any more.
    ~SheetDeflater()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    std::shared_future<DeflatedXml> Add(std::unique_ptr<FinishedSheet> sheet)
    {
        Job job{std::move(sheet), {}};
        std::shared_future<DeflatedXml> result = job.done.get_future().share();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_room.wait(lock, [this]() { return m_jobs.size() < kWaiting; });
            m_jobs.push_back(std::move(job));
            if (m_jobs.size() < kBatch)
                return result;
        }
        m_wake.notify_one();
        return result;
    }

    // Has every sheet handed over so far written without waiting for more.
    void Flush()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_draining = true;
        }
        m_wake.notify_one();
    }

private:
    // Sheets are handed over in batches: waking the thread for every sheet cost a system call
    // and a context switch each.
    static constexpr size_t kBatch = 8;
    static constexpr size_t kWaiting = 2 * kBatch;

    // The sheet goes with the job, not with the sheet's future: it is dropped once written.
    struct Job
    {
        std::unique_ptr<FinishedSheet> sheet;
        std::promise<DeflatedXml> done;
    };

    static DeflatedXml Write(FinishedSheet& finished, Compressor& compressor)
    {
        // The workbook as the sheet's XML sees it: only the sheet's own texts and formulas.
        Package own;
        own.strings = std::move(finished.texts);
        own.formulas = std::move(finished.formulas);
        return compressor.Deflate(SheetText(own, finished.sheet, false, finished.sst));
    }

    void Run()
    {
        Compressor compressor;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this]() {
                return m_stop || m_jobs.size() >= kBatch || (m_draining && !m_jobs.empty());
            });
            while (!m_stop && !m_jobs.empty()) {
                {
                    Job job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                    lock.unlock();
                    m_room.notify_one();
                    try {
                        job.done.set_value(Write(*job.sheet, compressor));
                    } catch (...) {
                        job.done.set_exception(std::current_exception()); // raised where the sheet is needed
                    }
                }
                lock.lock();
            }
            if (m_stop)
                return;
            m_draining = false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_room;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    bool m_draining = false; // asked to write what waits, however little
    std::thread m_thread;    // last: starts when the rest is ready
};

namespace {

// The compressed XML in the sheet once the background is done with it; its failure is raised
// again every time it is asked for.
void WaitDeflated(Package& pkg, FrozenSheet& frozen)
{
    if (!frozen.deflating.valid())
        return;
    if (frozen.deflating.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        pkg.deflater->Flush();
    const DeflatedXml& done = frozen.deflating.get();
    frozen.deflated = done.bytes;
    frozen.crc = done.crc;
    frozen.size = done.size;
    frozen.deflating = {};
}

std::string Inflate(Package& pkg, FrozenSheet& frozen)
{
    WaitDeflated(pkg, frozen);
    std::string out(frozen.size, '\0');
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!decompressor)
        throw std::bad_alloc();
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor, frozen.deflated.data(), frozen.deflated.size(), out.data(), out.size(), nullptr);
    libdeflate_free_decompressor(decompressor);
    if (result != LIBDEFLATE_SUCCESS)
        throw EProgramError(Tr("Повреждён сжатый лист книги"));
    return out;
}

// Gives shared-string indices, in order of first use, to the strings of a live sheet.
void WalkLive(Package& pkg, const Sheet& sheet)
{
    for (const Row& row : sheet.rows)
        for (const Cell& cell : row.cells)
            if (cell.type == ctString) {
                int& slot = pkg.sstSlot[static_cast<size_t>(cell.text)];
                if (slot < 0)
                    slot = pkg.sstCount++;
            }
}

void WalkFrozen(Package& pkg, const Sheet& sheet)
{
    for (int id : sheet.frozen->strings) {
        int& slot = pkg.sstSlot[static_cast<size_t>(id)];
        if (slot < 0)
            slot = pkg.sstCount++;
    }
}

} // namespace

void Freeze(Package& pkg, size_t position)
{
    Sheet& sheet = *pkg.sheets.at(position);
    if (sheet.frozen)
        return;
    // The shared-string indices the workbook will have when it is saved, as far as the sheets
    // up to this one tell; saving brings the sheet back when the later ones change them.
    pkg.sstSlot.resize(pkg.strings.size(), -1);
    for (; pkg.sstWalked < position; ++pkg.sstWalked) {
        const Sheet& before = *pkg.sheets[pkg.sstWalked];
        if (before.frozen)
            WalkFrozen(pkg, before);
        else
            WalkLive(pkg, before);
    }
    WalkLive(pkg, sheet);
    if (pkg.sstWalked == position)
        ++pkg.sstWalked;

    auto frozen = std::make_unique<FrozenSheet>();
    auto finished = std::make_unique<FinishedSheet>();
    // The sheet's strings in order of first use, told apart by a small table of the sheet's
    // own: it stays in the cache however large the workbook's string pool grows. Cells are
    // numbered again for the sheet alone as they go.
    size_t stringCells = 0;
    for (const Row& row : sheet.rows)
        for (const Cell& cell : row.cells)
            stringCells += cell.type == ctString;
    int bits = 6;
    while ((size_t(1) << bits) < 2 * stringCells)
        ++bits;
    std::vector<int> seen(size_t(1) << bits, -1), local(seen.size());
    const size_t mask = seen.size() - 1;
    for (Row& row : sheet.rows)
        for (Cell& cell : row.cells)
            if (cell.type == ctString) {
                size_t slot = (static_cast<uint32_t>(cell.text) * 2654435769u) >> (32 - bits);
                while (seen[slot] >= 0 && seen[slot] != cell.text)
                    slot = (slot + 1) & mask;
                if (seen[slot] < 0) {
                    seen[slot] = cell.text;
                    local[slot] = static_cast<int>(frozen->strings.size());
                    frozen->strings.push_back(cell.text);
                    frozen->sstIndex.push_back(pkg.sstSlot[static_cast<size_t>(cell.text)]);
                }
                cell.text = local[slot];
            } else if (cell.type == ctError) {
                finished->texts.push_back(pkg.strings[static_cast<size_t>(cell.text)]);
                cell.text = static_cast<int>(finished->texts.size() - 1);
            } else if (cell.type == ctFormula) {
                frozen->formulas.push_back(cell.formula);
                finished->formulas.push_back(pkg.formulas[static_cast<size_t>(cell.formula)]);
                cell.formula = static_cast<int>(finished->formulas.size() - 1);
            }
    frozen->stringCells = stringCells;
    finished->sst = frozen->sstIndex;
    finished->sheet.rows = std::move(sheet.rows);
    finished->sheet.doc = std::move(sheet.doc);
    std::vector<Row>().swap(sheet.rows);
    sheet.doc.reset();
    if (!pkg.deflater)
        pkg.deflater = std::make_shared<SheetDeflater>();
    frozen->deflating = pkg.deflater->Add(std::move(finished));
    sheet.frozen = std::move(frozen);
}

void Thaw(Package& pkg, Sheet& sheet)
{
    if (!sheet.frozen)
        return;
    FrozenSheet& frozen = *sheet.frozen;
    std::unordered_map<int, int> stringIds;
    for (size_t i = 0; i < frozen.strings.size(); ++i)
        stringIds.emplace(frozen.sstIndex[i], frozen.strings[i]);
    LoadXml(sheet.doc, Inflate(pkg, frozen), sheet.part);
    pkg.formulaCells -= sheet.formulaCount;
    sheet.formulaCount = 0;
    LoadSheetData(pkg, sheet, &stringIds);
    sheet.frozen.reset();
}

DeflatedXml DeflateText(const std::string& text)
{
    return Compressor().Deflate(text);
}

void WaitDeflated(Package& pkg)
{
    for (auto& sheet : pkg.sheets)
        if (sheet->frozen)
            WaitDeflated(pkg, *sheet->frozen);
}

bool FrozenFormulasMention(const Package& pkg, const Sheet& sheet, const std::string& text)
{
    for (int formula : sheet.frozen->formulas)
        if (pkg.formulas[static_cast<size_t>(formula)].find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace xlsx

using namespace xlsx;

void TXlsxWorkbook::FinishSheet()
{
    Package& pkg = Need(m_package);
    Freeze(pkg, static_cast<size_t>(pkg.active));
}
