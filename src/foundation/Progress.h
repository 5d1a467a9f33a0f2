#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Progress of a long operation (conversion, import, report). The GUI shows it in the
// progress window; the command line writes it to a terminal; tests and headless runs
// may ignore it. Calling order: Start, then SetOperation/Step/AddMessage, then Finish,
// FinishWithError or CloseNow (FinishWithError may be followed by Finish).
class IProgress
{
public:
    virtual ~IProgress() = default;
    virtual void Start(const QString& caption, int maximum, bool cancellable) = 0;
    virtual void SetOperation(const QString& text) = 0;
    // Advances by one and lets the user interface breathe; false once the user cancelled.
    virtual bool Step() = 0;
    virtual void AddMessage(const QString& text) = 0;
    virtual void Finish(const QString& text) = 0;
    virtual void FinishWithError(const QString& text) = 0;
    virtual void CloseNow() = 0;
};

// Makes progress displays. The GUI installs one that makes progress windows.
class IProgressFactory
{
public:
    virtual ~IProgressFactory() = default;
    // A private display for one operation (each report makes its own).
    virtual std::unique_ptr<IProgress> CreateProgress() = 0;
    // The shared display of conversion and import, made anew when the previous one was closed.
    virtual IProgress& SharedProgress() = 0;
};

void SetProgressFactory(IProgressFactory* factory);
IProgressFactory& ProgressFactory();

// A display that shows nothing and is never cancelled; it remembers what it was told,
// which the command line and tests read back.
class SilentProgress : public IProgress
{
public:
    void Start(const QString& caption, int maximum, bool cancellable) override;
    void SetOperation(const QString& text) override { m_operation = text; }
    bool Step() override;
    void AddMessage(const QString& text) override { m_messages.append(text); }
    void Finish(const QString& text) override;
    void FinishWithError(const QString& text) override;
    void CloseNow() override { m_finished = true; }

    QString caption() const { return m_caption; }
    QString operation() const { return m_operation; }
    QStringList messages() const { return m_messages; }
    int position() const { return m_position; }
    int maximum() const { return m_maximum; }
    bool finished() const { return m_finished; }
    bool failed() const { return m_failed; }

protected:
    QString m_caption;
    QString m_operation;
    QStringList m_messages;
    int m_position = 0;
    int m_maximum = 0;
    bool m_finished = false;
    bool m_failed = false;
};
