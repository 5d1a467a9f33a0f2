// makedb OUTPUT SQL... : creates OUTPUT anew and runs every SQL file into it in order.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

// Each SQL file's whole text runs inside one BEGIN/COMMIT transaction, and the first file that
// cannot be read or fails to run stops the loop. A failed run closes the database and deletes the
// output, returning 1; a usage error returns 2.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: makedb OUTPUT SQL...\n");
        return 2;
    }
    // The old file is deleted first, so that sqlite3_open creates an empty database instead of
    // adding to an existing one.
    std::remove(argv[1]);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        std::fprintf(stderr, "makedb: cannot create %s: %s\n", argv[1], sqlite3_errmsg(db));
        return 1;
    }
    int rc = 0;
    for (int i = 2; i < argc && rc == 0; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "makedb: cannot read %s\n", argv[i]);
            rc = 1;
            break;
        }
        const std::string sql((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        char* error = nullptr;
        // When a statement fails, sqlite3_exec stops there and the transaction stays open, so
        // closing the connection rolls back the statements that ran before it in that file.
        if (sqlite3_exec(db, ("BEGIN;" + sql + "\nCOMMIT;").c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "makedb: %s: %s\n", argv[i], error ? error : "error");
            sqlite3_free(error);
            rc = 1;
        }
    }
    sqlite3_close(db);
    if (rc != 0)
        std::remove(argv[1]);
    return rc;
}
