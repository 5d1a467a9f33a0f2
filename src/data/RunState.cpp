/*
 * Stores a run's state as key=value lines in the folder's state file and reads it back. Write
 * builds each line with Line and hands the whole text to QSaveFile, so the file on disk changes
 * only when commit succeeds. Read accepts a file only when it names a known kind and a 0/1
 * modified flag; otherwise the caller's state stays as it was.
 */
#include "RunState.h"

#include <QFile>
#include <QSaveFile>

namespace {

// A state file is a few short lines; anything larger is not one of ours.
constexpr qint64 kMaxStateSize = 64 * 1024;

QByteArray Line(const char* key, const QString& value)
{
    // One line per value: a line break inside a path would end the line early.
    QString text = value;
    // Both CR and LF become spaces, so the value stays on one line and Read's split on '\n' sees
    // it whole: "a\nb" is stored as "a b".
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return QByteArray(key) + '=' + text.toUtf8() + '\n';
}

} // namespace

bool TRunState::Write(const QString& folder) const
{
    QSaveFile file(folder + FileName());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(Line("kind", kind == Kind::Export ? QStringLiteral("export") : QStringLiteral("program")));
    file.write(Line("file", sourceFile));
    file.write(Line("modified", modified ? QStringLiteral("1") : QStringLiteral("0")));
    // An invalid time is written as an empty value, which Read parses back into an invalid
    // QDateTime.
    file.write(Line("changed", lastChange.isValid() ? lastChange.toString(Qt::ISODate) : QString()));
    return file.commit();
}

bool TRunState::Read(const QString& folder, TRunState* state)
{
    QFile file(folder + FileName());
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStateSize)
        return false;
    TRunState result;
    bool hasKind = false, hasModified = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const int equals = raw.indexOf('=');
        // This skips lines without '=', lines whose key is empty (equals at 0), and the empty
        // piece after the final newline.
        if (equals <= 0)
            continue;
        const QByteArray key = raw.left(equals);
        const QString value = QString::fromUtf8(raw.mid(equals + 1));
        if (key == "kind") {
            // An unknown kind leaves hasKind false and fails the whole read, even though kind
            // falls back to Program. A repeated key takes its last line.
            hasKind = value == QLatin1String("program") || value == QLatin1String("export");
            result.kind = value == QLatin1String("export") ? Kind::Export : Kind::Program;
        } else if (key == "file") {
            result.sourceFile = value;
        } else if (key == "modified") {
            hasModified = value == QLatin1String("1") || value == QLatin1String("0");
            result.modified = value == QLatin1String("1");
        } else if (key == "changed") {
            // A time that does not parse gives an invalid lastChange, not a failed read.
            result.lastChange = QDateTime::fromString(value, Qt::ISODate);
        }
    }
    if (!hasKind || !hasModified)
        return false;
    *state = result;
    return true;
}
