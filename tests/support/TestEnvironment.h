#pragma once

#include "foundation/Messages.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Answers the program's message boxes from a script. Each box must be expected: an
// unexpected one fails the running test (and is answered with its default button).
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
