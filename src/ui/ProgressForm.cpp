/*
 * A non-modal progress dialog for long operations, plus adapters that let the core drive it
 * through IProgress. Start sets the bar's range, shows the window and disables the program's other
 * top-level windows. Step advances the bar and pumps events. A 500 ms timer turns elapsed time and
 * position into a time-left estimate. The first AddMessage switches the window into report mode.
 * When a report is shown, Finish leaves the window waiting for its close button; otherwise Finish
 * closes it at once. Close requests are refused until CloseNow allows them, and an accepted close
 * deletes the form, so the adapters reach it only through pointers that can become null.
 */
#include "ProgressForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTime>
#include <QTimer>

// Cleared by closeEvent and by the destructor when it points at the closing form;
// SharedWindowProgress creates a new form when it is null.
TProgressForm* ProgressForm = nullptr;

namespace {

constexpr int kMargin = 8;
// Height of the window while no report is shown. It stays fixed until AddMessage lifts the limit,
// and it is also the y of the report caption, so the report starts just below the compact area.
constexpr int kCompactHeight = 92;
constexpr int kReportHeight = 300;
constexpr int kInitialWidth = 440;
constexpr int kMinimumWidth = 200;

const QString kErrorOperation = QStringLiteral("Произошла ошибка во время выполнения");

// Negative input is clamped to 0, and the result wraps at 24 h because QTime holds one day only.
// For example, 90061000 ms (25 h 1 min 1 s) % 86400000 = 3661000, which shows as "01:01:01".
QString FormatDuration(qint64 milliseconds)
{
    return QTime(0, 0)
        .addMSecs(static_cast<int>(qMax<qint64>(0, milliseconds) % (24 * 3600 * 1000)))
        .toString(QStringLiteral("hh:mm:ss"));
}

// Sizes the label to exactly its text width, because controls are placed by hand and the next
// label's x is computed from this width.
void FitLabel(QLabel* label)
{
    label->resize(label->fontMetrics().horizontalAdvance(label->text()), label->sizeHint().height());
}

} // namespace

TProgressForm::TProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // An accepted close deletes the form, which is why the global pointer is reset and the
    // adapters hold it by QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Прогресс выполнения"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setModal(false);

    L_curop_capt = new QLabel(QStringLiteral("Текущая операция:"), this);
    L_current_operation = new QLabel(this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false);
    B_Cancel = new QPushButton(QStringLiteral("Отмена"), this);
    B_Cancel->setDefault(true);
    // Stays disabled until a Start call with cancellable set.
    B_Cancel->setEnabled(false);
    B_OK = new QPushButton(QStringLiteral("Закрыть"), this);
    B_OK->setDefault(true);
    B_OK->hide();
    L_timeleft_capt = new QLabel(QStringLiteral("Времени осталось (приблизительно):"), this);
    L_time_left = new QLabel(this);
    L_msg_capt = new QLabel(QStringLiteral("Отчёт о выполнении"), this);
    M_msgs = new QPlainTextEdit(this);
    M_msgs->setReadOnly(true);
    M_msgs->setLineWrapMode(QPlainTextEdit::NoWrap);
    M_msgs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    M_msgs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // These stay hidden until they have something to show: the operation and time labels on their
    // first update, the report on the first message.
    for (QWidget* hidden : {static_cast<QWidget*>(L_curop_capt), static_cast<QWidget*>(L_current_operation),
                            static_cast<QWidget*>(L_timeleft_capt), static_cast<QWidget*>(L_time_left),
                            static_cast<QWidget*>(L_msg_capt), static_cast<QWidget*>(M_msgs)})
        hidden->hide();
    // The captions are sized now so that PlaceControls can put each value label 2 px to the right
    // of its caption.
    FitLabel(L_curop_capt);
    FitLabel(L_timeleft_capt);
    FitLabel(L_msg_capt);

    connect(B_Cancel, &QPushButton::clicked, this, &TProgressForm::B_CancelClick);
    connect(B_OK, &QPushButton::clicked, this, &TProgressForm::B_OKClick);
    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, &TProgressForm::TimerTimer);
    // Runs from construction on; TimerTimer does nothing while the bar is at 0.
    Timer->start();

    setMinimumWidth(kMinimumWidth);
    setFixedHeight(kCompactHeight);
    resize(kInitialWidth, kCompactHeight);
    m_clock.start();
}

TProgressForm::~TProgressForm()
{
    // Re-enables the windows even when the form is deleted without going through an accepted
    // closeEvent. A second call finds the list empty and does nothing.
    EnableOtherWindows();
    if (ProgressForm == this)
        ProgressForm = nullptr;
}

// Absolute layout: the compact area uses fixed y positions, widths follow the window width, and
// the report fills the rest of the height, at least 20 px.
void TProgressForm::PlaceControls()
{
    const int width = this->width();
    L_curop_capt->move(kMargin, kMargin);
    L_current_operation->move(L_curop_capt->x() + L_curop_capt->width() + 2, kMargin);
    ProgressBar->setGeometry(kMargin, 28, width - 2 * kMargin, 16);
    const int buttonWidth = 88;
    B_Cancel->setGeometry(width - kMargin - buttonWidth, 54, buttonWidth, 26);
    B_OK->setGeometry(B_Cancel->geometry());
    L_timeleft_capt->move(kMargin, 60);
    L_time_left->move(L_timeleft_capt->x() + L_timeleft_capt->width() + 2, 60);
    L_msg_capt->move(kMargin, kCompactHeight);
    const int top = L_msg_capt->y() + L_msg_capt->height() + 2;
    // For example, at height 300 the report's height is 300 minus its top minus 4.
    M_msgs->setGeometry(kMargin, top, width - 2 * kMargin, qMax(20, height() - top - 4));
    // The operation text is truncated again for the new width, starting from the full stored text.
    FitOperationLabel();
}

void TProgressForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlaceControls();
}

// May be called again on a window that is already visible. Only the first call centers it, shows
// it and disables the other windows. The clock and the cancel flag are reset on every call.
void TProgressForm::Start(const QString& caption, int maximum, bool cancellable)
{
    setWindowTitle(caption);
    // A negative maximum becomes 0. A QProgressBar with range 0..0 shows a busy indicator instead
    // of a position.
    ProgressBar->setRange(0, qMax(0, maximum));
    ProgressBar->setValue(0);
    m_clock.restart();
    m_cancelled = false;
    if (cancellable)
        B_Cancel->setEnabled(true);
    if (!isVisible()) {
        // Centers over the active window, or over the available area of the primary screen when
        // there is none.
        if (QWidget* owner = QApplication::activeWindow())
            move(owner->geometry().center() - rect().center());
        else if (const QScreen* screen = QApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
        DisableOtherWindows();
        // Paints now because the caller may go on working without returning to the event loop.
        repaint();
    }
}

void TProgressForm::DisableOtherWindows()
{
    // Disables only windows that are visible and enabled, and remembers them. Windows that were
    // already disabled are therefore not re-enabled later.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible() || !window->isEnabled())
            continue;
        window->setEnabled(false);
        m_disabledWindows.append(window);
    }
}

void TProgressForm::EnableOtherWindows()
{
    // A window destroyed in the meantime leaves a null QPointer and is skipped.
    for (const QPointer<QWidget>& window : m_disabledWindows)
        if (window)
            window->setEnabled(true);
    m_disabledWindows.clear();
}

void TProgressForm::SetOperation(const QString& text)
{
    L_curop_capt->show();
    // The full text is kept so that a resize can re-truncate it from the original rather than from
    // the already shortened text.
    m_operationText = text;
    FitOperationLabel();
    L_current_operation->show();
    L_curop_capt->repaint();
    L_current_operation->repaint();
}

// Drops one trailing character at a time and appends "..." until the label's right edge is within
// width - 4. For "ABCDEFGH", the tries are "ABCDEFG...", then "ABCDEF...", and so on. If nothing
// fits, the loop ends at "..." alone.
void TProgressForm::FitOperationLabel()
{
    const int limit = width() - 4;
    const QFontMetrics metrics = L_current_operation->fontMetrics();
    QString shown = m_operationText;
    for (int keep = static_cast<int>(m_operationText.size()) - 1;
         keep >= 0 && L_current_operation->x() + metrics.horizontalAdvance(shown) > limit; --keep)
        shown = m_operationText.left(keep) + QStringLiteral("...");
    L_current_operation->setText(shown);
    L_current_operation->resize(metrics.horizontalAdvance(shown), L_current_operation->sizeHint().height());
}

bool TProgressForm::Step()
{
    // The value is capped at the maximum, so extra steps leave the bar full. processEvents lets a
    // Cancel click and repaints be handled, and the return value turns false once Cancel has been
    // clicked.
    ProgressBar->setValue(qMin(ProgressBar->maximum(), ProgressBar->value() + 1));
    QApplication::processEvents();
    return !m_cancelled;
}

void TProgressForm::TimerTimer()
{
    const int position = ProgressBar->value();
    if (position <= 0)
        return;
    const double elapsed = static_cast<double>(m_clock.elapsed());
    // Linear extrapolation from the rate so far. With maximum 100, position 25 and 10000 ms
    // elapsed: 100 * (10000 / 25) - 10000 = 30000 ms, shown as "00:00:30".
    const double remaining = ProgressBar->maximum() * (elapsed / position) - elapsed;
    const QString estimate = FormatDuration(static_cast<qint64>(remaining));
    // Comparing the formatted text skips relabeling while the estimate stays within the same
    // second.
    if (estimate == m_lastEstimate)
        return;
    m_lastEstimate = estimate;
    L_time_left->setText(estimate);
    FitLabel(L_time_left);
    L_time_left->show();
    L_timeleft_capt->show();
}

void TProgressForm::AddMessage(const QString& text)
{
    // Happens once: the fixed height is lifted and the window grows to kReportHeight.
    if (!m_reportShown) {
        m_reportShown = true;
        L_msg_capt->show();
        M_msgs->show();
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), kReportHeight);
        // Called explicitly because a hidden widget receives its resize event only when it is
        // shown.
        PlaceControls();
    }
    M_msgs->appendPlainText(text);
}

void TProgressForm::Finish(const QString& text)
{
    Timer->stop();
    B_Cancel->setEnabled(false);
    // Without a report there is nothing for the user to read, so the window closes at once;
    // CloseNow lets closeEvent accept.
    if (!m_reportShown) {
        CloseNow();
        return;
    }
    SetOperation(text);
    ProgressBar->setValue(ProgressBar->maximum());
    L_timeleft_capt->hide();
    L_time_left->hide();
    B_Cancel->hide();
    B_OK->show();
    B_OK->setFocus();
}

// Always ends in report mode, because AddMessage shows the report before the error caption is set.
void TProgressForm::FinishWithError(const QString& text)
{
    Timer->stop();
    AddMessage(text);
    SetOperation(kErrorOperation);
    ProgressBar->setValue(ProgressBar->maximum());
    L_timeleft_capt->hide();
    L_time_left->hide();
    B_Cancel->setEnabled(false);
    B_Cancel->hide();
    B_OK->show();
    B_OK->setFocus();
}

bool TProgressForm::WaitingForClose() const
{
    // True from a Finish or FinishWithError that left the window open until CloseNow runs.
    return B_OK->isVisible() && !m_closingAllowed;
}

void TProgressForm::CloseNow()
{
    m_closingAllowed = true;
    close();
}

void TProgressForm::B_OKClick()
{
    CloseNow();
}

void TProgressForm::B_CancelClick()
{
    B_Cancel->setEnabled(false);
    m_cancelled = true;
}

void TProgressForm::reject()
{
    // Esc goes the way of the title-bar close, which is refused while the operation runs.
    close();
}

void TProgressForm::closeEvent(QCloseEvent* event)
{
    // Every close not started by CloseNow is refused, including the title bar and Esc through
    // reject.
    if (!m_closingAllowed) {
        event->ignore();
        return;
    }
    Timer->stop();
    EnableOtherWindows();
    if (ProgressForm == this)
        ProgressForm = nullptr; // the next operation makes a new window
    event->accept();
}

namespace {

// Forwards to a window that may close and destroy itself at any time.
class WindowProgress : public IProgress
{
public:
    void Start(const QString& caption, int maximum, bool cancellable) override
    {
        Window().Start(caption, maximum, cancellable);
    }
    void SetOperation(const QString& text) override { Window().SetOperation(text); }
    // Step with no window returns true so the caller goes on. Finish and CloseNow do not create a
    // window, while the methods that go through Window() do.
    bool Step() override { return Existing() ? Existing()->Step() : true; }
    void AddMessage(const QString& text) override { Window().AddMessage(text); }
    void Finish(const QString& text) override
    {
        if (Existing())
            Existing()->Finish(text);
    }
    void FinishWithError(const QString& text) override { Window().FinishWithError(text); }
    void CloseNow() override
    {
        if (Existing())
            Existing()->CloseNow();
    }

protected:
    // Null when no window exists; Window creates one when needed.
    virtual TProgressForm* Existing() const = 0;
    virtual TProgressForm& Window() = 0;
};

// The shared window: made when first needed and again after it was closed.
class SharedWindowProgress : public WindowProgress
{
protected:
    TProgressForm* Existing() const override { return ProgressForm; }
    TProgressForm& Window() override
    {
        if (!ProgressForm)
            ProgressForm = new TProgressForm();
        return *ProgressForm;
    }
};

// A report's own window. When the report ends, a window still running is closed; one
// that shows a report stays until the user closes it.
class PrivateWindowProgress : public WindowProgress
{
public:
    // Closes a window that is still running. A window waiting for the user with a report is left
    // open.
    ~PrivateWindowProgress() override
    {
        if (m_window && !m_window->WaitingForClose())
            m_window->CloseNow();
    }

protected:
    TProgressForm* Existing() const override { return m_window.data(); }
    TProgressForm& Window() override
    {
        if (!m_window)
            m_window = new TProgressForm();
        return *m_window;
    }

private:
    // Becomes null on its own when the form deletes itself after closing.
    QPointer<TProgressForm> m_window;
};

} // namespace

TProgressFormFactory::TProgressFormFactory() : m_shared(std::make_unique<SharedWindowProgress>()) {}

TProgressFormFactory::~TProgressFormFactory()
{
    // CloseNow lets the close through, which re-enables the other windows and clears the global
    // pointer.
    if (ProgressForm) {
        ProgressForm->CloseNow();
        delete ProgressForm;
    }
}

std::unique_ptr<IProgress> TProgressFormFactory::CreateProgress()
{
    // Each call returns a new adapter; its window is created only by the first call that goes
    // through Window().
    return std::make_unique<PrivateWindowProgress>();
}

IProgress& TProgressFormFactory::SharedProgress()
{
    return *m_shared;
}
