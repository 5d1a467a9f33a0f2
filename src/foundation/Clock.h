#pragma once

#include <QDate>
#include <QDateTime>

#include <functional>

// Today's date and the current time as the whole program reads them. Every rule that
// depends on the date (the reporting year, dates not after today, the form's date) asks
// here, so that tests can fix the day.
namespace Clock {

QDate Today();
QDateTime Now();
// Now() to the whole second, for callers that ask many times a second (the log). The system
// clock's local time is converted once a second: each conversion re-reads the time-zone file.
QDateTime NowToSecond();

// Replaces the system clock (tests); an empty function restores it.
void SetNow(std::function<QDateTime()> now);

} // namespace Clock
