#pragma once

#include <QStringList>

// The program's command line. Without a command the first argument is a data file
// (".3zz" or ".3zk") that the main window opens. The commands for automation, run without windows:
//   stat3zk --export-form DATAFILE OUT.xlsx [LICENCE]
//   stat3zk --export-summary DATAFILE OUT.xlsx
// DATAFILE is a ".3zz" or ".3zk" data file of any version the program opens; the workbook
// is written to OUT.xlsx and not opened. Messages go to standard error.
namespace CommandLine {

// "--help" (or "-h") and "--version": the usage in Russian, or the program's and the data
// file format's versions, on standard output; no window and no display are needed.
bool IsInfoCommand(const QStringList& arguments);
// Prints what was asked; the exit code is 0.
int PrintInfo(const QStringList& arguments);

// Whether the arguments (the program's name first) ask for one of these commands.
bool IsExportCommand(const QStringList& arguments);
// Runs the command; the process's exit code: 0 done, 1 failed, 2 wrong arguments.
int Run(const QStringList& arguments);

} // namespace CommandLine
