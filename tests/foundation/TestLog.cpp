/*
 * Exercises the program's log file and the error reporters that write into it. Each test runs
 * against a fresh log in a temporary folder: init opens it, and cleanup closes it and gives the
 * clock back to the system. Tests that need a fixed time therefore close the log, install a clock
 * with Clock::SetNow and open the log again. The helpers read the file back as raw bytes or as
 * Windows-1251 text. The tests compare those bytes with what WriteLog, WriteLogRaw, LogQuery,
 * Log::Batch and the message reporters wrote, and ScriptedMessages answers the boxes.
 */
#include "foundation/Clock.h"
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
    // Always the same file of the temporary folder, so a test that closes and reopens the log
    // writes into the file it reads back.
    QString LogPath() const { return m_dir.filePath(QStringLiteral("log.txt")); }

    QByteArray Bytes() const
    {
        QFile file(LogPath());
        // A file that cannot be opened reads as no bytes instead of failing, so Text still works
        // when the log is off.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Decodes with the code page the log is written in, so the tests can compare against Cyrillic
    // literals directly.
    QString Text() const { return QTextCodec::codecForName("Windows-1251")->toUnicode(Bytes()); }

private slots:
    // Every test starts with the log open; if Open fails, the test fails before its body runs.
    void init() { QVERIFY(Log::Open(LogPath())); }
    void cleanup()
    {
        Log::Close();
        // An empty function returns the clock to system time, so a fixed time set by one test does
        // not leak into the next.
        Clock::SetNow({});
    }

    void entriesAreTimestampedCp1251WithCrLf()
    {
        WriteLog(QStringLiteral("Открывается файл"));
        WriteLogRaw(QStringLiteral("без времени"));
        LogQuery(QStringLiteral("SELECT 1"));
        // Closing writes the closing banner, which the pattern below expects as the last entry.
        Log::Close();

        const QByteArray bytes = Bytes();
        // Windows-1251: "Открывается" is one byte a letter, and no UTF-8 lead bytes appear.
        QVERIFY(bytes.contains(QByteArray("\xCE\xF2\xEA\xF0\xFB\xE2\xE0\xE5\xF2\xF1\xFF")));
        QVERIFY(!bytes.contains(QByteArray("\xD0\x9E")));
        // Every line break is CR LF.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));

        // Only the shape of a stamp is checked, because the real clock is in use: a bracketed
        // day.month.year and time on a line of its own.
        const QString stamp = QStringLiteral("\\[\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\]\r\n");
        // The whole file must match in order: the opening banner, the stamped entry, the raw entry
        // without a stamp, and the query heading with its statement. The closing banner comes
        // last, and each entry is followed by an empty CR LF line.
        const QRegularExpression shape(
            QStringLiteral("^") + stamp + QStringLiteral("\\*\\*\\* Программа запущена \\*\\*\\*\r\n\r\n") +
            stamp + QStringLiteral("Открывается файл\r\n\r\n") + QStringLiteral("без времени\r\n\r\n") +
            stamp + QStringLiteral("Выполнение запроса:\r\nSELECT 1\r\n\r\n") + stamp +
            QStringLiteral("\\*\\*\\* Завершение работы программы \\*\\*\\*\r\n\r\n$"));
        // On failure the decoded log is printed, so the mismatch can be seen.
        QVERIFY2(shape.match(Text()).hasMatch(), qPrintable(Text()));
    }

    // The stamp of one second is reused for the next entries of that second; a new second
    // gets its own, whether the minute, the day and the year change with it or not.
    void entriesOfOneSecondAndOfTheNext()
    {
        // Closed and reopened, so that the opening banner is also stamped by the fixed clock.
        Log::Close();
        // The time is 23:59:59.010 on the last day of the year. The steps below cross a second, a
        // minute, a day and a year together.
        QDateTime now(QDate(2024, 12, 31), QTime(23, 59, 59, 10));
        // The lambda captures now by reference, so each later assignment moves the log's clock
        // without another SetNow.
        Clock::SetNow([&now] { return now; });
        QVERIFY(Log::Open(LogPath()));
        // The time is 59.910 ms past the minute, still the banner's second, so the next entry's
        // stamp text repeats 23:59:59.
        now = now.addMSecs(900);
        WriteLog(QStringLiteral("Ёлка"));
        // WriteLogRaw writes no stamp at all, even for a new entry.
        WriteLogRaw(QStringLiteral("ещё"));
        // Adding 100 ms to 23:59:59.910 gives 00:00:00.010 of the next day, so the query is
        // stamped 01.01.2025 00:00:00.
        now = now.addMSecs(100);
        LogQuery(QStringLiteral("DELETE FROM Лицензии"));
        now = now.addSecs(1);
        // The time is now 00:00:01. The raw entry stays unstamped, and the stamped entry after it
        // carries the new second.
        WriteLogRaw(QStringLiteral("ёж"));
        WriteLog(QStringLiteral("Ёж"));
        // Adding 60 s gives 00:01:01, which only the closing banner's stamp shows.
        now = now.addSecs(60);
        Log::Close();

        // The closing banner is encoded through the codec rather than spelled out, so the
        // expectation follows whatever that banner's text is.
        const QByteArray expected = QByteArray("[31.12.2024 23:59:59]\r\n"
                                               "*** \xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 "
                                               "\xE7\xE0\xEF\xF3\xF9\xE5\xED\xE0 ***\r\n\r\n"
                                               "[31.12.2024 23:59:59]\r\n\xA8\xEB\xEA\xE0\r\n\r\n"
                                               "\xE5\xF9\xB8\r\n\r\n"
                                               "[01.01.2025 00:00:00]\r\n"
                                               "\xC2\xFB\xEF\xEE\xEB\xED\xE5\xED\xE8\xE5 "
                                               "\xE7\xE0\xEF\xF0\xEE\xF1\xE0:\r\n"
                                               "DELETE FROM \xCB\xE8\xF6\xE5\xED\xE7\xE8\xE8\r\n\r\n"
                                               "\xB8\xE6\r\n\r\n"
                                               "[01.01.2025 00:00:01]\r\n\xA8\xE6\r\n\r\n"
                                               "[01.01.2025 00:01:01]\r\n") +
                                    QTextCodec::codecForName("Windows-1251")
                                        ->fromUnicode(QStringLiteral("*** Завершение работы программы ***")) +
                                    "\r\n\r\n";
        // The bytes are compared exactly, so any change to stamps, separators or encoding fails
        // here.
        QCOMPARE(Bytes(), expected);
    }

    // With the system clock the stamp is the local time of the moment of writing.
    void stampIsTheLocalTime()
    {
        // Uses the log's stamp format, so the whole line can be compared as a string.
        const QString format = QStringLiteral("[dd.MM.yyyy hh:mm:ss]");
        // The entry is written between the two readings. Its stamp equals one of them, even when a
        // second boundary falls in between.
        const QString before = QDateTime::currentDateTime().toString(format);
        WriteLog(QStringLiteral("сейчас"));
        const QString after = QDateTime::currentDateTime().toString(format);
        const QStringList lines = Text().split(QStringLiteral("\r\n"));
        // The stamp is the line just before the entry's text, and index > 0 guarantees that line
        // exists.
        const int index = lines.indexOf(QStringLiteral("сейчас"));
        QVERIFY(index > 0);
        const QString stamp = lines.at(index - 1);
        QVERIFY2(stamp == before || stamp == after, qPrintable(stamp + " " + before + " " + after));
    }

    // A statement given in pieces is the same entry as the statement written whole, and a text
    // written again and again comes out as it is at each time, also after it changed.
    void piecesAndRepeatedTexts()
    {
        Log::Close();
        // A fixed clock makes every stamp identical, so the two runs below can be compared byte
        // for byte.
        Clock::SetNow([] { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); });
        QVERIFY(Log::Open(LogPath()));
        // Only the bytes after the opening banner are compared.
        const qsizetype before = Bytes().size();
        const QStringList parts = {QStringLiteral("INSERT INTO Лицензии (Имя, Код) VALUES ("),
                                   QStringLiteral(", "), QStringLiteral(")")};
        // Three parts around two values join as part, value, part, value, part. The second run
        // writes that same statement whole.
        LogQuery(parts, {QStringLiteral("'Ёж'"), QStringLiteral("NULL")});
        LogQuery(parts, {QStringLiteral("'€'"), QStringLiteral("2")});
        // One part and no values give the part alone.
        LogQuery(QStringList{QStringLiteral("DELETE FROM Лицензии")}, {});
        // The same QString is written several times, and the log must show its content as it is at
        // each call.
        QString outcome = QStringLiteral(" * Запрос (1)");
        WriteLogRaw(outcome);
        WriteLogRaw(outcome);
        // Index 11 is the digit inside the parentheses, so the text becomes " * Запрос (2)".
        outcome[11] = QLatin1Char('2');
        WriteLogRaw(outcome);
        // Chopping three characters removes "(2)" and keeps the trailing space, which the end
        // check below expects.
        outcome.chop(3);
        WriteLogRaw(outcome);
        const QByteArray pieces = Bytes().mid(before);

        // Reopening empties the file, so the whole-statement run starts after a fresh banner at
        // the same clock.
        Log::Close();
        QVERIFY(Log::Open(LogPath()));
        const qsizetype start = Bytes().size();
        LogQuery(QStringLiteral("INSERT INTO Лицензии (Имя, Код) VALUES ('Ёж', NULL)"));
        LogQuery(QStringLiteral("INSERT INTO Лицензии (Имя, Код) VALUES ('€', 2)"));
        LogQuery(QStringLiteral("DELETE FROM Лицензии"));
        WriteLogRaw(QStringLiteral(" * Запрос (1)"));
        WriteLogRaw(QStringLiteral(" * Запрос (1)"));
        WriteLogRaw(QStringLiteral(" * Запрос (2)"));
        WriteLogRaw(QStringLiteral(" * Запрос "));
        const QByteArray whole = Bytes().mid(start);
        QCOMPARE(pieces, whole);
        // The euro sign is inside the code page, so a single byte sits between its quotes.
        QVERIFY(whole.contains("'\x88'"));
        // The kept trailing space appears just before the final CR LF CR LF.
        QVERIFY(whole.endsWith(" * \xC7\xE0\xEF\xF0\xEE\xF1 \r\n\r\n"));
    }

    // Every text is written exactly as the Windows-1251 codec writes it, characters outside
    // the code page and broken surrogates included.
    void textIsWrittenAsTheCodecWritesIt_data()
    {
        QTest::addColumn<QString>("text");
        QString every;
        // Holds all 63488 UTF-16 units outside the surrogate range, U+0000 included. Skipping
        // D800–DFFF keeps pairs from forming by accident.
        for (int code = 0xFFFF; code >= 0; --code)
            if (code < 0xD800 || code > 0xDFFF)
                every.append(QChar(static_cast<char16_t>(code)));
        QTest::newRow("every character but the surrogates") << every;
        QTest::newRow("outside the code page") << QStringLiteral("€ № ‰ ¤ 中 ā ǅ");
        QTest::newRow("surrogate pair") << QStringLiteral("до \U0001F600 после");
        // A high surrogate with nothing after it, as the last unit of the text.
        QTest::newRow("lone high surrogate at the end") << (QStringLiteral("конец ") + QChar(0xD83D));
        QTest::newRow("lone low surrogate inside")
            << (QStringLiteral("а") + QChar(0xDE00) + QStringLiteral("б"));
    }

    void textIsWrittenAsTheCodecWritesIt()
    {
        QFETCH(QString, text);
        const qsizetype before = Bytes().size();
        // The entry that follows shows that an odd text does not disturb the next one. After the
        // text's separator, one letter and its own separator must come.
        WriteLogRaw(text);
        WriteLogRaw(QStringLiteral("Ж"));
        const QByteArray written = Bytes().mid(before);
        QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
        // The expectation is whatever the codec itself produces for the text, replacements
        // included, followed by the two entry endings.
        QCOMPARE(written, codec->fromUnicode(text) + "\r\n\r\n\xC6\r\n\r\n");
    }

    // Entries of a batch reach the file together when the outermost batch ends, in order,
    // and the same bytes as without a batch.
    void batchHoldsEntriesUntilItEnds()
    {
        WriteLog(QStringLiteral("до пакета"));
        // Snapshot taken before the batch. Nothing may be added to it until the outer batch ends.
        const QByteArray before = Bytes();
        {
            Log::Batch outer;
            LogQuery(QStringLiteral("INSERT INTO Лицензии (Имя) VALUES ('Ёж')"));
            {
                Log::Batch inner;
                WriteLogRaw(QStringLiteral(" * Запрос выполнен успешно"));
                // Ending the inner batch writes nothing; only the outermost End flushes, as the
                // comparison below checks.
                inner.End();
            }
            QCOMPARE(Bytes(), before);
            outer.End();
            QVERIFY(Bytes().size() > before.size());
        }
        const QString text = Text();
        QVERIFY(text.endsWith(
            QStringLiteral("Выполнение запроса:\r\nINSERT INTO Лицензии (Имя) VALUES ('Ёж')\r\n\r\n"
                           " * Запрос выполнен успешно\r\n\r\n")));
        // The entry written before the batch stays ahead of the batch's entries.
        QVERIFY(text.indexOf(QStringLiteral("до пакета")) < text.indexOf(QStringLiteral("INSERT")));
    }

    // What the user can see is never ahead of the log: held entries go to the file before a
    // box is shown, when a batch is left by an exception, past the batch's size and when
    // the log closes.
    void heldEntriesAreWrittenBeforeTheyCanBeMissed_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("message box") << "box";
        QTest::newRow("error box") << "error";
        QTest::newRow("exception leaving the batch") << "exception";
        QTest::newRow("held entries past the batch's size") << "size";
        QTest::newRow("log closed within a batch") << "close";
    }
    void heldEntriesAreWrittenBeforeTheyCanBeMissed()
    {
        QFETCH(QString, moment);
        // AllowAny accepts whatever box appears, and onPresent reads the log file at the moment
        // each box is presented.
        ScriptedMessages messages;
        messages.AllowAny();
        QStringList logAtBox;
        messages.onPresent = [&](const MessageBoxRequest&) { logAtBox.append(Text()); };
        const QString entry = QStringLiteral("Запись пакета");
        try {
            // The entry is held by the batch, so it can reach the file only by the route this row
            // tests.
            Log::Batch batch;
            WriteLog(entry);
            if (moment == QLatin1String("box")) {
                ShowMsg(QStringLiteral("Вопрос"), QString(), mkConfirmation, mbOK);
            } else if (moment == QLatin1String("error")) {
                ShowError(QStringLiteral("Сбой записи"));
            } else if (moment == QLatin1String("exception")) {
                // The exception leaves the batch without End, through its destructor. The empty
                // catch below lets the checks still run.
                throw EProgramError(QStringLiteral("сбой"));
            } else if (moment == QLatin1String("size")) {
                // A thousand statements of over 200 bytes each pass 150000 bytes. The file can
                // hold that much inside the batch only if the batch flushes once its held entries
                // exceed its size.
                const QString statement =
                    QStringLiteral("UPDATE GeolJob SET Comment = '%1'").arg(QString(200, u'ж'));
                for (int i = 0; i < 1000; ++i)
                    LogQuery(statement);
                QVERIFY(Text().contains(entry));
                QVERIFY(Bytes().size() > 150000);
            } else {
                // Closing inside a batch must write the held entry before the closing banner.
                Log::Close();
                QVERIFY(Text().endsWith(QStringLiteral("*** Завершение работы программы ***\r\n\r\n")));
            }
            // Ends the batch after whatever this row did. For close, the log is already closed by
            // then.
            batch.End();
        } catch (const EProgramError&) {
        }
        QVERIFY(Text().contains(entry));
        if (moment == QLatin1String("box") || moment == QLatin1String("error")) {
            // Exactly one box was shown, and the log already held the entry when it appeared.
            QCOMPARE(logAtBox.size(), 1);
            QVERIFY(logAtBox.first().contains(entry));
            // The error entry is in the log before its box appears. The heading and the message
            // are joined by a bare CR.
            if (moment == QLatin1String("error"))
                QVERIFY(logAtBox.first().contains(QStringLiteral("произошла ошибка:\rСбой записи\r\n\r\n")));
        }
    }

    // Open truncates the file, so a previous run's entries are gone.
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
        // A directory now sits where the file would go.
        QVERIFY(QDir().mkpath(blocked));
        // Open reports the failure and leaves the log off, and no writing call may fail because of
        // it.
        QVERIFY(!Log::Open(blocked));
        QVERIFY(!Log::IsOpen());
        WriteLog(QStringLiteral("ничего")); // does nothing, raises nothing
        ScriptedMessages messages;
        messages.Expect(QStringLiteral("сообщение"));
        // ShowError must still show its box when there is no log to write to.
        ShowError(QStringLiteral("сообщение"));
    }

    void showErrorJoinsDetails_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("shown");
        // Message and details are joined by bare CRs: the message, an empty line, the heading
        // "Ошибка:", then the details.
        QTest::newRow("details joined") << "B"
                                        << "A\r\rОшибка:\rB";
        // Details that are only blanks leave the message alone.
        QTest::newRow("blank details dropped") << "   "
                                               << "A";
        // Details that are not blank keep their spaces, so blankness is tested without trimming.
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
        // The log holds the same text as the box, after the error heading and a bare CR.
        QVERIFY(Text().contains(QStringLiteral("!!! Во время выполнения программы произошла ошибка:\r") +
                                shown + QStringLiteral("\r\n\r\n")));
    }

    void fatalErrorStillClosesTheLog()
    {
        ScriptedMessages messages;
        messages.Expect(QStringLiteral("Конец"));
        // Stands in for the program's exit: it closes the log and throws, so the test process
        // keeps running.
        SetFatalExitHandler([] {
            Log::Close();
            throw EFatalExit(QStringLiteral("exit"));
        });
        // FatalError shows its box and writes its entry, then the handler closes the log, and the
        // exception comes out of FatalError.
        QVERIFY_THROWS_EXCEPTION(EFatalExit, FatalError(QStringLiteral("Конец")));
        // Clears the handler, so later code does not close the log or throw.
        SetFatalExitHandler(nullptr);
        QCOMPARE(messages.shown[0].caption, QStringLiteral("Фатальная ошибка"));
        QCOMPARE(messages.shown[0].icon, MsgIcon::Stop);
        const QString text = Text();
        QVERIFY(text.contains(
            QStringLiteral("!!! Во время выполнения программы произошла фатальная ошибка:\rКонец")));
        // The closing banner written by the handler is the last entry, after the fatal error
        // entry.
        QVERIFY(text.endsWith(QStringLiteral("*** Завершение работы программы ***\r\n\r\n")));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "TestLog.moc"
