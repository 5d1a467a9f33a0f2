#pragma once

#include <QString>
#include <QStringList>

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

// Writes out the entries a batch holds; EInOutError when the file refuses them (they are
// dropped then, as a single entry that cannot be written is).
void Flush();

// While a batch lives, entries are kept in memory and written out together: when they pass
// a size, before any message box, when the log closes and when the outermost batch ends. An
// operation that writes an entry for every row (the import) would otherwise spend most of
// its time in one write call per entry. Outside a batch every entry is on disk at once.
class Batch
{
public:
    Batch();
    // Writes out what is held when this is the outermost batch; an error of writing is
    // dropped here (the unwinding of an exception must not be stopped): call End() on the
    // normal path to have it raised.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Ends the batch now and writes out what is held (EInOutError as Flush).
    void End();

private:
    bool m_open = true;
};

} // namespace Log

// One entry: "[dd.MM.yyyy hh:mm:ss]", a line break, then text.
void WriteLog(const QString& text);
// The text as an entry of its own, without the timestamp line.
void WriteLogRaw(const QString& text);
// The entry written before every statement that changes data.
void LogQuery(const QString& statement);
// The same entry for the statement parts[0] + values[0] + parts[1] + ... + parts[n], where
// parts holds one piece more than values.
void LogQuery(const QStringList& parts, const QStringList& values);
// That entry's text without its stamp, as the log file has it: made on any thread, ahead of
// the statement, and written with WriteQueryEntry when the statement runs.
QByteArray QueryEntry(const QStringList& parts, const QStringList& values);
// Writes an entry QueryEntry made, stamped now.
void WriteQueryEntry(const QByteArray& entry);
