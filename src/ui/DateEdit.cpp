/*
 * A line edit for dates with a trailing action that opens a calendar pop-up. The calendar is
 * created on first use and reused after that. Clicking a date hides it, writes the date in
 * RunFormats' format, gives focus back to the editor and emits DatePicked.
 */
#include "DateEdit.h"

#include "data/RunFormats.h"
#include "foundation/Clock.h"

#include <QAction>
#include <QCalendarWidget>
#include <QStyle>

TDateEdit::TDateEdit(QWidget* parent) : QLineEdit(parent)
{
    setMaxLength(10);
    m_calendarAction = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    m_calendarAction->setToolTip(QStringLiteral("Календарь"));
    connect(m_calendarAction, &QAction::triggered, this, &TDateEdit::ShowCalendar);
}

void TDateEdit::ShowCalendar()
{
    // A read-only or disabled editor opens nothing.
    if (isReadOnly() || !isEnabled())
        return;
    if (!m_calendar) {
        // Made a child of the editor so it is destroyed with it; the Popup flag makes it a
        // top-level window that closes on an outside click.
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& date) {
            m_calendar->hide();
            setText(RunFormats::FormatDate(date));
            setFocus(Qt::OtherFocusReason);
            emit DatePicked();
        });
    }
    // Text that is empty or does not parse falls back to today.
    const QDate shown = RunFormats::ParseDate(text());
    m_calendar->setSelectedDate(shown.isValid() ? shown : Clock::Today());
    m_calendar->adjustSize();
    // Placed just under the editor's bottom-left corner, in screen coordinates.
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
}
