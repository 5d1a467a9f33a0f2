#include "ReportCommon.h"

#include "ExcelReport.h"
#include "foundation/Progress.h"

namespace ReportCommon {

void Step(IProgress& progress)
{
    if (!progress.Step())
        throw ECancelled();
}

QString UniqueSheetName(const TExcelReport& report, const QString& wanted)
{
    QString base;
    for (const QChar c : wanted)
        base += QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20 ? QChar(QLatin1Char('_')) : c;
    base = base.trimmed();
    while (base.startsWith(QLatin1Char('\'')))
        base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\'')))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("Лицензия");
    base = base.left(31);
    const TXlsxWorkbook& book = report.Workbook();
    const int self = book.ActiveSheet();
    auto taken = [&](const QString& name) {
        const int index = book.SheetIndex(name);
        return index != 0 && index != self;
    };
    QString name = base;
    for (int n = 2; taken(name); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = base.left(31 - suffix.size()) + suffix;
    }
    return name;
}

} // namespace ReportCommon
