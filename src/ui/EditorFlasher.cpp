/*
 * Flash saves the editor's palette, paints step 0 at once and starts a 100 ms timer. Step then
 * alternates red and the saved palette, so steps 0 to 3 give two red flashes. Stop is run first by
 * each Flash; it halts the timer and restores the palette.
 */
#include "EditorFlasher.h"

#include "EditorStyles.h"
#include "foundation/Guarded.h"

#include <QWidget>

TEditorFlasher::TEditorFlasher(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, Guarded([this] { Step(); }));
}

void TEditorFlasher::Flash(QWidget* editor)
{
    Stop();
    m_editor = editor;
    m_palette = editor->palette();
    m_step = 0;
    Step();
    m_timer.start();
}

void TEditorFlasher::Stop()
{
    m_timer.stop();
    if (m_editor)
        m_editor->setPalette(m_palette);
    m_editor = nullptr;
}

void TEditorFlasher::Step()
{
    // Red, own colour, red, own colour.
    if (!m_editor || m_step > 3) {
        m_timer.stop();
        return;
    }
    if (m_step % 2 == 0)
        EditorStyles::SetBackground(m_editor, EditorStyles::FlashBackground());
    else
        m_editor->setPalette(m_palette);
    m_editor->repaint();
    // Flash's direct call plus three timer ticks reach step 4, which stops the timer.
    if (++m_step > 3)
        m_timer.stop();
}
