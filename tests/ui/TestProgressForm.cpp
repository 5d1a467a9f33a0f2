/*
 * Drives the progress window through the IProgress interface of the factory installed in init, as
 * the program's operations do, and inspects the TProgressForm it shows. Each test gets a fresh,
 * visible QMainWindow whose enabled state shows which windows the progress disables. Cleanup
 * uninstalls the factory and flushes deferred deletions before it drops that window.
 * SharedProgress publishes its window in the global ProgressForm, while a progress from
 * CreateProgress is found among the top-level widgets.
 */
#include "ui/ProgressForm.h"

#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

// The progress window: steps, estimate, cancel, the report, and the windows it disables.
class TestProgressForm : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The owner is shown so the tests can watch it being disabled while a progress runs and
        // enabled again afterwards.
        m_owner = std::make_unique<QMainWindow>();
        m_owner->show();
        SetProgressFactory(&m_factory);
    }
    void cleanup()
    {
        SetProgressFactory(nullptr);
        // Progress windows scheduled with deleteLater are destroyed here, before the owner window
        // goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_owner.reset();
    }

    void runsAndClosesByItselfWithoutReport()
    {
        IProgress& progress = ProgressFactory().SharedProgress();
        // Four steps and false as the third argument: the cancel button stays disabled for this
        // run.
        progress.Start(QStringLiteral("Преобразование базы данных"), 4, false);
        QPointer<TProgressForm> window = ProgressForm;
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Преобразование базы данных"));
        QVERIFY(!m_owner->isEnabled());
        QVERIFY(!window->B_Cancel->isEnabled());
        // TimerTimer is the periodic slot, called directly so the test needs no real time to pass.
        window->TimerTimer();
        QVERIFY(!window->L_time_left->isVisible()); // no estimate before the first step
        // Step returns true while the operation has not been cancelled.
        QVERIFY(progress.Step());
        window->TimerTimer();
        QVERIFY(window->L_time_left->isVisible() && window->L_timeleft_capt->isVisible());
        // The remaining-time estimate has the form hh:mm:ss, two digits for each part.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(window->L_time_left->text())
                    .hasMatch());
        // The title bar cannot close it while it runs.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        // Finish without a report hides the window, enables the owner, clears ProgressForm and
        // only schedules the window's deletion, which the QPointer sees after the flush.
        progress.Finish(QStringLiteral("Готово"));
        QVERIFY(!window->isVisible());
        QVERIFY(m_owner->isEnabled());
        QVERIFY(ProgressForm == nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        // The next operation gets a new window.
        progress.Start(QStringLiteral("Ещё раз"), 1, false);
        QVERIFY(ProgressForm && ProgressForm != window);
        // CloseNow ends the second run without a Finish so cleanup finds no open window.
        progress.CloseNow();
    }

    void failureKeepsTheReportUntilClosed()
    {
        IProgress& progress = ProgressFactory().SharedProgress();
        // Ten steps with cancel; the first message line makes the message area visible and sets
        // the window height to 300 pixels.
        progress.Start(QStringLiteral("Импорт"), 10, true);
        TProgressForm* window = ProgressForm;
        progress.AddMessage(QStringLiteral("первая строка"));
        QVERIFY(window->M_msgs->isVisible() && window->L_msg_capt->isVisible());
        QCOMPARE(window->height(), 300);
        progress.FinishWithError(
            QStringLiteral("Преобразование данных из предыдущей версии прервано из-за ошибки!"));
        QCOMPARE(window->M_msgs->toPlainText(),
                 QStringLiteral(
                     "первая строка\nПреобразование данных из предыдущей версии прервано из-за ошибки!"));
        QCOMPARE(window->L_current_operation->text(), QStringLiteral("Произошла ошибка во время выполнения"));
        // An error fills the bar to the full step count, here 10.
        QCOMPARE(window->ProgressBar->value(), 10);
        QVERIFY(window->B_OK->isVisible() && !window->B_Cancel->isVisible());
        // A later Finish only replaces the step text; the window waits for "Закрыть".
        progress.Finish(QStringLiteral("Импорт завершён"));
        QCOMPARE(window->L_current_operation->text(), QStringLiteral("Импорт завершён"));
        QVERIFY(window->isVisible() && !m_owner->isEnabled());
        // While the report waits for its button, close() is refused just as during the run.
        QVERIFY(!window->close());
        QTest::mouseClick(window->B_OK, Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QVERIFY(m_owner->isEnabled());
    }

    void cancelStopsAtTheNextStep()
    {
        // A progress from CreateProgress is not published in ProgressForm, so its window is found
        // as the visible TProgressForm among the top-level widgets.
        auto progress = ProgressFactory().CreateProgress();
        progress->Start(QStringLiteral("Отчёт"), 5, true);
        TProgressForm* window = nullptr;
        for (QWidget* candidate : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TProgressForm*>(candidate); form && form->isVisible())
                window = form;
        QVERIFY(window);
        QVERIFY(progress->Step());
        QVERIFY(window->B_Cancel->isEnabled());
        // The click only disables the button; the operation learns of the cancel when its next
        // Step returns false.
        QTest::mouseClick(window->B_Cancel, Qt::LeftButton);
        QVERIFY(!window->B_Cancel->isEnabled());
        QVERIFY(!progress->Step());
        progress.reset(); // the report's end closes a window that shows no report
        QVERIFY(!window->isVisible());
        QVERIFY(m_owner->isEnabled());
    }

    void longStepTextIsCut()
    {
        IProgress& progress = ProgressFactory().SharedProgress();
        progress.Start(QStringLiteral("Отчёт"), 1, false);
        TProgressForm* window = ProgressForm;
        const QString longText =
            QStringLiteral("Преобразование таблицы \"%1\"...").arg(QStringLiteral("Ж").repeated(300));
        progress.SetOperation(longText);
        const QLabel* label = window->L_current_operation;
        QVERIFY(label->text().endsWith(QStringLiteral("...")));
        // The label keeps the start of the text, with "..." replacing the tail, so its text minus
        // three characters must be a prefix of the original.
        QVERIFY(longText.startsWith(label->text().chopped(3)));
        QVERIFY(label->text().size() < longText.size());
        // The cut text ends at least 4 pixels short of the window's right edge.
        QVERIFY(label->x() + label->fontMetrics().horizontalAdvance(label->text()) <= window->width() - 4);
        // A text that fits is shown unchanged, so an earlier cut does not stick.
        progress.SetOperation(QStringLiteral("Коротко"));
        QCOMPARE(label->text(), QStringLiteral("Коротко"));
        progress.CloseNow();
    }

private:
    // Installed as the process-wide factory in init and removed in cleanup.
    TProgressFormFactory m_factory;
    std::unique_ptr<QMainWindow> m_owner;
};

QTEST_MAIN(TestProgressForm)
#include "TestProgressForm.moc"
