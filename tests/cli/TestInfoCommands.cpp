/*
 * Runs the built program as a child process with each info argument. It checks the expected lines
 * on standard output, an empty error output, and a normal exit with code 0. The data function
 * pairs each argument with the lines it must print. The test function removes the display
 * variables from the environment before starting the process.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// "--help" and "--version" of the program itself: printed in Russian, exit code 0, and no
// display needed (no DISPLAY and no QT_QPA_PLATFORM, where Qt would abort a window program).
class TestInfoCommands : public QObject
{
    Q_OBJECT
private slots:
    void printsWithoutADisplay_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("expected");
        // The long form is checked for the heading and each usage line, while the short -h form is
        // checked for its heading only.
        QTest::newRow("usage") << "--help"
                               << QStringList{QStringLiteral("Использование:"),
                                              QStringLiteral("stat3zk --export-form ФАЙЛ_ДАННЫХ КНИГА.xlsx"),
                                              QStringLiteral("stat3zk --export-summary"),
                                              QStringLiteral("stat3zk --version")};
        QTest::newRow("usage, short") << "-h" << QStringList{QStringLiteral("Использование:")};
        QTest::newRow("versions") << "--version"
                                  << QStringList{QStringLiteral("Статистика 3-ЖК 2.4"),
                                                 QStringLiteral("Формат файлов данных: 3zk (версия 2.4)")};
    }
    void printsWithoutADisplay()
    {
        QFETCH(QString, argument);
        QFETCH(QStringList, expected);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // WAYLAND_DISPLAY is removed too, so neither an X11 nor a Wayland display is reachable.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(STAT3ZK_EXECUTABLE), {argument});
        // A hanging program fails here after 60 seconds instead of blocking the run.
        QVERIFY(program.waitForFinished(60000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        for (const QString& text : expected)
            QVERIFY2(out.contains(text), qPrintable(out));
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestInfoCommands)
#include "TestInfoCommands.moc"
