#pragma once

#include <QDateTime>
#include <QString>

// What a working folder says about the run that uses it, kept in "session.ini" beside the
// working database and rewritten (complete or not at all) whenever it changes. A later
// start reads it from the folder of a run that died to decide whether there is unsaved
// work to offer back.
struct TRunState
{
    enum class Kind
    {
        Program, // the windowed program: its unsaved work may be restored
        Export   // a command-line export: it never holds the user's work
    };

    Kind kind = Kind::Program;
    QString sourceFile;    // the data file the work is saved to; empty for a new file
    bool modified = false; // the working database holds changes no data file has
    QDateTime lastChange;  // when the working database last changed

    static QString FileName() { return QStringLiteral("session.ini"); }

    // Writes the state into folder (ending in a separator); false when that failed.
    bool Write(const QString& folder) const;
    // Reads the state of folder; false when there is none or it cannot be read.
    static bool Read(const QString& folder, TRunState* state);
};
