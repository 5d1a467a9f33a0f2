#pragma once

#include <QLineEdit>

class QAction;
class QCalendarWidget;

// A date typed as dd.MM.yyyy, with a button that opens a calendar. The editor only holds
// text: the page that owns it reads, checks and stores the entry.
class TDateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    // Opens the calendar under the editor at the date shown (today when none is).
    void ShowCalendar();

signals:
    // A date was picked in the calendar; the editor already shows it.
    void DatePicked();

private:
    QAction* m_calendarAction = nullptr;
    QCalendarWidget* m_calendar = nullptr;
};
