/*
 * Checks the information windows against a recording platform-services stub installed for the
 * whole run. Clicks on the link labels must reach the stub as prefixed addresses. Both about
 * windows must be frameless and must follow the pointer when a plain label is dragged while they
 * are shown modally. The splash must show its two step labels only between ShowStatus and
 * HideStatus. Every test records into the same stub list, so the link test clears it before
 * clicking.
 */
#include "foundation/PlatformServices.h"
#include "ui/AboutCompanyForm.h"
#include "ui/AboutProgForm.h"
#include "ui/SplashForm.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The splash and about windows: links, dragging, closing.
class TestInfoWindows : public QObject
{
    Q_OBJECT
private slots:
    // From here on, addresses the windows open are appended to m_platform.opened.
    void initTestCase() { SetPlatformServices(&m_platform); }
    // Cleared so that nothing is left pointing at the member once the test object goes away.
    void cleanupTestCase() { SetPlatformServices(nullptr); }

    void linksOpenWebAndMailAddresses()
    {
        TAboutCompanyForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The labels are found by object name; a missing or differently typed child makes the
        // check below fail.
        auto* web = form.findChild<TLinkLabel*>(QStringLiteral("lWeb"));
        auto* mail = form.findChild<TLinkLabel*>(QStringLiteral("lMail"));
        QVERIFY(web && mail);
        QVERIFY(mail->toolTip().contains(QStringLiteral("support@")));
        m_platform.opened.clear();
        QTest::mouseClick(web, Qt::LeftButton);
        QTest::mouseClick(mail, Qt::LeftButton);
        QCOMPARE(m_platform.opened, QStringList({QStringLiteral("http://") + web->text(),
                                                 QStringLiteral("mailto:") + mail->text() +
                                                     QStringLiteral("?subject=Анализ_3-ЖК")}));
        // Pure blue under the mouse, the highlight colour otherwise.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        // Enter and leave events are sent directly, so the hover colour is checked without moving
        // the real pointer.
        QApplication::sendEvent(web, &enter);
        QCOMPARE(web->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(web, &leave);
        QCOMPARE(web->palette().color(QPalette::WindowText),
                 QApplication::palette().color(QPalette::Highlight));
    }

    void windowsAreBorderlessAndDragged_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("about program") << "prog";
        QTest::newRow("about company") << "company";
    }
    // Both forms are held as TInfoWindow, so the same checks run on each data row.
    void windowsAreBorderlessAndDragged()
    {
        QFETCH(QString, window);
        std::unique_ptr<TInfoWindow> form;
        if (window == QLatin1String("prog"))
            form = std::make_unique<TAboutProgForm>();
        else
            form = std::make_unique<TAboutCompanyForm>();
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        QPushButton* close = form->findChild<QPushButton*>();
        QVERIFY(close && close->text() == QStringLiteral("Закрыть") && close->isDefault());
        // Dragging by a plain text moves the window by the pointer's movement. The modal window
        // is closed before anything is checked, so a failed check cannot leave it running.
        QPoint start;
        QPoint end;
        bool stillDragging = true;
        bool hadText = false;
        // ShowModal blocks until the window closes, so the drag runs from a zero-delay timer that
        // fires inside its event loop.
        QTimer::singleShot(0, form.get(), [&] {
            start = form->pos();
            QLabel* text = nullptr;
            // The last non-empty label that is not a link is used as the drag handle.
            for (QLabel* label : form->findChildren<QLabel*>())
                if (!qobject_cast<TLinkLabel*>(label) && !label->text().isEmpty())
                    text = label;
            hadText = text != nullptr;
            // Closing here lets ShowModal return, so the hadText check fails instead of the test
            // hanging.
            if (!text) {
                form->close();
                return;
            }
            // The press is at (2,2) inside the label. The move and release go to the form with
            // both positions shifted by (30,20), so a window moved by the pointer's offset ends at
            // start + (30,20).
            const QPoint inside = text->mapTo(form.get(), QPoint(2, 2));
            const QPoint global = form->mapToGlobal(inside);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(global), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(text, &press);
            QMouseEvent move(QEvent::MouseMove, QPointF(inside + QPoint(30, 20)),
                             QPointF(global + QPoint(30, 20)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &move);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inside), QPointF(global + QPoint(30, 20)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &release);
            // Read before the close button ends the modal loop.
            stillDragging = form->Dragging();
            end = form->pos();
            QTest::mouseClick(form->findChild<QPushButton*>(), Qt::LeftButton);
        });
        form->ShowModal(nullptr);
        QVERIFY(!form->isVisible()); // hidden, kept for the next time
        QVERIFY(hadText);
        QVERIFY(!stillDragging);
        QCOMPARE(end, start + QPoint(30, 20));
    }

    void splashShowsTheStepsOnlyDuringStartUp()
    {
        TSplashForm splash;
        QVERIFY(!splash.Label17->isVisible() && !splash.Label18->isVisible());
        splash.ShowStatus(QStringLiteral("Инициализация данных..."));
        QVERIFY(splash.isVisible() && splash.Label17->isVisible());
        QCOMPARE(splash.Label17->text(), QStringLiteral("Загрузка:"));
        QCOMPARE(splash.Label18->text(), QStringLiteral("Инициализация данных..."));
        splash.HideStatus();
        // isVisibleTo(&splash) tests the labels' own hidden state; plain isVisible would be false
        // anyway once the splash is hidden.
        QVERIFY(!splash.isVisible() && !splash.Label17->isVisibleTo(&splash) &&
                !splash.Label18->isVisibleTo(&splash));
    }

private:
    NullPlatformServices m_platform;
};

QTEST_MAIN(TestInfoWindows)
#include "TestInfoWindows.moc"
