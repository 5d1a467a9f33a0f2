#include "data/FileNames.h"
#include "foundation/PlatformServices.h"
#include "ui/ContextHelp.h"

#include <QLineEdit>
#include <QMenu>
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
        NullPlatformServices services;
        SetPlatformServices(&services);
        ContextHelp::OpenHelpFor(bare); // no number: the parent's is taken
        QCOMPARE(services.opened.value(0), ContextHelp::HelpFilePath() + QStringLiteral("#5"));
        QCOMPARE(ContextHelp::HelpFilePath(), ProgramFolder() + QStringLiteral("help/index.html"));

        // The popup itself: choosing its one item opens the control's topic.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString item;
        QTimer::singleShot(0, [&item] {
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
            // A text field keeps its own items; the help item comes last.
            item = menu->actions().constLast()->text();
            menu->actions().constLast()->trigger();
            menu->close();
        });
        emit numbered->customContextMenuRequested(QPoint(2, 2));
        QCOMPARE(item, QStringLiteral("Что это такое?"));
        QCOMPARE(services.opened.value(1), ContextHelp::HelpFilePath() + QStringLiteral("#59"));
        SetPlatformServices(nullptr);
        SetProgramFolder(QString());
    }
};

QTEST_MAIN(TestContextHelp)
#include "TestContextHelp.moc"
