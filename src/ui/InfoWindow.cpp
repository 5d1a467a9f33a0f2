/*
 * Implements the information windows' link labels and the borderless dialog that holds them.
 * TLinkLabel changes its text colour on enter and leave, and opens its URL through the platform
 * services only when a left-button release lands inside it, with RunGuarded catching any failure.
 * TInfoWindow paints a frame line inside its white background and centres itself over its owner
 * before running modally. It follows press, move and release to drag itself, and showEvent clears
 * any drag left over from an earlier showing.
 */
#include "InfoWindow.h"

#include "foundation/Guarded.h"
#include "foundation/PlatformServices.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace ProgramCredits {
QString ProductLine()
{
    return QStringLiteral("Статистика 3-ЖК (Версия 2016)");
}
QString RightsLine()
{
    return QStringLiteral(
        "© 2008–2016 Центр отраслевой отчётности «Недра-Учёт», студия «Пласт». Все права защищены.");
}
QString SupportMail()
{
    return QStringLiteral("support@plast.example.org");
}
} // namespace ProgramCredits

TLinkLabel::TLinkLabel(const QString& text, const QString& url, QWidget* parent)
    : QLabel(text, parent), m_url(url)
{
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    // Sets the starting colour through SetHovered, so a new label looks the same as one the mouse
    // has just left.
    SetHovered(false);
}

QString TLinkLabel::WebUrl(const QString& address)
{
    return QStringLiteral("http://") + address;
}

QString TLinkLabel::MailUrl(const QString& address)
{
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=Анализ_3-ЖК");
}

void TLinkLabel::SetHovered(bool hovered)
{
    m_hovered = hovered;
    QPalette colours = palette();
    // Away from the mouse the label uses the application's highlight colour, not the label's own
    // palette.
    colours.setColor(QPalette::WindowText,
                     hovered ? QColor(Qt::blue) : QApplication::palette().color(QPalette::Highlight));
    setPalette(colours);
}

void TLinkLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    SetHovered(true);
}

void TLinkLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    SetHovered(false);
}

void TLinkLabel::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from propagating to the parent widget.
    event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The click counts only when released over the label, so pressing and then dragging off the
    // label opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        RunGuarded([this] { PlatformServices().OpenUrl(m_url); });
}

TInfoWindow::TInfoWindow(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

void TInfoWindow::ShowModal(QWidget* owner)
{
    // Sizes the window first so that rect() is final when the centre is computed.
    adjustSize();
    const QRect area =
        owner
            ? owner->frameGeometry()
            : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect());
    move(area.center() - rect().center());
    exec();
}

void TInfoWindow::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    QPen pen(QColor(0x1f, 0x4e, 0x79));
    pen.setWidth(m_frameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    const int inset = m_frameWidth / 2;
    // The pen is centred on the path, so the rectangle is inset by half the width; odd widths take
    // one more pixel off the right and bottom. Width 3 gives inset 1 and adjusted(1, 1, -2, -2);
    // width 1 gives adjusted(0, 0, -1, -1).
    painter.drawRect(rect().adjusted(inset, inset, -inset - (m_frameWidth % 2), -inset - (m_frameWidth % 2)));
}

void TInfoWindow::showEvent(QShowEvent* event)
{
    // A drag whose release never arrived before the window was hidden would otherwise move it on
    // the first mouse move after showing.
    m_dragging = false;
    QDialog::showEvent(event);
}

void TInfoWindow::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    // Offset from the window's top-left to the cursor in global coordinates, kept for the whole
    // drag so the window moves with the cursor.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void TInfoWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

void TInfoWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    event->accept();
}
