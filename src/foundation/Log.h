#pragma once

#include <QString>

// The run's log: "log.txt" beside the program, emptied at every start, written in
// Windows-1251 with CR LF line breaks. Every entry is followed by one empty line.
// When the file cannot be created the log is disabled and every call does nothing.
namespace Log {

// Opens (empties) the log file at path and writes the opening entry.
bool Open(const QString& path);
// Writes the closing entry and closes the file; nothing when the log is disabled.
void Close();
bool IsOpen();
QString FilePath();

} // namespace Log

// One entry: "[dd.MM.yyyy hh:mm:ss]", a line break, then text.
void WriteLog(const QString& text);
// The text as an entry of its own, without the timestamp line.
void WriteLogRaw(const QString& text);
// The entry written before every statement that changes data.
void LogQuery(const QString& statement);
