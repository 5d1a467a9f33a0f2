/*
 * Test fixtures that take over the program's global hooks (message boxes, the clock, the
 * fatal-exit handler, the program folder, environment variables) for one scope and give them back
 * when destroyed. ScriptedMessages installs itself as the presenter and answers each box from a
 * queue of expectations. Any expectation left over is reported through FailOnUnanswered when the
 * fixture is destroyed. TestProgramFolder copies the built program folder into a temporary
 * directory and points the program at it. The remaining helpers locate, copy and read fixture
 * files.
 */
#include "TestEnvironment.h"

#include "data/FileNames.h"
#include "foundation/Clock.h"
#include "foundation/Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QtTest>

// The presenter that was active before is kept so the destructor can put it back.
ScriptedMessages::ScriptedMessages() : m_previous(MessageBoxPresenter())
{
    SetMessageBoxPresenter(this);
}

void FailOnUnanswered(const char* what, const QString& pending)
{
    if (pending.isEmpty())
        return;
    const QString text =
        QStringLiteral("%1 expected but never shown: %2").arg(QString::fromLatin1(what), pending);
    if (!QTest::currentTestFunction()) {
        // Outside any test function there is no test to fail: stop the program instead.
        qFatal("%s", qPrintable(text));
    }
    // A test that already failed has said what went wrong; its leftovers add nothing.
    if (!QTest::currentTestFailed())
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
}

ScriptedMessages::~ScriptedMessages()
{
    // The presenter is only handed back while this object is still the installed one. A presenter
    // set up later is left in place.
    if (MessageBoxPresenter() == this)
        SetMessageBoxPresenter(m_previous == this ? nullptr : m_previous);
    FailOnUnanswered("message box", PendingDescription());
}

void ScriptedMessages::Expect(const QString& textPart, int answer)
{
    m_expected.append({textPart, answer});
}

QString ScriptedMessages::PendingDescription() const
{
    QStringList parts;
    for (const Expected& e : m_expected)
        parts.append(e.textPart);
    return parts.join(QStringLiteral(" | "));
}

int ScriptedMessages::Present(const MessageBoxRequest& request)
{
    shown.append(request);
    if (onPresent)
        onPresent(request);
    const QList<MsgResult> buttons = ButtonsOf(request.buttons);
    // defaultButton is an index into the buttons. For example, buttons Yes, No with index 1 give
    // No, and an index out of range gives the first button.
    const int fallback = buttons.value(request.defaultButton, buttons.first());
    // Only the oldest expectation is compared. A box that matches a later one counts as unexpected
    // and leaves the queue unchanged.
    if (!m_expected.isEmpty() && request.text.contains(m_expected.first().textPart))
        return m_expected.takeFirst().answer;
    // With AllowAny set, an unexpected box is answered with the fallback and no failure.
    if (!m_allowAny)
        QTest::qFail(
            qPrintable(
                QStringLiteral("unexpected message box: «%1» (%2)").arg(request.text, request.caption)),
            __FILE__, __LINE__);
    return fallback;
}

FixedClock::~FixedClock()
{
    // Resets to the system clock rather than to an outer FixedClock, so nested clocks do not
    // restore each other.
    Clock::SetNow(nullptr);
}

void FixedClock::Set(const QDate& today)
{
    // Noon on that day, so the date stays the same under small time offsets.
    Clock::SetNow([today] { return QDateTime(today, QTime(12, 0)); });
}

// Records both the old value and whether the variable existed, because an empty value and an unset
// variable differ.
ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value)
    : m_name(name), m_saved(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_wasSet)
        qputenv(m_name.constData(), m_saved);
    else
        qunsetenv(m_name.constData());
}

namespace {
// Mirrors from into to. Any file whose path ends in "log.txt" is skipped, as is any executable
// without a suffix. The first file that fails to copy stops the walk with false.
bool CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!path.endsWith(QLatin1String("log.txt")) && it.fileInfo().isFile()) {
            if (it.fileInfo().isExecutable() && it.fileInfo().suffix().isEmpty())
                continue; // the program itself is not needed by tests in process
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!QFile::copy(path, target))
                return false;
        }
    }
    return true;
}
} // namespace

// A failed copy only warns, so a test may run on a partial folder. Fatal errors throw so a test
// can catch them.
TestProgramFolder::TestProgramFolder()
{
    if (!CopyTree(QStringLiteral(STAT3ZK_PROGRAM_DIR), m_dir.path()))
        qWarning("cannot copy the program folder");
    SetProgramFolder(m_dir.path());
    SetFatalExitHandler([] { throw EFatalExit(QStringLiteral("fatal error")); });
}

// Undoes the constructor's settings in reverse order.
TestProgramFolder::~TestProgramFolder()
{
    SetFatalExitHandler(nullptr);
    SetProgramFolder(QString());
}

QString TestProgramFolder::Path() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString ReadLogText(const QString& programFolder)
{
    QFile file(programFolder + QStringLiteral("log.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The log bytes are decoded as Windows-1251.
    return QTextCodec::codecForName("Windows-1251")->toUnicode(file.readAll());
}

QString SourceFixture(const QString& relativePath)
{
    return QStringLiteral(STAT3ZK_SOURCE_DIR) + QStringLiteral("/tests/") + relativePath;
}

QString BuiltFixture(const QString& name)
{
    return QStringLiteral(STAT3ZK_FIXTURES_DIR) + QLatin1Char('/') + name;
}

QString CopyInto(const QString& source, const QString& folder, const QString& newName)
{
    // The target keeps the source's file name unless newName is given. Any existing target is
    // removed because QFile::copy does not overwrite.
    const QString target = QDir(folder).filePath(newName.isEmpty() ? QFileInfo(source).fileName() : newName);
    QFile::remove(target);
    return QFile::copy(source, target) ? target : QString();
}
