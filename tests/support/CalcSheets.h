#pragma once

#include <QMap>
#include <QString>

// The cells of every sheet of a workbook as LibreOffice Calc reads them: CSV text (UTF-8)
// by sheet name, converted headless into folder with a profile of its own there. Empty when
// Calc could not convert the workbook.
QMap<QString, QString> CalcSheets(const QString& workbook, const QString& folder);
