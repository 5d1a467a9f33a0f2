#pragma once

#include <QString>
#include <QVariant>

// The text of a value inside a generated statement: texts and dates trimmed and quoted
// with '' doubling, numbers with "." as the decimal point, booleans 1 and 0, and an empty
// text or null as NULL. Every value the program writes into SQL text goes through here.
QString SqlValue(const QVariant& value);

// The text trimmed; null when it is empty or made of "-" only ("---" means no value).
QVariant TextToVariant(const QString& text);
// A number written with a comma or a point; null when empty or unreadable.
QVariant TextToFloatVariant(const QString& text);
// The value as an integer, or fallback when it is null or not a number.
int VariantToIntDef(const QVariant& value, int fallback);

// Trims characters up to the blank at both ends, as the program's texts are trimmed.
QString TrimBlanks(const QString& text);
