#include "data/FileNames.h"
#include "foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Where the program's own files are looked for and where its log goes: beside the program
// when it may write there, else in the user's state folder; the address classifier beside
// the program or in the user's data folder.
class TestProgramFolders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_program;
    QTemporaryDir m_home;

private slots:
    void init()
    {
        QVERIFY(m_program.isValid() && m_home.isValid());
        SetProgramFolder(m_program.path());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/state")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
    }
    void cleanup()
    {
        Log::Close();
        SetProgramFolder(QString());
        QDir(m_program.path()).removeRecursively();
        QDir().mkpath(m_program.path());
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
    }

    void userFoldersFollowXdg()
    {
        QCOMPARE(UserStateFolder(), m_home.path() + QStringLiteral("/state/stat3zk/"));
        QCOMPARE(UserDataFolder(), m_home.path() + QStringLiteral("/data/stat3zk/"));
        qputenv("XDG_STATE_HOME", "relative/path"); // not absolute: the default under the home folder
        QCOMPARE(UserStateFolder(), QDir::homePath() + QStringLiteral("/.local/state/stat3zk/"));
        QVERIFY(!RunsInstalled()); // a folder of its own is a portable program folder
    }

    void logBesideAWritableProgramFolder()
    {
        QVERIFY(OpenProgramLog());
        QCOMPARE(Log::FilePath(), ProgramFolder() + QStringLiteral("log.txt"));
        QVERIFY(!QFileInfo::exists(UserStateFolder()));
    }

    void logInTheStateFolderWhenTheProgramFolderRefusesIt()
    {
        // A log that cannot be created beside the program (here a folder in its way; a
        // read-only folder acts the same for an ordinary user).
        QVERIFY(QDir(m_program.path()).mkdir(QStringLiteral("log.txt")));
        QVERIFY(OpenProgramLog());
        QCOMPARE(Log::FilePath(), UserStateFolder() + QStringLiteral("log.txt"));
        WriteLog(QStringLiteral("запись"));
        Log::Close();
        QFile log(UserStateFolder() + QStringLiteral("log.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("*** "));
    }

    void logOffWhenNeitherCanBeWritten()
    {
        QVERIFY(QDir(m_program.path()).mkdir(QStringLiteral("log.txt")));
        QFile blocker(m_home.path() + QStringLiteral("/state"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the state folder should be
        blocker.close();
        QVERIFY(!OpenProgramLog());
        QVERIFY(!Log::IsOpen());
        WriteLog(QStringLiteral("nothing happens"));
    }

    void addressClassifierBesideTheProgramOrInTheUserFolder()
    {
        QCOMPARE(AddressClassifierPath(), QString());
        QVERIFY(QDir().mkpath(UserDataFolder()));
        QFile user(UserDataFolder() + QStringLiteral("kladr.mdb"));
        QVERIFY(user.open(QIODevice::WriteOnly));
        user.close();
        QCOMPARE(AddressClassifierPath(), UserDataFolder() + QStringLiteral("kladr.mdb"));
        QFile beside(ProgramFolder() + QStringLiteral("kladr.mdb"));
        QVERIFY(beside.open(QIODevice::WriteOnly));
        beside.close();
        QCOMPARE(AddressClassifierPath(), ProgramFolder() + QStringLiteral("kladr.mdb"));
    }
};

QTEST_GUILESS_MAIN(TestProgramFolders)
#include "TestProgramFolders.moc"
