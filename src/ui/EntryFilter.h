#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QString>

class QLineEdit;

// Refuses keystrokes in a text editor as they are typed: characters outside an allowed set,
// characters in a refused set, or (for an entry pattern) a character after which the entry
// could no longer match. Pasted text is not filtered here; the editor checks the whole
// entry when it is left.
class TEntryFilter : public QObject
{
    Q_OBJECT
public:
    // Watches keys sent to watched (the editor, or the drop-down holding it) and judges them
    // against the text of edit.
    TEntryFilter(QObject* watched, QLineEdit* edit);

    void SetPattern(const QRegularExpression& pattern, bool beep);
    void SetAllowedChars(const QString& chars) { m_allowed = chars; }
    void SetRefusedChars(const QString& chars) { m_refused = chars; }

    // True when text is the start of an entry the pattern could still accept.
    static bool CanLeadToMatch(const QRegularExpression& pattern, const QString& text);
    // True when the whole text matches; an empty entry always passes.
    static bool MatchesWhole(const QRegularExpression& pattern, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Accepts(const QString& typed) const;

    QLineEdit* m_edit;
    QRegularExpression m_pattern;
    bool m_beep = true;
    QString m_allowed;
    QString m_refused;
};
