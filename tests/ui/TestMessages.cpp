/*
 * Tests the program's message-box layer (ShowMsg, ShowPlatformBox, ShowError) and the
 * application's global exception handler. The realBox tests drive a real QMessageBox through
 * WidgetMessagePresenter under Qt's Russian translation, so captions and button texts are checked
 * in Russian. Because the box is modal, a zero-delay timer inspects it while it is open. The other
 * tests swap in SequencePresenter, which replays scripted raw results and records each request, to
 * check how kinds, unknown values, retries and bad results are handled. init installs the widget
 * presenter before every test and cleanup passes null after it, so a test's own presenter lasts
 * only for that test.
 */
#include "foundation/Errors.h"
#include "foundation/ExceptClass.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"
#include "shell/StatApplication.h"
#include "support/TestEnvironment.h"
#include "ui/WidgetMessagePresenter.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTranslator>
#include <QtTest>

#include <functional>

namespace {

// Answers with a fixed sequence of raw results and records what it was asked.
class SequencePresenter : public IMessageBoxPresenter
{
public:
    // Raw results to hand back in order, consumed from the front.
    QList<int> results;
    // Every request passed to Present, including retries, in call order.
    QList<MessageBoxRequest> requests;
    int Present(const MessageBoxRequest& request) override
    {
        requests.append(request);
        // Once the script runs out it answers mrOK, so a test that scripts nothing sees OK.
        return results.isEmpty() ? mrOK : results.takeFirst();
    }
};

// Once the message box is on screen, lets look record what it shows and presses the button it
// returns (or closes the box). look only records: the test checks after the box is closed, so
// a failed check cannot leave the modal box running.
void WhenBoxShows(std::function<QAbstractButton*(QMessageBox*)> look)
{
    // The queued lambda only runs once an event loop spins, which is inside the modal box after
    // ShowMsg has blocked. qWaitFor then polls until the active modal widget is a QMessageBox, or
    // it times out.
    QTimer::singleShot(0, [look] {
        QMessageBox* box = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr; });
        if (!shown)
            return; // the test's own checks find nothing recorded
        // When look handled the box itself, for example by pressing Escape, the box may already be
        // hidden, so reject is only called while it is still visible.
        if (QAbstractButton* button = look(box))
            QTest::mouseClick(button, Qt::LeftButton);
        else if (box->isVisible())
            box->reject();
    });
}

// A button's caption without its shortcut marker; empty when the box has no such button.
QString ButtonText(QMessageBox* box, QMessageBox::StandardButton which)
{
    const QAbstractButton* button = box->button(which);
    // Strips the mnemonic marker, so a caption such as "&Да" compares as "Да".
    return button ? button->text().remove(QLatin1Char('&')) : QString();
}

// Lets an exception escape from ordinary event dispatch. A QEvent::User sent to it throws
// EDatabaseError out of sendEvent and into the application's handler.
class Thrower : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw EDatabaseError(QStringLiteral("no such table: Companys"));
        return QObject::event(e);
    }
};

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT

    QTranslator m_translator;
    WidgetMessagePresenter m_widgets;

private slots:
    void initTestCase()
    {
        // Standard button captions such as "Да" and "Отмена" come from this Qt translation, so the
        // realBox tests need it installed before they run.
        QVERIFY(m_translator.load(QStringLiteral("qtbase_ru"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QApplication::installTranslator(&m_translator);
    }

    // Each test starts with the real widget presenter; the scripted tests replace it themselves.
    void init() { SetMessageBoxPresenter(&m_widgets); }
    void cleanup() { SetMessageBoxPresenter(nullptr); }

    void realBoxYesNoWithSecondDefault()
    {
        QString title, yesText, noText;
        bool noIsDefault = false;
        WhenBoxShows([&](QMessageBox* box) -> QAbstractButton* {
            title = box->windowTitle();
            yesText = ButtonText(box, QMessageBox::Yes);
            noText = ButtonText(box, QMessageBox::No);
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            return box->button(QMessageBox::Yes);
        });
        // The last argument 2 asks for the second button as default, which for Yes/No is No.
        // Clicking Yes must give mrYes.
        const int result = ShowMsg(QStringLiteral("Удалить?"), QString(), mkConfirmation, mbYesNo, 2);
        QCOMPARE(result, int(mrYes));
        QCOMPARE(title, QStringLiteral("Подтверждение"));
        QCOMPARE(yesText, QStringLiteral("Да"));
        QCOMPARE(noText, QStringLiteral("Нет"));
        QVERIFY(noIsDefault);
    }

    void realBoxCancelByEscape()
    {
        QString cancelText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        WhenBoxShows([&](QMessageBox* box) -> QAbstractButton* {
            cancelText = ButtonText(box, QMessageBox::Cancel);
            icon = box->icon();
            // Escape on a box that has a Cancel button triggers Cancel. The lambda then returns
            // null, so WhenBoxShows presses nothing more.
            QTest::keyClick(box, Qt::Key_Escape);
            return nullptr;
        });
        const int result = ShowPlatformBox(QStringLiteral("Сохранить введённые данные?"),
                                           QStringLiteral("Введённые данные не были сохранены"),
                                           MsgIcon::Question, mbYesNoCancel);
        QCOMPARE(result, int(mrCancel));
        QCOMPARE(cancelText, QStringLiteral("Отмена"));
        QCOMPARE(icon, QMessageBox::Question);
    }

    void realBoxBreaksLinesAtCarriageReturns()
    {
        QString shown;
        WhenBoxShows([&](QMessageBox* box) -> QAbstractButton* {
            shown = box->text();
            return box->button(QMessageBox::Ok);
        });
        ShowError(QStringLiteral("Ошибка сохранения файла!"), QStringLiteral("диск заполнен"));
        // ShowError places the detail after a blank line, under a separate "Ошибка:" line.
        QCOMPARE(shown, QStringLiteral("Ошибка сохранения файла!\n\nОшибка:\nдиск заполнен"));
    }

    void captionsAndIconsByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expectedCaption");
        QTest::addColumn<int>("icon");
        QTest::newRow("warning") << int(mkWarning) << ""
                                 << "Предупреждение" << int(MsgIcon::Exclamation);
        QTest::newRow("error") << int(mkError) << ""
                               << "Ошибка" << int(MsgIcon::Stop);
        QTest::newRow("information") << int(mkInformation) << ""
                                     << "Информация" << int(MsgIcon::Information);
        QTest::newRow("confirmation") << int(mkConfirmation) << ""
                                      << "Подтверждение" << int(MsgIcon::Question);
        QTest::newRow("plain") << int(mkPlain) << ""
                               << "" << int(MsgIcon::None);
        // A kind outside the known set behaves like plain: no caption and no icon.
        QTest::newRow("unknown kind is plain") << 17 << ""
                                               << "" << int(MsgIcon::None);
        QTest::newRow("given caption wins") << int(mkInformation) << "Свой"
                                            << "Свой" << int(MsgIcon::Information);
    }

    void captionsAndIconsByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, expectedCaption);
        QFETCH(int, icon);
        SequencePresenter presenter;
        SetMessageBoxPresenter(&presenter);
        // 99 is not a known button set and 7 is not a valid default index, so the recorded request
        // shows how both are normalised.
        ShowMsg(QStringLiteral("текст"), caption, kind, 99, 7);
        QCOMPARE(presenter.requests[0].caption, expectedCaption);
        QCOMPARE(int(presenter.requests[0].icon), icon);
        QCOMPARE(presenter.requests[0].buttons, mbOK);    // an unknown set means OK
        QCOMPARE(presenter.requests[0].defaultButton, 0); // an unknown default means the first
    }

    void boxThatCannotShowIsRetriedWithoutOwner()
    {
        SequencePresenter presenter;
        // mrNone means the box could not be shown; ShowMsg then asks again without an owner and
        // returns that second answer.
        presenter.results = {mrNone, mrNo};
        SetMessageBoxPresenter(&presenter);
        QCOMPARE(ShowMsg(QStringLiteral("?"), QString(), mkConfirmation, mbYesNo), int(mrNo));
        QCOMPARE(presenter.requests.size(), 2);
        QVERIFY(presenter.requests[0].withOwner);
        QVERIFY(!presenter.requests[1].withOwner);
    }

    void unexpectedResultIsAnError()
    {
        SequencePresenter presenter;
        // The retry answers 12, which is not a recognised result, so ShowMsg must throw instead of
        // returning it.
        presenter.results = {mrNone, 12};
        SetMessageBoxPresenter(&presenter);
        bool thrown = false;
        try {
            ShowMsg(QStringLiteral("?"));
        } catch (const EProgramError& e) {
            thrown = true;
            QCOMPARE(e.message(), QStringLiteral("MessageBox вернула непредвиденный результат! Result = 12"));
        }
        QVERIFY(thrown);
    }

    void globalHandlerLogsClassAndShowsMessage()
    {
        QTemporaryDir dir;
        QVERIFY(Log::Open(dir.filePath(QStringLiteral("log.txt"))));
        // Scripted to expect the database error text; its shown list is checked once the exception
        // has been handled.
        ScriptedMessages messages;
        messages.Expect(QStringLiteral("no such table: Companys"));
        auto* app = qobject_cast<TStatApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        Thrower thrower;
        QEvent event(QEvent::User);
        // The exception leaves sendEvent and is caught by TStatApplication's handler. That handler
        // must write two log entries and show one message.
        QCoreApplication::sendEvent(&thrower, &event); // the program goes on after it
        Log::Close();
        QFile file(dir.filePath(QStringLiteral("log.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The log is decoded as Windows-1251, so the Cyrillic expected text can match.
        const QString log = QTextCodec::codecForName("Windows-1251")->toUnicode(file.readAll());
        const int first = log.indexOf(QStringLiteral("!!! Во время выполнения программы произошла ошибка "
                                                     "(EDatabaseError) !!!\r\nno such table: Companys"));
        const int second = log.indexOf(
            QStringLiteral("!!! Во время выполнения программы произошла ошибка:\rno such table: Companys"));
        // The class-named entry, with CRLF, must come after other log content. The plain entry,
        // split by a bare CR, must follow it. The whole log is printed if the check fails.
        QVERIFY2(first > 0 && second > first, qPrintable(log));
        QCOMPARE(messages.shown.size(), 1);
        // The handler shows the error as a warning, not as an error box.
        QCOMPARE(messages.shown[0].caption, QStringLiteral("Предупреждение"));
    }
};

// The program's own application object, so that escaping exceptions reach its handler.
int main(int argc, char** argv)
{
    TStatApplication app(argc, argv);
    TestMessages test;
    // qExec runs the private slots in declaration order, with init and cleanup around each test
    // and its data rows.
    return QTest::qExec(&test, argc, argv);
}
#include "TestMessages.moc"
