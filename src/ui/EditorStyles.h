#pragma once

#include <QColor>

class QLabel;
class QWidget;

// Looks shared by the program's editors.
namespace EditorStyles {

// Light cream behind the editors of optional fields.
QColor OptionalBackground();
// The colour a required editor flashes in when it was left empty.
QColor FlashBackground();

// The editor's own background colour (what it returns to after a flash).
QColor Background(const QWidget* editor);
void SetBackground(QWidget* editor, const QColor& color);

// Grey italic caption and cream editor of an optional field.
void MarkOptionalCaption(QLabel* caption);
void MarkOptionalEditor(QWidget* editor);

} // namespace EditorStyles
