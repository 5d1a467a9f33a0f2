#include "Clock.h"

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

QDate Today()
{
    return Now().date();
}

void SetNow(std::function<QDateTime()> now)
{
    Source() = std::move(now);
}

} // namespace Clock
