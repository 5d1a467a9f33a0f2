#pragma once

#include <QDate>
#include <QString>

// What the company editor proposes for a typed text when the user leaves one of its editors.
enum TCorrectionKind
{
    ckNone = 0,
    ckName = 1,       // Name: no quotes, no leading legal form
    ckContactJob = 2, // ContactPersJob: abbreviated jobs written out
    ckArea = 3,       // PostalArea: "обл." dropped, "Респ." written out
    ckDistrict = 4,   // PostalDistrict: "р-н", "район" dropped
    ckCity = 5,       // PostalCity: leading "г." dropped
    ckStreet = 6      // PostalStreet: leading "ул." dropped
};

// The corrected form of text for its kind, or an empty text when the trimmed text needs no
// change. The passes repeat until one leaves the text as it was.
QString SuggestCorrection(int kind, const QString& text);

// The reporting year the company's year is checked against on date today: the current year
// from September to December, the previous one from January to May, none (0) in summer.
int CheckingYear(const QDate& today);
