#pragma once

#include "foundation/Errors.h"
#include "ImportStatements.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A failure of the writer's own, not a record's (the log cannot be written, memory ran out):
// the rows handed over after it are dropped, so the import cannot go on. It is raised on the
// import's thread as this class, which no record's error handling takes, at every Post and
// Finish from then on.
class EImportWriteFailed : public Exception
{
public:
    using Exception::Exception;
};

// One row an insert of the import writes: the statement's text around its values (shared by
// the rows of one table and column set), its log entry and the values to bind. Or, when action is set,
// work done in its place on the writer's thread: a row whose id the next statement needs
// (a licence and its deposit, a document and the works line that refers to it).
struct TImportRow
{
    QStringList parts;
    QByteArray entry;                         // the log's entry of the row's statement
    QVector<TImportStatements::Value> values; // to bind
    QStringList literals;                     // only when the values cannot be bound: run as text
    std::function<void()> action;
};

// Writes rows of the import on a thread of its own while the import makes the next ones: the
// stages and works lines are three quarters of an import's rows, and nobody waits for their
// ids. While it has rows the thread is the only one to touch the import database and the log:
// the import calls Finish before it runs any other statement, writes any entry or shows any
// message, so that both come out as if every row had been written at once.
//
// The write function gets the rows of a job and the first of them still to write; it returns
// -1 when it has written them all, or the index of a row (or action) that failed as a record,
// with the error's text. The thread then waits until the record's error has been shown on the import's
// thread (in Post or Finish, in order with the log) and goes on with the next row. Any
// exception out of the write function ends the writing: the next Post or Finish raises
// EImportWriteFailed with its message.
// Without a thread of its own the rows are written in Finish.
class TImportRowWriter
{
public:
    using Rows = std::vector<TImportRow>;
    using WriteRows = std::function<int(const Rows& rows, int first, QString* error)>;
    using ShowRecordError = std::function<void(const QString& error)>;

    TImportRowWriter(WriteRows write, ShowRecordError show);
    // Drops the rows still waiting.
    ~TImportRowWriter();
    TImportRowWriter(const TImportRowWriter&) = delete;
    TImportRowWriter& operator=(const TImportRowWriter&) = delete;

    // Hands the rows over; waits while several jobs are waiting already (memory stays bounded).
    void Post(Rows rows);
    // Returns when every row posted has been written.
    void Finish();

private:
    static constexpr size_t kWaiting = 4;

    struct Job
    {
        Rows rows;
        int next = 0;
    };

    void Run();
    // With the lock held: raises the thread's failure (EImportWriteFailed), or shows a record's
    // error while the thread waits for that. True when something was shown (the state may
    // have changed).
    bool Settle(std::unique_lock<std::mutex>& lock);
    // Raises the failure the writing stopped on, as EImportWriteFailed.
    [[noreturn]] void RaiseFailure();
    void WriteHere();

    WriteRows m_write;
    ShowRecordError m_show;
    std::mutex m_mutex;
    std::condition_variable m_wake; // the thread: a job, a shown error or the stop
    std::condition_variable m_done; // the import: a job written, an error, room
    std::deque<Job> m_jobs;         // the front one stays while it is written
    bool m_busy = false;
    bool m_hasError = false; // a record's error waits to be shown; the thread waits meanwhile
    QString m_error;
    std::exception_ptr m_failure;
    bool m_stop = false;
    std::thread m_thread; // last: starts when the rest is ready
};
