/*
 * Converts a workbook to CSV through a headless LibreOffice run, with its user profile kept under
 * folder, then reads back each per-sheet CSV file that the conversion wrote there. The files are
 * named after the workbook, and the results are keyed by the part of each name after that prefix.
 */
#include "CalcSheets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

QMap<QString, QString> CalcSheets(const QString& workbook, const QString& folder)
{
    QProcess office;
    office.setWorkingDirectory(folder);
    office.start(
        QStringLiteral("soffice"),
        {QStringLiteral("--headless"),
         QStringLiteral("-env:UserInstallation=file://") + folder + QStringLiteral("/profile"),
         QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"),
         QStringLiteral("--outdir"), folder, workbook});
    // Four minutes at most. A run that times out or fails to start gives an empty map.
    if (!office.waitForFinished(240000))
        return {};
    QMap<QString, QString> sheets;
    // For example, workbook "report.xlsx" gives the prefix "report-". The file "report-Sheet1.csv"
    // then yields the key "Sheet1".
    const QString base = QFileInfo(workbook).completeBaseName() + QLatin1Char('-');
    for (const QFileInfo& file : QDir(folder).entryInfoList({base + QStringLiteral("*.csv")}, QDir::Files)) {
        QFile csv(file.absoluteFilePath());
        if (csv.open(QIODevice::ReadOnly))
            sheets.insert(file.completeBaseName().mid(base.size()), QString::fromUtf8(csv.readAll()));
    }
    return sheets;
}
