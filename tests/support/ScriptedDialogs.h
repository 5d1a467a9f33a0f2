#pragma once

#include "files/UserDialogs.h"
#include "TestEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

// Answers the program's file dialogs and input box from a script, as ScriptedMessages
// answers message boxes. An unscripted question fails the running test (and is cancelled),
// and so does a scripted answer that was never asked for, when the fixture goes away.
class ScriptedDialogs : public IUserDialogs
{
public:
    ScriptedDialogs() { SetUserDialogs(this); }
    ~ScriptedDialogs() override
    {
        if (&UserDialogs() == this)
            SetUserDialogs(nullptr);
        QStringList pending;
        for (const QString& file : m_files)
            pending.append(QStringLiteral("file ") + file);
        for (const QString& input : m_inputs)
            pending.append(QStringLiteral("input ") + input);
        FailOnUnanswered("dialog", pending.join(QStringLiteral(" | ")));
    }

    // The next file dialog answers path; an empty path cancels it.
    void ExpectFile(const QString& path) { m_files.append(path); }
    // The next input box answers text; a null text cancels it.
    void ExpectInput(const QString& text) { m_inputs.append(text); }

    bool OpenFileName(const FileDialogRequest& request, QString* chosen) override
    {
        openRequests.append(request);
        return Answer(chosen);
    }
    bool SaveFileName(const FileDialogRequest& request, QString* chosen) override
    {
        saveRequests.append(request);
        return Answer(chosen);
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString* value) override
    {
        inputs.append({caption, prompt, *value});
        if (m_inputs.isEmpty()) {
            QTest::qFail("unexpected input box", __FILE__, __LINE__);
            return false;
        }
        const QString answer = m_inputs.takeFirst();
        if (answer.isNull())
            return false;
        *value = answer;
        return true;
    }

    struct Input
    {
        QString caption;
        QString prompt;
        QString offered;
    };
    QList<FileDialogRequest> openRequests;
    QList<FileDialogRequest> saveRequests;
    QList<Input> inputs;
    bool AllAnswered() const { return m_files.isEmpty() && m_inputs.isEmpty(); }

private:
    bool Answer(QString* chosen)
    {
        if (m_files.isEmpty()) {
            QTest::qFail("unexpected file dialog", __FILE__, __LINE__);
            return false;
        }
        const QString path = m_files.takeFirst();
        if (path.isEmpty())
            return false;
        *chosen = path;
        return true;
    }

    QList<QString> m_files;
    QList<QString> m_inputs;
};
