/*
 * Shared report helpers: Step turns a refused progress step into ECancelled, SafeSheetName and
 * CutName clean and shorten sheet names, SheetNames::Unique adds numbered suffixes and remembers
 * for each name where to go on, and ReadReportYear accepts a year only from the listed numeric and
 * text types and only from kFirstYear to kLastYear.
 */
#include "ReportCommon.h"

#include "ExcelReport.h"
#include "foundation/Progress.h"

#include <cmath>

namespace ReportCommon {

namespace {

constexpr int kFirstYear = 1950;
constexpr int kLastYear = 2999;

// Text cut to at most units UTF-16 units without splitting a surrogate pair; apostrophes
// left at its end go, as a name may not end with one.
QString CutName(const QString& text, int units)
{
    // Keeping a high surrogate as the last unit while the text goes on would split a pair: with
    // units 31 and a pair at positions 30 and 31, the cut falls back to 30.
    qsizetype length = std::min<qsizetype>(text.size(), units);
    if (length > 0 && length < text.size() && text[length - 1].isHighSurrogate())
        --length;
    while (length > 0 && text[length - 1] == QLatin1Char('\''))
        --length;
    return text.left(length);
}

} // namespace

void Step(IProgress& progress)
{
    if (!progress.Step())
        throw ECancelled();
}

QString SafeSheetName(const QString& wanted)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString name;
    name.reserve(wanted.size());
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const QChar c = wanted[i];
        // A complete pair is copied whole; a lone half falls through and becomes "_".
        if (c.isHighSurrogate() && i + 1 < wanted.size() && wanted[i + 1].isLowSurrogate()) {
            name += c;
            name += wanted[++i];
            continue;
        }
        const bool bad = c.isSurrogate() || c.unicode() < 0x20 || c.unicode() == 0xFFFE ||
                         c.unicode() == 0xFFFF || forbidden.contains(c);
        name += bad ? QChar(QLatin1Char('_')) : c;
    }
    name = name.trimmed();
    qsizetype first = 0;
    while (first < name.size() && name[first] == QLatin1Char('\''))
        ++first;
    // Trimming after the cut can leave an apostrophe at the end ("abc' " becomes "abc'"), so the
    // name is cut once more to drop it.
    name = CutName(name.mid(first), kMaxSheetName).trimmed();
    name = CutName(name, kMaxSheetName);
    if (name.isEmpty())
        name = QStringLiteral("Лицензия");
    return name;
}

QString SheetNames::Unique(const TExcelReport& report, const QString& wanted)
{
    const QString base = SafeSheetName(wanted);
    const TXlsxWorkbook& book = report.Workbook();
    const int self = book.ActiveSheet();
    auto taken = [&](const QString& name) {
        const int index = book.SheetIndex(name);
        // Only another sheet takes a name: index 0 or the active sheet's own index leaves it free,
        // so giving a sheet its current name keeps that name.
        return index != 0 && index != self;
    };
    const QString key = base.toCaseFolded();
    int& next = m_next[key];
    QString name = base;
    // The first request for a name tries it bare; later ones start at the remembered number.
    if (next == 0) {
        next = 2;
        if (!taken(name))
            return name;
    }
    for (;; ++next) {
        const QString suffix = QStringLiteral(" (%1)").arg(next);
        // The base is shortened so that base and suffix fit in kMaxSheetName: " (2)" takes 4
        // units, leaving 27 for the base.
        name = CutName(base, kMaxSheetName - static_cast<int>(suffix.size())) + suffix;
        if (!taken(name)) {
            ++next;
            return name;
        }
    }
}

bool ReadReportYear(const QVariant& value, int* year)
{
    if (value.isNull() || !value.isValid())
        return false;
    qint64 whole = 0;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        whole = value.toLongLong();
        break;
    // Checked in unsigned form first, so a value beyond the signed range is refused before
    // toLongLong sees it.
    case QMetaType::ULongLong:
        if (value.toULongLong() > static_cast<quint64>(kLastYear))
            return false;
        whole = value.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Compared before any conversion: a double beyond the integers has none.
        if (!(number >= kFirstYear && number <= kLastYear) || std::floor(number) != number)
            return false;
        whole = static_cast<qint64>(number);
        break;
    }
    case QMetaType::QString: {
        bool ok = false;
        // Blanks around the number are allowed ("2024 "); a fraction such as "2024.5" fails the
        // conversion.
        whole = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        break;
    }
    default:
        return false;
    }
    if (whole < kFirstYear || whole > kLastYear)
        return false;
    *year = static_cast<int>(whole);
    return true;
}

} // namespace ReportCommon
