#pragma once

#include <QDialog>
#include <QLabel>
#include <QPoint>

// A link of the information windows: underlined, in the highlight colour, pure blue while
// the mouse is over it; a click opens its address with the desktop's handler.
class TLinkLabel : public QLabel
{
    Q_OBJECT
public:
    // url is opened on a click; the label shows text.
    TLinkLabel(const QString& text, const QString& url, QWidget* parent = nullptr);
    QString Url() const { return m_url; }
    bool Hovered() const { return m_hovered; }

    static QString WebUrl(const QString& address);  // "http://" + address
    static QString MailUrl(const QString& address); // "mailto:" + address + "?subject=Анализ_3-ЖК"

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetHovered(bool hovered);
    QString m_url;
    bool m_hovered = false;
};

// A borderless white window with a frame line, moved by dragging its background,
// pictures or plain text. Shown modally; "Закрыть" hides it for the next time.
class TInfoWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TInfoWindow(QWidget* parent = nullptr);
    // Centres the window over owner (the screen when there is none) and shows it modally.
    void ShowModal(QWidget* owner);
    bool Dragging() const { return m_dragging; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // The frame line's width in pixels.
    int m_frameWidth = 1;

private:
    bool m_dragging = false;
    QPoint m_dragOffset;
};

// The rights holders and the maker as the information windows name them.
namespace ProgramCredits {
QString ProductLine(); // "Статистика 3-ЖК (Версия 2016)"
QString RightsLine();
QString SupportMail();
} // namespace ProgramCredits
