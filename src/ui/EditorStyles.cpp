/*
 * Colour and font helpers for editors and captions. Each change copies the widget's palette or
 * font, alters one role or flag and sets it back. So SetBackground changes only Base, the fill
 * behind typed text, and every other role stays as it was.
 */
#include "EditorStyles.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace EditorStyles {

QColor OptionalBackground()
{
    return QColor(251, 250, 230);
}

QColor FlashBackground()
{
    return QColor(Qt::red);
}

QColor Background(const QWidget* editor)
{
    return editor->palette().color(QPalette::Base);
}

void SetBackground(QWidget* editor, const QColor& color)
{
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, color);
    editor->setPalette(palette);
}

void MarkOptionalCaption(QLabel* caption)
{
    QFont font = caption->font();
    font.setItalic(true);
    caption->setFont(font);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, QColor(Qt::gray));
    caption->setPalette(palette);
}

void MarkOptionalEditor(QWidget* editor)
{
    SetBackground(editor, OptionalBackground());
}

} // namespace EditorStyles
