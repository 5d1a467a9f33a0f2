#include "XlsxWorkbookInternal.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>

// The package: paths of its parts, the zip archive read whole, XML parts, relationships.
namespace xlsx {

namespace {

// Normalises "xl/worksheets/../styles.xml" style paths of a package.
std::string NormalisePath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (const auto& part : parts)
        result += (result.empty() ? "" : "/") + part;
    return result;
}

} // namespace

std::string ResolveTarget(const std::string& base, const std::string& target)
{
    if (!target.empty() && target[0] == '/')
        return NormalisePath(target.substr(1));
    return NormalisePath(base + target);
}

std::string RelsPathOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + name + ".rels";
}

std::string DirOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string SaveXml(const pugi::xml_document& doc)
{
    struct Writer : pugi::xml_writer
    {
        std::string text;
        void write(const void* data, size_t size) override
        {
            text.append(static_cast<const char*>(data), size);
        }
    } writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.text;
}

void LoadXml(pugi::xml_document& doc, const std::string& text, const std::string& part)
{
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result)
        throw EInOutError(
            Tr("Повреждённая часть книги «%1»: %2").arg(FromUtf8(part), Tr(result.description())));
}

namespace {

// Parts together may expand to this much; a workbook beyond it is refused as damaged or hostile.
constexpr zip_uint64_t kMaxExpandedSize = zip_uint64_t(2) << 30;

[[noreturn]] void ThrowTooLarge()
{
    throw EInOutError(Tr("Ошибка чтения книги: распакованные части превышают допустимый размер"));
}

// Reads one part in pieces: the size the archive states is not trusted to allocate by (a
// crafted entry may claim gigabytes), the bytes actually produced count towards *total.
std::string ReadZipEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t statedSize, zip_uint64_t* total)
{
    if (statedSize > kMaxExpandedSize - *total)
        ThrowTooLarge();
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        throw EInOutError(Tr("Ошибка чтения книги: %1").arg(Tr(zip_strerror(archive))));
    std::string data;
    char buffer[64 * 1024];
    zip_int64_t read = 0;
    while ((read = zip_fread(file, buffer, sizeof buffer)) > 0) {
        *total += static_cast<zip_uint64_t>(read);
        if (*total > kMaxExpandedSize) {
            zip_fclose(file);
            ThrowTooLarge();
        }
        data.append(buffer, static_cast<size_t>(read));
    }
    zip_fclose(file);
    if (read < 0 || data.size() != statedSize)
        throw EInOutError(Tr("Ошибка чтения книги: повреждена часть архива"));
    return data;
}

} // namespace

std::map<std::string, std::string> ReadZip(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw EInOutError(Tr("Файл «%1» не найден").arg(path));
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        zip_error_t zerror;
        zip_error_init_with_code(&zerror, error);
        const QString text = Tr(zip_error_strerror(&zerror));
        zip_error_fini(&zerror);
        throw EInOutError(Tr("Файл «%1» не является книгой: %2").arg(path, text));
    }
    std::map<std::string, std::string> entries;
    zip_uint64_t total = 0;
    try {
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !stat.name)
                continue;
            const std::string name = stat.name;
            if (name.empty() || name.back() == '/')
                continue;
            entries[name] = ReadZipEntry(archive, static_cast<zip_uint64_t>(i), stat.size, &total);
        }
    } catch (...) {
        zip_discard(archive);
        throw;
    }
    zip_discard(archive);
    return entries;
}

namespace {

std::exception_ptr sourceFailure; // the first failure inside a source, until raised again

zip_int64_t Supports()
{
    return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                          ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
}

zip_int64_t ReadFrom(const std::string& bytes, size_t& position, void* data, zip_uint64_t length)
{
    const size_t n = std::min(static_cast<size_t>(length), bytes.size() - position);
    std::memcpy(data, bytes.data() + position, n);
    position += n;
    return static_cast<zip_int64_t>(n);
}

// A part deflated as its zip entry holds it: a small one with the compressor of the written-out
// sheets, a large one cut into pieces that the machine's cores deflate at once with zlib: every piece but the
// last ends on a byte boundary without closing the stream (a sync flush), so that the pieces joined are one
// deflate stream, and their CRC-32s combine into the part's.
constexpr size_t kPieceBytes = size_t(1) << 20; // below this a piece is not worth a thread

void DeflatePiece(const char* data, size_t size, bool last, DeflatedXml& piece)
{
    z_stream stream{};
    if (deflateInit2(&stream, kReportCompressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EInOutError(Tr("Ошибка сжатия части книги"));
    piece.crc = crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data), size);
    std::string& out = piece.bytes;
    out.resize(size / 4 + 4096);
    size_t used = 0;
    bool done = false, broken = false;
    while (!done && !broken) {
        // zlib counts in uInt: a very large piece goes in by parts.
        if (stream.avail_in == 0 && size > 0) {
            const size_t n = std::min<size_t>(size, size_t(1) << 30);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            stream.avail_in = static_cast<uInt>(n);
            data += n;
            size -= n;
        }
        if (out.size() - used < 4096)
            out.resize(out.size() * 2);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - used, size_t(1) << 30));
        const uInt room = stream.avail_out, input = stream.avail_in;
        const bool rest = size == 0;
        const int result = deflate(&stream, !rest ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
        used += room - stream.avail_out;
        const bool stuck = result == Z_BUF_ERROR && room == stream.avail_out && input == stream.avail_in;
        if (last)
            done = result == Z_STREAM_END;
        else // the flush is complete when it leaves room, or when nothing was left to flush
            done = rest && stream.avail_in == 0 && (stream.avail_out > 0 || stuck);
        broken = result == Z_STREAM_ERROR || (stuck && !done);
    }
    deflateEnd(&stream);
    if (!done)
        throw EInOutError(Tr("Ошибка сжатия части книги"));
    out.resize(used);
}

DeflatedXml DeflatePart(const std::string& text)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t pieces = std::max<size_t>(1, std::min<size_t>({cores, 4, text.size() / kPieceBytes}));
    if (pieces == 1)
        return DeflateText(text);
    std::vector<DeflatedXml> parts(pieces);
    std::vector<std::exception_ptr> failures(pieces);
    const size_t step = text.size() / pieces;
    auto run = [&text, &parts, &failures, pieces, step](size_t k) {
        try {
            const size_t from = k * step, to = k + 1 == pieces ? text.size() : from + step;
            DeflatePiece(text.data() + from, to - from, k + 1 == pieces, parts[k]);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < pieces; ++k) {
        try {
            helpers.emplace_back(run, k);
        } catch (...) {
            run(k); // no thread to be had: this one does it (run itself throws nothing)
        }
    }
    run(0);
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    DeflatedXml whole = std::move(parts[0]);
    whole.size = text.size();
    for (size_t k = 1; k < pieces; ++k) {
        const size_t length = k + 1 == pieces ? text.size() - k * step : step;
        whole.crc = crc32_combine(whole.crc, parts[k].crc, static_cast<z_off_t>(length));
        whole.bytes += parts[k].bytes;
        std::string().swap(parts[k].bytes);
    }
    return whole;
}

// A part made (or a text held by the workbook) deflated by us when the archive first asks for
// it and handed over as a deflated entry; the bytes are dropped once the archive has read them,
// what its stat says is kept (the archive asks again after reading, and the part is not made
// or deflated a second time).
struct Lazy
{
    std::function<std::string()> make;
    const std::string* text = nullptr; // instead of make
    std::string deflated;
    bool held = false;  // deflated holds the part
    bool known = false; // sizes and crc are known
    size_t size = 0, compressed = 0;
    unsigned long crc = 0;
    size_t position = 0;
    time_t mtime = time(nullptr);
    zip_error_t error{};
};

zip_int64_t LazyCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    Lazy& lazy = *static_cast<Lazy*>(state);
    auto make = [&lazy]() {
        if (lazy.held)
            return true;
        try {
            DeflatedXml part = DeflatePart(lazy.text ? *lazy.text : lazy.make());
            lazy.deflated = std::move(part.bytes);
            lazy.crc = part.crc;
            lazy.size = part.size;
            lazy.compressed = lazy.deflated.size();
            lazy.held = lazy.known = true;
            return true;
        } catch (...) {
            if (!sourceFailure)
                sourceFailure = std::current_exception();
            zip_error_set(&lazy.error, ZIP_ER_INTERNAL, 0);
            return false;
        }
    };
    switch (command) {
    case ZIP_SOURCE_OPEN:
        lazy.position = 0;
        return make() ? 0 : -1;
    case ZIP_SOURCE_READ:
        return ReadFrom(lazy.deflated, lazy.position, data, length);
    case ZIP_SOURCE_CLOSE:
        std::string().swap(lazy.deflated);
        lazy.held = false;
        return 0;
    case ZIP_SOURCE_STAT: {
        if (!lazy.known && !make())
            return -1;
        // Data already compressed with the entry's method is written as it is.
        zip_stat_t* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                      ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
        stat->size = lazy.size;
        stat->comp_size = lazy.compressed;
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->encryption_method = ZIP_EM_NONE;
        stat->crc = static_cast<zip_uint32_t>(lazy.crc);
        stat->mtime = lazy.mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&lazy.error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&lazy.error);
        delete &lazy;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return Supports();
    default:
        zip_error_set(&lazy.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// An entry written as deflated data: a written-out sheet's, deflated when it was finished.
struct Deflated
{
    const FrozenSheet* sheet = nullptr;
    size_t position = 0;
    time_t mtime = time(nullptr);
    zip_error_t error{};
};

zip_int64_t DeflatedCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    Deflated& source = *static_cast<Deflated*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source.position = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return ReadFrom(source.sheet->deflated, source.position, data, length);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        // Data already compressed with the entry's method is written as it is.
        zip_stat_t* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                      ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
        stat->size = source.sheet->size;
        stat->comp_size = source.sheet->deflated.size();
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->encryption_method = ZIP_EM_NONE;
        stat->crc = static_cast<zip_uint32_t>(source.sheet->crc);
        stat->mtime = source.mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source.error);
        delete &source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return Supports();
    default:
        zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

template <typename State> zip_source_t* MakeSource(zip_t* archive, zip_source_callback callback, State* state)
{
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, callback, state);
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

} // namespace

zip_source_t* LazySource(zip_t* archive, std::function<std::string()> make)
{
    auto* state = new Lazy;
    state->make = std::move(make);
    return MakeSource(archive, LazyCallback, state);
}

zip_source_t* TextSource(zip_t* archive, const std::string& text)
{
    auto* state = new Lazy;
    state->text = &text;
    return MakeSource(archive, LazyCallback, state);
}

zip_source_t* DeflatedSource(zip_t* archive, const FrozenSheet& sheet)
{
    auto* state = new Deflated;
    state->sheet = &sheet;
    return MakeSource(archive, DeflatedCallback, state);
}

void RethrowSourceFailure()
{
    if (!sourceFailure)
        return;
    std::exception_ptr failure = sourceFailure;
    sourceFailure = nullptr;
    std::rethrow_exception(failure);
}

std::vector<Relationship> ParseRels(const std::string& text)
{
    std::vector<Relationship> rels;
    pugi::xml_document doc;
    LoadXml(doc, text, "rels");
    for (pugi::xml_node r : doc.child("Relationships").children("Relationship"))
        rels.push_back({r.attribute("Id").value(), r.attribute("Type").value(), r.attribute("Target").value(),
                        r.attribute("TargetMode").value()});
    return rels;
}

std::string RelsText(const std::vector<Relationship>& rels)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& r : rels) {
        out += "<Relationship Id=\"";
        AppendEscaped(out, r.id, true);
        out += "\" Type=\"";
        AppendEscaped(out, r.type, true);
        out += "\" Target=\"";
        AppendEscaped(out, r.target, true);
        out += '"';
        if (!r.mode.empty()) {
            out += " TargetMode=\"";
            AppendEscaped(out, r.mode, true);
            out += '"';
        }
        out += "/>";
    }
    return out + "</Relationships>";
}

} // namespace xlsx
