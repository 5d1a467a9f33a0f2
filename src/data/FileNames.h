#pragma once

#include <QString>

// The program folder: where the program's fixed files (sys.mdb, templates/, trans/import/,
// help/) lie, ending in a separator. That is the executable's own folder when they lie
// beside it (a build tree or a portable folder), else the installed data folder
// "../share/stat3zk/" next to the executable's folder. Tests and the command line may point
// it elsewhere (a copy of the program folder) with SetProgramFolder.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);
// True when the fixed files come from the installed data folder: the program then never
// writes beside itself.
bool RunsInstalled();

// The user's own folders of the program, ending in a separator (not created here):
// $XDG_STATE_HOME/stat3zk/ (the log of an installed program) and $XDG_DATA_HOME/stat3zk/
// (an address classifier of the user's own).
QString UserStateFolder();
QString UserDataFolder();

// Opens the run's log: "log.txt" beside the program when the program runs from its own
// folder and may write there, otherwise in the user's state folder (created when missing).
// False when neither can be written: the log is then off for the run.
bool OpenProgramLog();

// The address classifier "kladr.mdb": beside the program, else in the user's data folder;
// empty when neither exists.
QString AddressClassifierPath();

// The user's temporary folder, ending in a separator.
QString TempFolder();

// folder + "temp_" + n + suffix for a random n that names no existing file; the working
// folder when folder is empty. The file is not created.
QString NewTempFileName(const QString& suffix, const QString& folder = QString());

// A new GUID in its braced upper-case form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
QString NewGuidString();

// Replaces the nine characters that file names cannot hold (" * / : < > ? \ |) by "_".
QString SanitizeFileName(const QString& text);

// A random number from 0 to 2147483646, as the working folder and temporary files are named.
int RandomFileNumber();
