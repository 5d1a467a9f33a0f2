#include "data/FileNames.h"
#include "foundation/PlatformServices.h"
#include "ui/ContextHelp.h"

#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <QVBoxLayout>

// "Что это такое?" on controls with a help number, and the number the help opens at.
class TestContextHelp : public QObject
{
    Q_OBJECT
private slots:
    void numbersAndPopups()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* numbered = new QLineEdit(&window);
        auto* tagged = new QLineEdit(&window);
        auto* bare = new QLineEdit(&window);
        layout->addWidget(numbered);
        layout->addWidget(tagged);
        layout->addWidget(bare);
        QObject plain;
        ContextHelp::SetHelpContext(&window, 5);
        ContextHelp::SetHelpContext(numbered, 59);
        tagged->setProperty("tag", 19);
        ContextHelp::SetHelpContext(&plain, 7);

        QCOMPARE(ContextHelp::ControlHelpContext(numbered), 59);
        QCOMPARE(ContextHelp::ControlHelpContext(tagged), 19);
        QCOMPARE(ContextHelp::ControlHelpContext(bare), 0);
        QCOMPARE(ContextHelp::ControlHelpContext(&plain), 0); // not a control

        ContextHelp::AssignContextHelp(&window);
        QCOMPARE(numbered->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(tagged->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(bare->contextMenuPolicy(), Qt::DefaultContextMenu);

        // The guide of the built program folder.
        SetProgramFolder(QStringLiteral(STAT3ZK_PROGRAM_DIR));
        const auto restoreFolder = qScopeGuard([] { SetProgramFolder(QString()); });
        NullPlatformServices services;
        SetPlatformServices(&services);
        const auto restoreServices = qScopeGuard([] { SetPlatformServices(nullptr); });
        ContextHelp::OpenHelpFor(bare); // no number: the parent's is taken
        QCOMPARE(services.opened.value(0), ContextHelp::HelpFilePath() + QStringLiteral("#5"));
        QCOMPARE(ContextHelp::HelpFilePath(), ProgramFolder() + QStringLiteral("help/index.html"));

        // The popup itself: choosing its one item opens the control's topic.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString item;
        // The popup is closed before anything is checked, so a failed check cannot leave it running.
        bool popupShown = false;
        QTimer::singleShot(0, [&] {
            QMenu* menu = nullptr;
            popupShown = QTest::qWaitFor(
                [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); });
            if (!menu)
                return;
            // A text field keeps its own items; the help item comes last.
            if (QAction* last = menu->actions().value(menu->actions().size() - 1)) {
                item = last->text();
                last->trigger();
            }
            menu->close();
        });
        emit numbered->customContextMenuRequested(QPoint(2, 2));
        QVERIFY(popupShown);
        QCOMPARE(item, QStringLiteral("Что это такое?"));
        QCOMPARE(services.opened.value(1), ContextHelp::HelpFilePath() + QStringLiteral("#59"));
    }
};

QTEST_MAIN(TestContextHelp)
#include "TestContextHelp.moc"
