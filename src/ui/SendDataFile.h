#pragma once

class TMainForm;

// The command "Отправить по e-mail...": saves the data file without a success message and
// hands a new message with it attached to the desktop's mail program. A mail answer that
// the program does not know raises ESendMailError (for the global handler).
void SendDataFile(TMainForm& form);
