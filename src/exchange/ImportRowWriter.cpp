/*
 * Writes posted jobs of rows on a thread of its own, through the write callback, while the import
 * keeps reading. Post and Finish run on the import's thread and share the job queue and the error
 * state with that thread under one mutex. A row error pauses the thread until Settle has shown it
 * through the show callback. An exception from the write callback stops writing for good and is
 * rethrown as EImportWriteFailed by the next Post or Finish. Without a thread the jobs only queue
 * up, and Finish writes them itself.
 */
#include "ImportRowWriter.h"

#include <system_error>

TImportRowWriter::TImportRowWriter(WriteRows write, ShowRecordError show)
    : m_write(std::move(write)), m_show(std::move(show))
{
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the rows are written in Finish, on the import's thread.
    }
}

TImportRowWriter::~TImportRowWriter()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The stop flag is set under the mutex, so the thread cannot miss it between testing
            // its wait condition and going to sleep.
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
}

void TImportRowWriter::Post(Rows rows)
{
    if (rows.empty())
        return;
    // Without a thread, Post only queues the rows; a failure left by an earlier WriteHere is
    // raised first.
    if (!m_thread.joinable()) {
        if (m_failure)
            RaiseFailure();
        m_jobs.push_back({std::move(rows), 0});
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (Settle(lock))
            continue;
        // At most kWaiting jobs wait, which bounds the rows held. Post blocks until the thread
        // takes a job, or until an error or failure needs handling.
        if (m_jobs.size() < kWaiting)
            break;
        m_done.wait(lock, [this] { return m_failure || m_hasError || m_jobs.size() < kWaiting; });
    }
    m_jobs.push_back({std::move(rows), 0});
    lock.unlock();
    m_wake.notify_one();
}

void TImportRowWriter::Finish()
{
    if (!m_thread.joinable()) {
        WriteHere();
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (Settle(lock))
            continue;
        // Finish returns only when the queue is empty and the thread is not inside a write, so
        // every row posted has been handled.
        if (m_jobs.empty() && !m_busy)
            return;
        m_done.wait(lock, [this] { return m_failure || m_hasError || (m_jobs.empty() && !m_busy); });
    }
}

bool TImportRowWriter::Settle(std::unique_lock<std::mutex>& lock)
{
    if (m_failure)
        RaiseFailure();
    if (!m_hasError)
        return false;
    const QString error = m_error;
    lock.unlock();
    // The thread waits while the error is shown: the message and its log entry come right
    // after the row's own entries.
    m_show(error);
    lock.lock();
    // Clearing the error and waking the thread lets it resume the job at the row after the failed
    // one.
    m_hasError = false;
    m_wake.notify_one();
    return true;
}

void TImportRowWriter::RaiseFailure()
{
    m_jobs.clear(); // no thread holds any: it stopped on the failure, for good
    try {
        std::rethrow_exception(m_failure);
    } catch (const std::exception& e) {
        throw EImportWriteFailed(ExceptionMessage(e));
    }
}

void TImportRowWriter::WriteHere()
{
    if (m_failure)
        RaiseFailure();
    while (!m_jobs.empty()) {
        Job& job = m_jobs.front();
        QString error;
        int failed = -1;
        try {
            failed = m_write(job.rows, job.next, &error);
        } catch (...) {
            m_failure = std::current_exception();
            RaiseFailure();
        }
        if (failed < 0) {
            m_jobs.pop_front();
            continue;
        }
        // Writing resumes after the failed row once the error has been shown, on this thread.
        job.next = failed + 1;
        m_show(error);
    }
}

void TImportRowWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || (!m_jobs.empty() && !m_hasError && !m_failure); });
        if (m_stop)
            return;
        Job& job = m_jobs.front(); // stays put while jobs are added behind it
        m_busy = true;
        // The lock is released during the write so that Post can queue further jobs meanwhile.
        lock.unlock();
        QString error;
        int failed = -1;
        std::exception_ptr failure;
        try {
            failed = m_write(job.rows, job.next, &error);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_busy = false;
        if (failure) {
            m_failure = failure;
        } else if (failed >= 0) {
            job.next = failed + 1;
            m_error = error;
            m_hasError = true;
            // A failure on the job's last row ends the job; otherwise the job stays at the front
            // and resumes from next once the error is shown.
            if (job.next >= static_cast<int>(job.rows.size()))
                m_jobs.pop_front();
        } else {
            m_jobs.pop_front();
        }
        // Both Post and Finish may be waiting, for room in the queue, an error or the end, so all
        // waiters are woken.
        m_done.notify_all();
    }
}
