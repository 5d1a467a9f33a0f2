// packxdt FOLDER OUTPUT : packs every file below FOLDER into the zip OUTPUT,
// "[Content_Types].xml" first, as spreadsheet programs expect of a workbook.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Gathers the regular files below FOLDER as paths relative to it, sorts them, and adds each to a
// freshly created zip under that name, compressed with deflate at level 9. The first file that
// cannot be added discards the archive and returns 1; a usage error returns 2.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: packxdt FOLDER OUTPUT\n");
        return 2;
    }
    const fs::path root(argv[1]);
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), root).generic_string());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const bool aFirst = a == "[Content_Types].xml", bFirst = b == "[Content_Types].xml";
        // If exactly one of the two names is the content-types file, that name sorts first;
        // otherwise ordinary string order applies, e.g. "_rels/.rels" before "xl/workbook.xml".
        return aFirst != bFirst ? aFirst : a < b;
    });

    fs::remove(argv[2]);
    int error = 0;
    zip_t* archive = zip_open(argv[2], ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::fprintf(stderr, "packxdt: cannot create %s\n", argv[2]);
        return 1;
    }
    for (const auto& name : names) {
        const std::string path = (root / name).string();
        // libzip reads the file when zip_close writes the archive, so the files must still exist
        // at that point.
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
        const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            std::fprintf(stderr, "packxdt: %s: %s\n", name.c_str(), zip_strerror(archive));
            // After a successful add the archive owns the source; on failure the source is still
            // ours to free.
            zip_source_free(source);
            zip_discard(archive);
            return 1;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "packxdt: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
