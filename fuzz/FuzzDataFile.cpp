// Opening a data file as the command line does: a ".3zz" archive (an input that starts like
// a zip archive) or a ".3zk" database, through the archive and database checks and the
// conversion of older versions, up to the loaded working database.
#include "data/DM.h"
#include "files/DataFiles.h"
#include "files/HeadlessHost.h"
#include "FuzzEnvironment.h"

#include <cstring>
#include <exception>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzEnvironment::Initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool zipped = size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
    const QString input =
        FuzzEnvironment::WriteInput(data, size, zipped ? QStringLiteral(".3zz") : QStringLiteral(".3zk"));
    {
        // A fresh data module for every input, so that each run stands on its own.
        TDM dm(TRunState::Kind::Export);
        HeadlessHost host;
        try {
            if (zipped)
                DataFiles::OpenZippedDataFile(host, input);
            else
                DataFiles::OpenPlainDataFile(host, input);
        } catch (const std::exception&) {
            // Refused with the program's own error, which the window shows: not a fault.
        }
    }
    FuzzEnvironment::Finish(input);
    return 0;
}
