// Importing an exchange XML file: the file read through the transformations of the program
// folder into a new database, which then replaces the working data.
#include "data/DM.h"
#include "exchange/DM_ImpExp.h"
#include "files/HeadlessHost.h"
#include "FuzzEnvironment.h"

#include <exception>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzEnvironment::Initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = FuzzEnvironment::WriteInput(data, size, QStringLiteral(".xml"));
    {
        TDM dm(TRunState::Kind::Export);
        HeadlessHost host;
        TDM_ImpExp importer(host);
        try {
            importer.ImportXml(input);
        } catch (const std::exception&) {
            // Refused with the program's own error, which the window shows: not a fault.
        }
    }
    FuzzEnvironment::Finish(input);
    return 0;
}
