#include "foundation/Errors.h"
#include "foundation/Log.h"
#include "foundation/Messages.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

// The log's bytes and the error reporters that write into it.
class TestLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString LogPath() const { return m_dir.filePath(QStringLiteral("log.txt")); }

    QByteArray Bytes() const
    {
        QFile file(LogPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString Text() const { return QTextCodec::codecForName("Windows-1251")->toUnicode(Bytes()); }

private slots:
    void init() { QVERIFY(Log::Open(LogPath())); }
    void cleanup() { Log::Close(); }

    void entriesAreTimestampedCp1251WithCrLf()
    {
        WriteLog(QStringLiteral("Открывается файл"));
        WriteLogRaw(QStringLiteral("без времени"));
        LogQuery(QStringLiteral("SELECT 1"));
        Log::Close();

        const QByteArray bytes = Bytes();
        // Windows-1251: "Открывается" is one byte a letter, and no UTF-8 lead bytes appear.
        QVERIFY(bytes.contains(QByteArray("\xCE\xF2\xEA\xF0\xFB\xE2\xE0\xE5\xF2\xF1\xFF")));
        QVERIFY(!bytes.contains(QByteArray("\xD0\x9E")));
        // Every line break is CR LF.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));

        const QString stamp = QStringLiteral("\\[\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\]\r\n");
        const QRegularExpression shape(
            QStringLiteral("^") + stamp + QStringLiteral("\\*\\*\\* Программа запущена \\*\\*\\*\r\n\r\n") +
            stamp + QStringLiteral("Открывается файл\r\n\r\n") + QStringLiteral("без времени\r\n\r\n") +
            stamp + QStringLiteral("Выполнение запроса:\r\nSELECT 1\r\n\r\n") + stamp +
            QStringLiteral("\\*\\*\\* Завершение работы программы \\*\\*\\*\r\n\r\n$"));
        QVERIFY2(shape.match(Text()).hasMatch(), qPrintable(Text()));
    }

    void reopeningEmptiesTheLog()
    {
        WriteLog(QStringLiteral("первый запуск"));
        Log::Close();
        QVERIFY(Log::Open(LogPath()));
        QVERIFY(!Text().contains(QStringLiteral("первый запуск")));
    }

    void logThatCannotBeCreatedIsOff()
    {
        Log::Close();
        // A folder in the log's place: the file cannot be created, whoever runs the test.
        const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
        QVERIFY(QDir().mkpath(blocked));
        QVERIFY(!Log::Open(blocked));
        QVERIFY(!Log::IsOpen());
        WriteLog(QStringLiteral("ничего")); // does nothing, raises nothing
        ScriptedMessages messages;
        messages.Expect(QStringLiteral("сообщение"));
        ShowError(QStringLiteral("сообщение"));
    }

    void showErrorJoinsDetails_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("shown");
        QTest::newRow("details joined") << "B"
                                        << "A\r\rОшибка:\rB";
        QTest::newRow("blank details dropped") << "   "
                                               << "A";
        QTest::newRow("details kept untrimmed") << " B "
                                                << "A\r\rОшибка:\r B ";
    }

    void showErrorJoinsDetails()
    {
        QFETCH(QString, details);
        QFETCH(QString, shown);
        ScriptedMessages messages;
        messages.Expect(QStringLiteral("A"));
        ShowError(QStringLiteral("A"), details);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].text, shown);
        QCOMPARE(messages.shown[0].caption, QStringLiteral("Предупреждение"));
        QCOMPARE(messages.shown[0].icon, MsgIcon::Exclamation);
        QCOMPARE(messages.shown[0].buttons, mbOK);
        QVERIFY(Text().contains(QStringLiteral("!!! Во время выполнения программы произошла ошибка:\r") +
                                shown + QStringLiteral("\r\n\r\n")));
    }

    void fatalErrorStillClosesTheLog()
    {
        ScriptedMessages messages;
        messages.Expect(QStringLiteral("Конец"));
        SetFatalExitHandler([] {
            Log::Close();
            throw EFatalExit(QStringLiteral("exit"));
        });
        QVERIFY_THROWS_EXCEPTION(EFatalExit, FatalError(QStringLiteral("Конец")));
        SetFatalExitHandler(nullptr);
        QCOMPARE(messages.shown[0].caption, QStringLiteral("Фатальная ошибка"));
        QCOMPARE(messages.shown[0].icon, MsgIcon::Stop);
        const QString text = Text();
        QVERIFY(text.contains(
            QStringLiteral("!!! Во время выполнения программы произошла фатальная ошибка:\rКонец")));
        QVERIFY(text.endsWith(QStringLiteral("*** Завершение работы программы ***\r\n\r\n")));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "TestLog.moc"
