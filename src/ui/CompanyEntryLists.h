#pragma once

#include <QStringList>

// Entries offered by the drop-downs of the company editor; the user may type any other text.
namespace CompanyEntryLists {

QStringList LegalForms();   // in the order the list shows them
QStringList ContactJobs();  // jobs of the person responsible for the form
QStringList DirectorJobs(); // jobs of the head of the organisation
QStringList ActivityCodes();

} // namespace CompanyEntryLists
