#pragma once

#include <QStringList>

// The program's commands for automation, run without windows:
//   stat3zk --export-form DATAFILE OUT.xlsx [LICENCE]
//   stat3zk --export-summary DATAFILE OUT.xlsx
// DATAFILE is a ".3zz" or ".3zk" data file of any version the program opens; the workbook
// is written to OUT.xlsx and not opened. Messages go to standard error.
namespace CommandLine {

// Whether the arguments (the program's name first) ask for one of these commands.
bool IsExportCommand(const QStringList& arguments);
// Runs the command; the process's exit code: 0 done, 1 failed, 2 wrong arguments.
int Run(const QStringList& arguments);

} // namespace CommandLine
