#pragma once

#include <QString>

// Folder of the program file, ending in a separator. Tests and the command line may point
// it elsewhere (a copy of the program folder) with SetProgramFolder.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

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
