/*
 * Stops a line edit from taking characters it must not take. The filter is a child of the watched
 * object and also its event filter. Each printable key press without Ctrl, Alt or Meta goes to
 * Accepts, which checks the character lists and then whether the text after the key could still
 * become a match of the pattern. A refused key is swallowed, with a beep when asked. MatchesWhole
 * is a separate check of a finished text.
 */
#include "EntryFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

TEntryFilter::TEntryFilter(QObject* watched, QLineEdit* edit) : QObject(watched), m_edit(edit)
{
    watched->installEventFilter(this);
}

void TEntryFilter::SetPattern(const QRegularExpression& pattern, bool beep)
{
    m_pattern = pattern;
    m_beep = beep;
}

// The validator anchors the pattern and treats Intermediate as still possible, so pattern \d{3}
// lets "12" pass but not "12a".
bool TEntryFilter::CanLeadToMatch(const QRegularExpression& pattern, const QString& text)
{
    QRegularExpressionValidator validator(pattern);
    QString copy = text;
    int position = static_cast<int>(copy.size());
    return validator.validate(copy, position) != QValidator::Invalid;
}

bool TEntryFilter::MatchesWhole(const QRegularExpression& pattern, const QString& text)
{
    if (text.isEmpty() || pattern.pattern().isEmpty())
        return true;
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern.pattern()),
                              pattern.patternOptions())
        .match(text)
        .hasMatch();
}

bool TEntryFilter::Accepts(const QString& typed) const
{
    for (const QChar c : typed) {
        if (!m_allowed.isEmpty() && !m_allowed.contains(c))
            return false;
        if (m_refused.contains(c))
            return false;
    }
    if (m_pattern.pattern().isEmpty())
        return true;
    QString text = m_edit->text();
    int position = m_edit->cursorPosition();
    // Typed text replaces the selection: in "1234" with "23" selected, typing "9" gives "194".
    if (m_edit->hasSelectedText()) {
        position = m_edit->selectionStart();
        text.remove(position, m_edit->selectedText().size());
    }
    text.insert(position, typed);
    return CanLeadToMatch(m_pattern, text);
}

bool TEntryFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        // Only keys that type characters are judged; Backspace, Delete, arrows and the
        // shortcuts of the editor work as usual.
        const bool types = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (types && !Accepts(typed)) {
            if (m_beep && !m_pattern.pattern().isEmpty())
                QApplication::beep();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
