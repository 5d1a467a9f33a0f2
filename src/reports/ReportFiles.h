#pragma once

#include <QString>

#include <functional>

// Finished workbooks: a report is saved in the working folder, which is removed at exit,
// and handed to the desktop's spreadsheet program. When the desktop cannot open it the
// user is told where it lies and may save a copy; a copy of the last report can be saved
// at any time ("Сохранить отчёт как..."). So no workbook vanishes without a word.
namespace ReportFiles {

// Hands a finished workbook to the desktop; when that fails, says so with the file's path
// and offers to save a copy. suggestedName names the copy ("Сводная таблица").
void Deliver(const QString& path, const QString& suggestedName);

// The last workbook built in this run, while it still exists; empty otherwise.
QString LastReport();

// Asks for a file name (the save dialog, in the last folder) and copies the last report
// there. False when there is none, the user cancelled, or the copy failed (said).
bool SaveCopyAs();

// Told of every finished workbook (the main window enables its command).
void SetReportReadyHandler(std::function<void(const QString& path)> handler);

// Forgets the last report (a new working folder, tests).
void Forget();

} // namespace ReportFiles
