#pragma once

#include "foundation/Progress.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The progress window of a long operation: caption, current step, bar, time left, an
// optional cancel button and, when something goes wrong, a report the user closes by hand.
// While it exists after Start every other window of the program is disabled, and the
// title bar cannot close it. It destroys itself when closed.
class TProgressForm : public QDialog, public IProgress
{
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);
    ~TProgressForm() override;

    void Start(const QString& caption, int maximum, bool cancellable) override;
    void SetOperation(const QString& text) override;
    bool Step() override;
    void AddMessage(const QString& text) override;
    void Finish(const QString& text) override;
    void FinishWithError(const QString& text) override;
    void CloseNow() override;

    // Shows the estimate of the time left; runs every 500 ms until the operation finishes.
    void TimerTimer();

    bool ReportShown() const { return m_reportShown; }
    // Finished with a report and waiting for "Закрыть".
    bool WaitingForClose() const;

    QLabel* L_curop_capt = nullptr;
    QLabel* L_current_operation = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* B_Cancel = nullptr;
    QPushButton* B_OK = nullptr;
    QLabel* L_timeleft_capt = nullptr;
    QLabel* L_time_left = nullptr;
    QLabel* L_msg_capt = nullptr;
    QPlainTextEdit* M_msgs = nullptr;
    QTimer* Timer = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    void B_CancelClick();
    void B_OKClick();
    void PlaceControls();
    void FitOperationLabel();
    void DisableOtherWindows();
    void EnableOtherWindows();

    QElapsedTimer m_clock;
    bool m_cancelled = false;
    bool m_closingAllowed = false;
    bool m_reportShown = false;
    QString m_operationText;
    QString m_lastEstimate;
    QList<QPointer<QWidget>> m_disabledWindows;
};

// The shared progress window of conversion and import; empty until first used and again
// once it has been closed.
extern TProgressForm* ProgressForm;

// Makes progress windows for the core: a private window per report, and the shared one.
class TProgressFormFactory : public IProgressFactory
{
public:
    TProgressFormFactory();
    ~TProgressFormFactory() override;
    std::unique_ptr<IProgress> CreateProgress() override;
    IProgress& SharedProgress() override;

private:
    std::unique_ptr<IProgress> m_shared;
};
