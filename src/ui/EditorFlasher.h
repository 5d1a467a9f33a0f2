#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QTimer>

class QWidget;

// Draws the eye to an editor whose entry is refused: twice its background turns red and
// back, 100 ms each, on a timer so the window keeps answering. A new flash first gives the
// previous editor its own colours back.
class TEditorFlasher : public QObject
{
    Q_OBJECT
public:
    explicit TEditorFlasher(QObject* parent = nullptr);

    void Flash(QWidget* editor);
    // Ends a running flash, the editor's own colours restored.
    void Stop();

private:
    void Step();

    QTimer m_timer;
    QPointer<QWidget> m_editor;
    QPalette m_palette;
    int m_step = 0;
};
