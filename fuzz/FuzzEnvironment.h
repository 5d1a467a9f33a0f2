#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: one application object, a private folder that stands in
// for the user's temporary, settings and state folders, the built program folder, and
// message boxes answered silently with their default button (STAT3ZK_FUZZ_VERBOSE=1 writes
// them to standard error). A fatal error of the program aborts, so that the fuzzer keeps
// the input that caused it.
namespace FuzzEnvironment {

// Called once from LLVMFuzzerInitialize.
void Initialize(int* argc, char*** argv);

// Writes one input to a new file in the private temporary folder and returns its path.
QString WriteInput(const uint8_t* data, size_t size, const QString& suffix);

// Removes the input file, then aborts when anything else is left in the temporary folder:
// every reader must clean up after itself, whatever the input.
void Finish(const QString& inputPath);

} // namespace FuzzEnvironment
