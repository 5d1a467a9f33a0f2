/*
 * Serves the program's time from a replaceable source: the function given to SetNow, or the system
 * clock while none is set. Now and Today read it on every call, while NowToSecond keeps the
 * system's local time per thread and converts it again only when the second changes.
 */
#include "Clock.h"

#include <limits>

namespace {

std::function<QDateTime()>& Source()
{
    static std::function<QDateTime()> source;
    return source;
}

} // namespace

namespace Clock {

QDateTime Now()
{
    const auto& source = Source();
    return source ? source() : QDateTime::currentDateTime();
}

QDateTime NowToSecond()
{
    const auto& source = Source();
    if (source)
        return source();
    // Starts at the lowest qint64, so the first call on each thread always converts.
    thread_local qint64 second = std::numeric_limits<qint64>::min();
    thread_local QDateTime local;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        local = QDateTime::fromSecsSinceEpoch(now);
        second = now;
    }
    return local;
}

QDate Today()
{
    return Now().date();
}

void SetNow(std::function<QDateTime()> now)
{
    Source() = std::move(now);
}

} // namespace Clock
