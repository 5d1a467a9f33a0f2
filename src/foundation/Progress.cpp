/*
 * ProgressFactory returns the installed factory or a silent one. The silent factory makes a fresh
 * SilentProgress for each CreateProgress call and always returns the same long-lived instance from
 * SharedProgress. Because that shared display keeps its messages across Start calls, a reader sees
 * the messages of every operation run through it.
 */
#include "Progress.h"

#include <QStringList>

namespace {

class SilentProgressFactory : public IProgressFactory
{
public:
    std::unique_ptr<IProgress> CreateProgress() override { return std::make_unique<SilentProgress>(); }
    IProgress& SharedProgress() override { return m_shared; }

private:
    SilentProgress m_shared;
};

SilentProgressFactory g_silentFactory;
IProgressFactory* g_factory = nullptr;

} // namespace

void SetProgressFactory(IProgressFactory* factory)
{
    g_factory = factory;
}

IProgressFactory& ProgressFactory()
{
    return g_factory ? *g_factory : g_silentFactory;
}

// Start resets the caption, maximum, position and both flags but keeps earlier messages. The
// cancellable flag is ignored because this display is never cancelled.
void SilentProgress::Start(const QString& caption, int maximum, bool)
{
    m_caption = caption;
    m_maximum = maximum;
    m_position = 0;
    m_finished = false;
    m_failed = false;
}

// Step always reports that the operation is not cancelled. The position is not capped, so it can
// pass the maximum.
bool SilentProgress::Step()
{
    ++m_position;
    return true;
}

void SilentProgress::Finish(const QString& text)
{
    m_operation = text;
    m_finished = true;
}

// A Finish after this overwrites the operation text but leaves failed set, so the failure stays
// visible.
void SilentProgress::FinishWithError(const QString& text)
{
    m_messages.append(text);
    m_operation = QStringLiteral("Произошла ошибка во время выполнения");
    m_failed = true;
    m_finished = true;
}
