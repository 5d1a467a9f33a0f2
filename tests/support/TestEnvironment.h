#pragma once

#include "foundation/Messages.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <utility>

// Fails the running test when a scripted answer was never asked for: an expected box or
// dialog that did not appear. Every scripted fixture calls it when it goes away, which is at
// the latest in the test's cleanup, so no test can end on an unchecked expectation.
void FailOnUnanswered(const char* what, const QString& pending);

// Answers the program's message boxes from a script. Each box must be expected: an
// unexpected one fails the running test (and is answered with its default button), and so
// does an expected one that never appeared, when the fixture goes away.
class ScriptedMessages : public IMessageBoxPresenter
{
public:
    ScriptedMessages();
    ~ScriptedMessages() override;

    // The next box whose text contains textPart is answered with answer.
    void Expect(const QString& textPart, int answer = mrOK);
    // Every box is answered with its default button and recorded, none fails the test.
    void AllowAny() { m_allowAny = true; }

    int Present(const MessageBoxRequest& request) override;

    QList<MessageBoxRequest> shown; // every box presented, in order
    // Called as each box is presented, before it is answered (to look at what the user
    // could see beside it, such as the log on disk).
    std::function<void(const MessageBoxRequest&)> onPresent;
    bool AllAnswered() const { return m_expected.isEmpty(); }
    QString PendingDescription() const;

private:
    struct Expected
    {
        QString textPart;
        int answer;
    };
    QList<Expected> m_expected;
    bool m_allowAny = false;
    IMessageBoxPresenter* m_previous = nullptr;
};

// Today's date as the program reads it, fixed while this lives; the system clock afterwards.
class FixedClock
{
public:
    explicit FixedClock(const QDate& today) { Set(today); }
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
    void Set(const QDate& today);
};

// Puts a value back when the scope ends, however the test leaves it.
template <typename T> class Restore
{
public:
    Restore(T& variable, T value) : m_variable(variable), m_saved(variable) { m_variable = std::move(value); }
    ~Restore() { m_variable = m_saved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& m_variable;
    T m_saved;
};

// Sets an environment variable for one scope and restores it (or its absence) afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    QByteArray m_name;
    QByteArray m_saved;
    bool m_wasSet = false;
};

// A private copy of the built program folder (databases, templates, transformations) that
// the program under test takes as its own, so tests never share a log or a working file.
// A fatal error throws EFatalExit instead of ending the test process.
class TestProgramFolder
{
public:
    TestProgramFolder();
    ~TestProgramFolder();

    QString Path() const; // ends with '/'
    bool IsValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

// Reads the whole log of the running program folder as Unicode text.
QString ReadLogText(const QString& programFolder);

// Path of a test fixture under tests/ in the source tree, or under the build's fixtures.
QString SourceFixture(const QString& relativePath);
QString BuiltFixture(const QString& name);

// Copies a file into a folder; returns the new path (empty on failure).
QString CopyInto(const QString& source, const QString& folder, const QString& newName = QString());
